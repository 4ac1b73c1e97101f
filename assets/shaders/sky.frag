#define FRAGMENT_DITHER
#include "atmosphere.glsl"
#include "sky.glsl"
#include "output.glsl"
uniform float uContrast;
uniform vec3 uSunDir;
uniform float uMieG;
in vec3 vDir;
in vec3 vColor;
flat in vec3 vAureole;
out vec4 fragColor;
void main() {
#ifdef PER_PIXEL
    vec3 light = skyRadiance(normalize(vDir));
#else
    vec3 light = vColor + vAureole * miePhase(uMieG, dot(normalize(vDir), normalize(uSunDir))) * (1.0 - uFogginess);
#endif
    fragColor = vec4(dither(encodeOutput(pow(toneMap(light), vec3(uContrast)))), 1.0);
}
