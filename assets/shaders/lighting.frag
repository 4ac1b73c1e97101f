// Light that is the same for the whole frame, taken once from the tables when they change:
// texel 0 the sky's ambient light (the sky-view table's mean of the zenith and two points low
// in the sky, for a sun of unit illuminance; alpha the luminance toward the sun just above
// the horizon), texel 1 the sun's transmittance to the ground.
#include "atmosphere.glsl"
#include "sky.glsl"
uniform sampler2D uTransmittance;
uniform vec3 uSunDir;
uniform float uViewHeight;
out vec4 fragColor;
void main() {
    if (gl_FragCoord.x < 1.0) {
        vec3 a = texture(uSkyView, skyViewUv(vec3(0.0, 1.0, 0.0))).rgb +
                 texture(uSkyView, skyViewUv(normalize(vec3(1.0, 0.3, 0.0)))).rgb +
                 texture(uSkyView, skyViewUv(normalize(vec3(-1.0, 0.3, 0.0)))).rgb;
        // Alpha: the luminance low in the sky toward the sun, where twilight's glow lingers.
        vec3 sun = normalize(vec3(uSunDir.x, 0.0, uSunDir.z) + vec3(0.0, 0.09, 0.0));
        vec3 glow = texture(uSkyView, skyViewUv(sun)).rgb;
        fragColor = vec4(a / 3.0, dot(glow, vec3(0.2126, 0.7152, 0.0722)));
    } else {
        float r = BOTTOM_RADIUS + max(uViewHeight, 0.001);
        vec3 t = hitsGround(r, uSunDir.y) ? vec3(0.0) : texture(uTransmittance, transmittanceUv(r, uSunDir.y)).rgb;
        fragColor = vec4(t, 1.0);
    }
}
