// Raindrops on the lens: round drops on a grid of cells that run down the glass at _Speed,
// more and larger with _WaterAmount, each refracting the picture behind it by _BumpAmt and
// catching a highlight on its upper edge. With no water the picture passes unchanged.
// With WITH_CONTRAST the contrast filter's curve follows in the same pass, which saves a
// full-screen read and write of the picture.
#ifdef WITH_CONTRAST
#include "scurve.glsl"
#endif
#include "lensdrops.glsl"
uniform sampler2D uPicture;
in vec2 vUv;
out vec4 fragColor;

void main() {
    vec3 d = lensDrop(vUv);
    vec3 c = lensShade(texture(uPicture, vUv + lensOffset(d)).rgb, d);
#ifdef WITH_CONTRAST
    c = sCurveContrast(c);
#endif
    fragColor = vec4(c, 1.0);
}
