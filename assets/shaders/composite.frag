// The last pass of a frame with weather over it: the scene, read once from its texture, meets
// the cloud layer (CLOUDS, premultiplied, filtered up, over the sky alone: where the scene's
// alpha, its share of ground, is below 1), the particle layer (PARTICLES, premultiplied, filtered up from its smaller size), the god
// rays' small image (RAYS, a screen blend), the lens raindrops (LENS, which refract all of it)
// and the contrast curve (CONTRAST), and the final image is written once. The scene (an sRGB
// texture) and the layers (half floats) are read as linear light and laid together as the
// blending hardware would; the effects after them work on the picture as it is shown (sRGB values), as
// the separate passes did.
#ifdef CONTRAST
// The contrast curve, per channel in its own component, at CURVE_ENTRIES evenly spaced values.
uniform sampler2D uCurve;
#include "darkhue.glsl"
vec3 sCurveContrast(vec3 c) {
    ivec3 i = ivec3(clamp(c, 0.0, 1.0) * float(CURVE_ENTRIES - 1) + 0.5);
    vec3 r = texelFetch(uCurve, ivec2(i.r, 0), 0).rgb, g = texelFetch(uCurve, ivec2(i.g, 0), 0).rgb,
         b = texelFetch(uCurve, ivec2(i.b, 0), 0).rgb;
    const vec3 THIRD = vec3(1.0 / 3.0);
    return keepDarkHue(c, vec3(r.r, g.g, b.b), vec3(dot(r, THIRD), dot(g, THIRD), dot(b, THIRD)));
}
#endif
#ifdef LENS
#include "lensdrops.glsl"
#endif
uniform sampler2D uPicture;
#ifdef CLOUDS
uniform sampler2D uClouds;
#endif
#ifdef PARTICLES
uniform sampler2D uParticles;
#endif
#ifdef RAYS
uniform sampler2D uRays;
uniform vec3 uTint;
#endif
in vec2 vUv;
out vec4 fragColor;

// The sRGB curves without powers, which a software rasteriser pays for dearly: above the
// linear toe, fits within a fiftieth of an 8-bit step of the exact curves (the encoding's by
// roots, its 1/2.4 power lying between the square, fourth and eighth roots; the decoding's
// by a polynomial).
vec3 linearToSrgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    vec3 r2 = sqrt(c), r4 = sqrt(r2), r8 = sqrt(r4);
    vec3 curve = 0.6445374344673117 * r2 + 0.7099578121999882 * r4 - 0.3360529596625742 * r8 -
                 0.018472208235881308 * c;
    return mix(c * 12.92, curve, step(vec3(0.0031308), c));
}

#ifdef RAW_SCENE
// With RAW_SCENE the scene is read as its stored sRGB bytes: where no layer lies over it they
// are the shown value already, and only the pixels under a layer are decoded to be laid together.
vec3 srgbToLinear(vec3 c) {
    vec3 curve = 0.0009548086642732719 +
                 c * (0.031783049447104764 +
                      c * (0.5263546608784373 +
                           c * (0.6478924216354959 + c * (-0.2854804577526239 + c * 0.07864751037616485))));
    return mix(c / 12.92, curve, step(vec3(0.04045), c));
}
#endif

void main() {
    vec2 uv = vUv;
#ifdef LENS
    vec3 d = lensDrop(vUv);
    uv += lensOffset(d);
#endif
    vec4 scene = texture(uPicture, uv);
    vec3 c = scene.rgb;
#ifdef RAW_SCENE
    // What lies over the scene, premultiplied in linear light: the clouds, the particles over them.
    vec4 over = vec4(0.0);
#ifdef CLOUDS
    over = texture(uClouds, uv) * (1.0 - scene.a);
#endif
#ifdef PARTICLES
    vec4 p = texture(uParticles, uv);
    over = vec4(p.rgb + over.rgb * (1.0 - p.a), 1.0 - (1.0 - p.a) * (1.0 - over.a));
#endif
    if (over.a > 0.0 || max(over.r, max(over.g, over.b)) > 0.0)
        c = linearToSrgb(over.rgb + srgbToLinear(c) * (1.0 - over.a));
#else
#ifdef CLOUDS
    vec4 k = texture(uClouds, uv) * (1.0 - scene.a);
    c = k.rgb + c * (1.0 - k.a);
#endif
#ifdef PARTICLES
    vec4 p = texture(uParticles, uv);
    c = p.rgb + c * (1.0 - p.a);
#endif
    c = linearToSrgb(c);
#endif
#ifdef RAYS
    vec3 r = clamp(texture(uRays, uv).rgb * uTint, 0.0, 1.0);
    c = c + r - c * r;
#endif
#ifdef LENS
    c = lensShade(c, d);
#endif
#ifdef CONTRAST
    c = sCurveContrast(c);
#endif
    fragColor = vec4(c, 1.0);
}
