// The light that falls on clouds and particles, set per frame by the weather passes, and
// the view direction of a full-screen pixel.
#include "air.glsl"
uniform vec3 uSunDir;
uniform vec3 uSunLight;
uniform vec3 uSkyLight;
uniform vec3 uMoonDir;
uniform vec3 uMoonLight;
uniform vec3 uFlash;    // the lightning flash: colour times intensity, 0 while it is off
uniform vec3 uFlashDir; // toward the flash
uniform vec3 uHaze;
uniform float uFogginess;
uniform mat4 uInvSkyViewProj;

vec3 viewDirection(vec2 uv) {
    vec4 w = uInvSkyViewProj * vec4(uv * 2.0 - 1.0, 1.0, 1.0);
    return normalize(w.xyz / w.w);
}
