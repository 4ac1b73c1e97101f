// The landscape. Light that is the same for the whole frame (the sun's transmittance to the
// ground, the sky's ambient light) comes from the lighting table; the aerial perspective,
// which fades distant ground into the sky's horizon colour, is worked out per vertex.
#include "sky.glsl"
#include "terrainlight.glsl"
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uMvp;
uniform vec3 uCameraPos;
uniform sampler2D uLighting;
uniform float uFogDensity; // per metre
uniform vec3 uDirect;      // the share of the sun's direct light the clouds and the air let through
uniform sampler2D uDetail;
out vec3 vWorld;
out vec3 vNormal;
// The same at every vertex: flat, so the rasteriser does not interpolate them.
flat out vec3 vSunLight;
flat out vec3 vAmbient;
out vec3 vFogColor;
out float vFog;
out vec3 vCoarse; // the detail texture at field scale: rg slope, b albedo variation
#ifndef BUMP
out vec3 vLight; // the plain look is lit per vertex
#endif
void main() {
    vWorld = aPosition;
    vNormal = aNormal;
    // Sampled per vertex: at 33 m a tile the vertices are close enough, and fragments fetch less.
    vCoarse = textureLod(uDetail, aPosition.xz * 0.03, 0.0).rgb;
    vec3 sunT = texelFetch(uLighting, ivec2(1, 0), 0).rgb;
    // Soften the sun's edge at the horizon instead of cutting it off.
    vSunLight = uSunIlluminance * sunT * smoothstep(-0.02, 0.03, uSunDir.y) * uDirect;
    // As skyRadiance does for these directions, with the veil at their mean height.
    vec3 sky = texelFetch(uLighting, ivec2(0, 0), 0).rgb * uSkyUnscale * uSunIlluminance * uBrightness + uMoonSky * 1.5 + uNightColor;
    sky = mix(sky, uCloudDeck.rgb * 0.9, uCloudDeck.a);
    vAmbient = mix(sky, uHazeColor, clamp(uFogginess * 0.55, 0.0, 1.0));
#ifndef BUMP
    vLight = diffuseLight(aNormal, aPosition, vSunLight, vAmbient);
#endif
    vec3 toVertex = aPosition - uCameraPos;
    float dist = length(toVertex);
    vec3 dir = toVertex / max(dist, 1e-3);
    vFogColor = skyRadiance(normalize(vec3(dir.x, max(dir.y, 0.02), dir.z)));
    vFog = 1.0 - exp(-dist * uFogDensity);
    gl_Position = uMvp * vec4(aPosition, 1.0);
}
