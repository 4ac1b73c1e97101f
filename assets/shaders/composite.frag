// The last pass of a frame with weather over it: the scene, read once from its texture, meets
// the cloud layer (CLOUDS, premultiplied, filtered up, over the sky alone: where the scene's
// depth is the far plane's), the particle layer (PARTICLES, premultiplied, filtered up from its smaller size), the god
// rays' small image (RAYS, a screen blend), the lens raindrops (LENS, which refract all of it)
// and the contrast curve (CONTRAST), and the final image is written once. The scene and the
// particle layer are sRGB textures, read as linear light and laid together as the blending
// hardware would; the effects after them work on the picture as it is shown (sRGB values), as
// the separate passes did.
#ifdef CONTRAST
#include "scurve.glsl"
#endif
#ifdef LENS
#include "lensdrops.glsl"
#endif
uniform sampler2D uPicture;
#ifdef CLOUDS
uniform sampler2D uClouds;
uniform sampler2D uDepth;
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

vec3 linearToSrgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

#ifdef RAW_SCENE
// With RAW_SCENE the scene is read as its stored sRGB bytes: where no layer lies over it they
// are the shown value already, and only the pixels under a layer are decoded to be laid together.
vec3 srgbToLinear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
#endif

void main() {
    vec2 uv = vUv;
#ifdef LENS
    vec3 d = lensDrop(vUv);
    uv += lensOffset(d);
#endif
    vec3 c = texture(uPicture, uv).rgb;
#ifdef RAW_SCENE
    // What lies over the scene, premultiplied in linear light: the clouds, the particles over them.
    vec4 over = vec4(0.0);
#ifdef CLOUDS
    over = texture(uClouds, uv) * step(1.0, texture(uDepth, uv).r);
#endif
#ifdef PARTICLES
    vec4 p = texture(uParticles, uv);
    over = vec4(p.rgb + over.rgb * (1.0 - p.a), 1.0 - (1.0 - p.a) * (1.0 - over.a));
#endif
    if (over.a > 0.0 || max(over.r, max(over.g, over.b)) > 0.0)
        c = linearToSrgb(over.rgb + srgbToLinear(c) * (1.0 - over.a));
#else
#ifdef CLOUDS
    vec4 k = texture(uClouds, uv) * step(1.0, texture(uDepth, uv).r);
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
