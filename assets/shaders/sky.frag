#define FRAGMENT_DITHER
#include "sky.glsl"
#include "output.glsl"
uniform float uContrast;
in vec3 vDir;
in vec3 vColor;
out vec4 fragColor;
void main() {
#ifdef PER_PIXEL
    fragColor = vec4(dither(encodeOutput(pow(toneMap(skyRadiance(normalize(vDir))), vec3(uContrast)))), 1.0);
#else
    fragColor = vec4(dither(vColor), 1.0);
#endif
}
