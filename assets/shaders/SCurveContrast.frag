// Hidden/Prismel/SCurveContrast: per-channel S-curve contrast of a full-screen image (the
// curve is in scurve.glsl). Drawn with fullscreen.vert; the loader adds the #version line.
#include "scurve.glsl"
#include "layer.glsl"
uniform sampler2D _MainTex;
uniform vec4 _MainTexArea;

in vec2 vUv;
out vec4 fragColor;

void main() {
    vec4 c = texture(_MainTex, layerUv(vUv, _MainTexArea));
    fragColor = vec4(sCurveContrast(c.rgb), c.a);
}
