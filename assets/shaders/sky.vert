// The sky dome around the camera, drawn at the far plane. Per-vertex quality evaluates the
// sky's light here and lets the rasteriser blend it (the cheap path), all but the sun's
// aureole: the glow close to the sun changes too fast for the dome's vertices (it would show
// their polygons), so its share is taken out here and put back per pixel. Its strength is
// read from the table itself, the step in light from the sun to ten degrees beside it over
// the step in the Mie phase function. Per-pixel quality (PER_PIXEL) leaves the whole
// evaluation to the fragments.
#include "atmosphere.glsl"
#include "sky.glsl"
#include "output.glsl"
layout(location = 0) in vec3 aDir;
uniform mat4 uMvp;
uniform float uContrast;
uniform vec3 uSunDir;
uniform float uMieG;
out vec3 vDir;
out vec3 vColor;
flat out vec3 vAureole;
void main() {
    vDir = aDir;
#ifdef PER_PIXEL
    vColor = vec3(0.0);
    vAureole = vec3(0.0);
#else
    vec3 sun = normalize(uSunDir);
    vec3 side = vec3(-sun.z, 0.0, sun.x);
    side = dot(side, side) > 1e-6 ? normalize(side) : vec3(1.0, 0.0, 0.0);
    const float C10 = 0.98480775, S10 = 0.17364818;
    vec3 beside = sun * C10 + side * S10;
    vec3 step = texture(uSkyView, skyViewUv(sun)).rgb - texture(uSkyView, skyViewUv(beside)).rgb;
    vAureole = max(step, vec3(0.0)) * uSkyUnscale * uSunIlluminance * uBrightness /
               max(miePhase(uMieG, 1.0) - miePhase(uMieG, C10), 1e-4);
    vec3 dir = normalize(aDir);
    vColor = skyRadiance(dir) - vAureole * miePhase(uMieG, dot(dir, sun)) * (1.0 - uFogginess);
#endif
    vec4 p = uMvp * vec4(aDir, 1.0);
    // Just inside the far plane, behind every piece of ground.
    gl_Position = vec4(p.xy, p.w * 0.9999995, p.w);
}
