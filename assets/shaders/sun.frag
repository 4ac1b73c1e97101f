// The sun's disc, limb-darkened (intensity 1 - 0.6 (1 - cos), a linear law close to the
// visible-light one), in the colour that reaches the ground, with the glare round it: the disc
// stands in proportion to the sky, so the glow, added over the sky and fading as the square
// of the distance, carries its brightness. Blended premultiplied: the disc covers, the glow adds.
#include "atmosphere.glsl"
#include "output.glsl"
uniform vec3 uSunColor;
uniform vec3 uSunDir;
uniform float uDiscShare; // the disc's radius over the quad's half-width
uniform sampler2D uTransmittance;
in vec2 vCorner;
out vec4 fragColor;
const float GLARE = 0.3; // the glow's share of the disc's colour at its edge
void main() {
    float r = length(vCorner);
    if (r > 1.0) discard;
    float d = r / uDiscShare;
    vec3 t = texture(uTransmittance, transmittanceUv(BOTTOM_RADIUS + 0.002, uSunDir.y)).rgb;
    if (d < 1.0) {
        float limb = 1.0 - 0.6 * (1.0 - sqrt(1.0 - d * d));
        float edge = 1.0 - smoothstep(0.85, 1.0, d * d);
        fragColor = vec4(encodeOutput(toneMap(uSunColor * t * limb)) * edge, edge);
        return;
    }
    float glare = GLARE / (d * d) * (1.0 - smoothstep(0.5, 1.0, r));
    fragColor = vec4(encodeOutput(toneMap(uSunColor * t)) * glare, 0.0);
}
