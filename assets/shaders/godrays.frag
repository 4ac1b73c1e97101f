// God rays: what is brighter than the threshold (the sun and the sky around it) blurred
// radially out from the sun's place on the picture. Each pixel walks toward the sun and sums
// the bright parts it crosses, weighted down with distance, so clouds and terrain in front
// of the sun cast shafts of shadow between the rays.
#include "layer.glsl"
uniform sampler2D uPicture;
uniform vec4 uPictureArea;
uniform vec2 uSun;       // the sun on the picture, 0..1
uniform float uAspect;   // width over height
uniform vec3 uThreshold;
uniform int uSteps;
in vec2 vUv;
out vec4 fragColor;

vec3 bright(vec2 uv) {
    // A soft knee below the threshold, so the glowing sky round the disc feeds the rays too.
    vec3 knee = uThreshold * 0.8;
    vec3 c = texture(uPicture, layerUv(uv, uPictureArea)).rgb;
    return max(c - knee, vec3(0.0)) / max(vec3(1.0) - knee, vec3(0.05));
}

void main() {
    vec2 toSun = uSun - vUv;
    vec2 delta = toSun / float(uSteps);
    vec2 uv = vUv;
    vec3 sum = vec3(0.0);
    float weight = 1.0;
    for (int i = 0; i < 32; ++i) {
        if (i >= uSteps) break;
        uv += delta;
        sum += bright(uv) * weight;
        weight *= 0.96;
    }
    sum /= float(uSteps);
    vec2 d = toSun * vec2(uAspect, 1.0);
    float reach = 1.0 - smoothstep(0.0, 0.75, length(d));
    fragColor = vec4(sum * reach * 2.4, 1.0);
}
