// The per-channel S-curve of the contrast filter. _Red, _Green, _Blue = (steepness, gamma,
// 0, 0). Each channel is raised to 1/gamma, then mapped through a logistic S of slope
// k = 4 * steepness, rescaled so that 0 and 1 stay fixed. Mirrors Weather::sCurveContrast
// (src/effects/ColorSCurveContrast.cpp), which the tests pin down.
uniform vec4 _Red;
uniform vec4 _Green;
uniform vec4 _Blue;
// Per channel, the curve's value at 0 and one over its span, worked out once a frame on the
// CPU: every pixel would otherwise take two more exponentials a channel for them.
uniform vec3 uCurveLow;
uniform vec3 uCurveScale;

float sigma(float x) {
    return 1.0 / (1.0 + exp(-x));
}

float sCurve(float value, vec4 shape, float low, float scale) {
    float v = clamp(value, 0.0, 1.0);
    if (shape.y > 0.0) v = pow(v, 1.0 / shape.y);
    float k = 4.0 * abs(shape.x);
    if (k < 1e-4) return v;
    return (sigma(k * (v - 0.5)) - low) * scale;
}

#include "darkhue.glsl"
vec3 sCurveContrast(vec3 c) {
    vec3 r = vec3(sCurve(c.r, _Red, uCurveLow.r, uCurveScale.r), sCurve(c.g, _Red, uCurveLow.r, uCurveScale.r),
                  sCurve(c.b, _Red, uCurveLow.r, uCurveScale.r));
    vec3 g = vec3(sCurve(c.r, _Green, uCurveLow.g, uCurveScale.g), sCurve(c.g, _Green, uCurveLow.g, uCurveScale.g),
                  sCurve(c.b, _Green, uCurveLow.g, uCurveScale.g));
    vec3 b = vec3(sCurve(c.r, _Blue, uCurveLow.b, uCurveScale.b), sCurve(c.g, _Blue, uCurveLow.b, uCurveScale.b),
                  sCurve(c.b, _Blue, uCurveLow.b, uCurveScale.b));
    return keepDarkHue(c, vec3(r.x, g.y, b.z), (r + g + b) / 3.0);
}
