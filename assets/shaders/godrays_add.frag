// Lays the god rays over the picture, tinted by the effect's colour and intensity, as a
// screen blend, so that the rays never push a pixel past white. With WITH_CONTRAST the
// contrast filter's curve follows in the same pass when no other effect comes after.
#ifdef WITH_CONTRAST
#include "scurve.glsl"
#endif
#include "layer.glsl"
uniform sampler2D uPicture;
uniform sampler2D uRays;
uniform vec4 uPictureArea;
uniform vec4 uRaysArea;
uniform vec3 uTint;
in vec2 vUv;
out vec4 fragColor;
void main() {
    vec3 c = texture(uPicture, layerUv(vUv, uPictureArea)).rgb;
    vec3 r = clamp(texture(uRays, layerUv(vUv, uRaysArea)).rgb * uTint, 0.0, 1.0);
    c = c + r - c * r;
#ifdef WITH_CONTRAST
    c = sCurveContrast(c);
#endif
    fragColor = vec4(c, 1.0);
}
