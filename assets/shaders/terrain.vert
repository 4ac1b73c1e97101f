// The landscape. Light that is the same for the whole frame (the sun's transmittance to the
// ground, the sky's ambient light) comes from the lighting table; the aerial perspective,
// which fades distant ground into the sky's horizon colour, is worked out per vertex.
#include "sky.glsl"
#include "terrainlight.glsl"
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
// The horizon map: the elevation of the ground's horizon toward each of 16 compass sectors.
layout(location = 2) in vec4 aHorizon0;
layout(location = 3) in vec4 aHorizon1;
layout(location = 4) in vec4 aHorizon2;
layout(location = 5) in vec4 aHorizon3;
// The sectors' weights toward the sun and the moon, and their altitudes in degrees.
uniform vec4 uSunSectors[4];
uniform vec4 uMoonSectors[4];
uniform float uSunAltitude;
uniform float uMoonAltitude;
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
out vec2 vAboveHorizon; // degrees the sun and the moon stand above the hills toward them
#ifndef BUMP
out vec3 vLight; // the plain look is lit per vertex
#endif
float horizonToward(vec4 w[4]) {
    float h = dot(aHorizon0, w[0]) + dot(aHorizon1, w[1]) + dot(aHorizon2, w[2]) + dot(aHorizon3, w[3]);
    return float(HORIZON_LOWEST) + h * float(HORIZON_RANGE);
}

void main() {
    vWorld = aPosition;
    vAboveHorizon = vec2(uSunAltitude - horizonToward(uSunSectors), uMoonAltitude - horizonToward(uMoonSectors));
    vNormal = aNormal;
    // Sampled per vertex: at 33 m a tile the vertices are close enough, and fragments fetch less.
    vCoarse = textureLod(uDetail, aPosition.xz * 0.03, 0.0).rgb;
    vec3 sunT = texelFetch(uLighting, ivec2(1, 0), 0).rgb;
    // Soften the sun's edge at the horizon instead of cutting it off.
    vSunLight = uSunIlluminance * sunT * smoothstep(-0.02, 0.03, uSunDir.y) * uDirect;
    // As skyRadiance does for these directions, with the veil at their mean height.
    vec3 sky = texelFetch(uLighting, ivec2(0, 0), 0).rgb * uSkyUnscale * uSunIlluminance * uBrightness + uMoonSky * 1.5 + uNightColor * NIGHT_GROUND;
    sky = mix(sky, uCloudDeck.rgb * 0.9, uCloudDeck.a);
    vAmbient = mix(sky, uHazeColor, clamp(uFogginess * 0.55, 0.0, 1.0));
#ifndef BUMP
    vLight = diffuseLight(aNormal, aPosition, vSunLight * overHorizon(vAboveHorizon.x),
                          uMoonLight * overHorizon(vAboveHorizon.y), vAmbient, TERMINATOR_WIDTH);
#endif
    vec3 toVertex = aPosition - uCameraPos;
    float dist = length(toVertex);
    vec3 dir = toVertex / max(dist, 1e-3);
    vFogColor = skyRadiance(normalize(vec3(dir.x, max(dir.y, 0.02), dir.z)));
    vFog = 1.0 - exp(-dist * uFogDensity);
    gl_Position = uMvp * vec4(aPosition, 1.0);
}
