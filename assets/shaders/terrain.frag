// Grass or snow, plain, bump-mapped (BUMP), or bump-mapped with specular highlights
// (SPECULAR), as the terrain's material says: one program for each. Blinn-Phong highlights.
#define FRAGMENT_DITHER
#include "output.glsl"
#include "terrainlight.glsl"
uniform sampler2D uDetail; // tiling detail: rg = surface slope, b = albedo variation
uniform float uSnow;
uniform float uBump;
uniform float uSpecular;
uniform float uShininess;
uniform vec3 uTint;
uniform vec3 uCameraPos;
uniform vec3 uFlashGround; // the lightning flash on the ground: cold, weak, seen without colour
uniform vec3 uFlashDir;
in vec3 vWorld;
in vec3 vNormal;
flat in vec3 vSunLight;
flat in vec3 vAmbient;
in vec3 vFogColor;
in float vFog;
in vec3 vCoarse;
in vec2 vAboveHorizon;
#ifndef BUMP
in vec3 vLight;
#endif
out vec4 fragColor;

void main() {
    vec3 n = normalize(vNormal);
    float variation = vCoarse.b;
    // The light's cut where the surface turns from a body, rounded over the bumps' tilt.
    float terminator = TERMINATOR_WIDTH;
#ifdef BUMP
    terminator += 0.3 * uBump;
    {
        // Only the bump-mapped looks pay for the fine detail.
        vec4 detail = texture(uDetail, vWorld.xz * 0.6);
        vec2 slope = (detail.rg * 2.0 - 1.0) + 0.5 * (vCoarse.rg * 2.0 - 1.0);
        n = normalize(n + 0.3 * uBump * vec3(slope.x, 0.0, slope.y));
        variation = detail.b * 0.6 + vCoarse.b * 0.4;
    }
#endif
    float steep = smoothstep(0.72, 0.55, vNormal.y);
    vec3 grass = mix(vec3(0.055, 0.095, 0.025), vec3(0.12, 0.14, 0.04), variation);
    vec3 snow = mix(vec3(0.78, 0.8, 0.84), vec3(0.9, 0.91, 0.94), variation);
    vec3 rock = mix(vec3(0.14, 0.13, 0.12), vec3(0.22, 0.2, 0.18), variation);
    vec3 albedo = mix(mix(grass, snow, clamp(uSnow, 0.0, 1.0)), rock, steep * (1.0 - 0.5 * uSnow)) * uTint;

    // Ground whose own slope faces away from the sun is in its shade, and so is ground behind
    // hills that hide the sun (the horizon map): the detail's bumps there catch no sunlight
    // and no highlight.
    float facing = smoothstep(-0.02, 0.12, dot(normalize(vNormal), uSunDir)) * overHorizon(vAboveHorizon.x);
    vec3 moonLight = uMoonLight * overHorizon(vAboveHorizon.y);
#ifdef BUMP
    vec3 light = diffuseLight(n, vWorld, vSunLight * facing, moonLight, vAmbient, terminator);
#else
    vec3 light = vLight;
#endif
    vec3 spec = vec3(0.0);
#ifdef SPECULAR
    {
        vec3 toEye = normalize(uCameraPos - vWorld);
        vec3 h = normalize(uSunDir + toEye);
        spec += vSunLight * facing * pow(max(dot(n, h), 0.0), uShininess) * uSpecular * smoothstep(-terminator, terminator, dot(n, uSunDir)) * INV_PI;
        vec3 hm = normalize(uMoonDir + toEye);
        spec += moonLight * pow(max(dot(n, hm), 0.0), uShininess) * uSpecular * smoothstep(-terminator, terminator, dot(n, uMoonDir)) * INV_PI;
    }
#endif
    vec3 c = albedo * light + spec;
    c += uFlashGround * (0.4 + 0.6 * max(dot(n, uFlashDir), 0.0)) * dot(albedo, vec3(0.3, 0.45, 0.25)) * INV_PI;
    c = mix(c, vFogColor, vFog);
    fragColor = vec4(dither(encodeOutput(toneMap(c))), 1.0);
}
