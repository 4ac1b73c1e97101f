// God rays: what is brighter than the threshold (the sun and the sky around it) blurred
// radially out from the sun's place on the picture. Each pixel walks toward the sun and sums
// the bright parts it crosses, weighted down with distance, so clouds and terrain in front
// of the sun cast shafts of shadow between the rays. With LINEAR_SOURCE the picture is the
// scene's sRGB texture (with CLOUDS the cloud layer over its sky, with PARTICLES the particle
// layer over it), read as linear light.
uniform sampler2D uPicture;
uniform vec2 uSun;     // the sun on the picture, 0..1
uniform float uAspect; // width over height
uniform int uSteps;
in vec2 vUv;
out vec4 fragColor;

#ifdef FROM_BRIGHT
// The bright parts, worked out once a texel by the BRIGHT_PASS beforehand: the walk reads
// them alone.
vec3 bright(vec2 uv) {
    return texture(uPicture, uv).rgb;
}
#else
#ifdef CLOUDS
uniform sampler2D uClouds;
#endif
#ifdef PARTICLES
uniform sampler2D uParticles;
#endif
uniform vec3 uThreshold;

vec3 bright(vec2 uv) {
    // A soft knee below the threshold, so the glowing sky round the disc feeds the rays too.
    vec3 knee = uThreshold * 0.8;
    vec4 scene = texture(uPicture, uv);
    vec3 c = scene.rgb;
#ifdef LINEAR_SOURCE
#ifdef CLOUDS
    // The cloud layer not yet laid over the sky (where the scene's alpha, its share of
    // ground, is below 1): clouds in front of the sun cast shadows.
    vec4 k = texture(uClouds, uv) * (1.0 - scene.a);
    c = k.rgb + c * (1.0 - k.a);
#endif
#ifdef PARTICLES
    // The particle layer not yet laid over the scene: a veil in front of the sun dims the rays.
    vec4 p = texture(uParticles, uv);
    c = p.rgb + c * (1.0 - p.a);
#endif
    // The scene's own sRGB texture reads as linear light; the threshold is on shown values.
    c = mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
#endif
    // Only the sun and the glow round its disc shine rays: a bright flake, cloud or moon
    // elsewhere on the picture would trail rays of its own.
    float nearSun = 1.0 - smoothstep(0.04, 0.22, length((uv - uSun) * vec2(uAspect, 1.0)));
    // Capped, so that the disc, far brighter than the glow round it, does not print copies
    // of itself along each walk.
    return min(max(c - knee, vec3(0.0)) / max(vec3(1.0) - knee, vec3(0.05)), vec3(0.4)) * nearSun;
}

#endif

#ifdef BRIGHT_PASS
void main() {
    // Nothing shines farther from the sun than its glow.
    if (length((vUv - uSun) * vec2(uAspect, 1.0)) >= 0.22) {
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    fragColor = vec4(bright(vUv), 1.0);
}
#else
void main() {
    vec2 toSun = uSun - vUv;
    vec2 d = toSun * vec2(uAspect, 1.0);
    float along = length(d);
    float reach = 1.0 - smoothstep(0.0, 0.75, along);
    // Beyond the rays' reach nothing is added: the walk is left out.
    if (reach <= 0.0) {
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec2 delta = toSun / float(uSteps);
    // Each pixel starts its walk a different fraction of a step along, so the few steps blur
    // into smooth shafts instead of a staircase.
    vec2 h = fract(gl_FragCoord.xy * vec2(0.1031, 0.1030));
    h += dot(h, h.yx + 33.33);
    float jitter = fract((h.x + h.y) * h.x);
    float start = (jitter - 0.5) * 0.6;
    // Step i lies at (1 - (start + i + 1) / steps) of the way from the sun: the steps still
    // farther from it than its glow reaches (bright() is nought there) are stepped over, a
    // step early to be safe.
    float far = float(uSteps) * (1.0 - 0.22 / max(along, 1e-4)) - start - 1.0;
    int first = clamp(int(floor(far)) - 1, 0, uSteps);
    vec2 uv = vUv + delta * (start + float(first));
    vec3 sum = vec3(0.0);
    float weight = pow(0.96, float(first));
    // From the first step that can add anything: a rasteriser that runs its pixels in lockstep
    // then stops as soon as its whole group is done, where lanes that merely skip would not.
    for (int i = first; i < min(uSteps, 32); ++i) {
        uv += delta;
        sum += bright(uv) * weight;
        weight *= 0.96;
    }
    sum /= float(uSteps);
    fragColor = vec4(sum * reach * 2.4, 1.0);
}
#endif
