// The sky seen from the camera's height: in-scattered light for every compass azimuth (u)
// and elevation (v, squeezed toward the horizon where the colour changes fastest), single
// scattering ray-marched in 30 steps plus the multiple-scattering table. Light for a sun of
// unit illuminance times uTableScale, which keeps twilight's faint light within the half
// floats' precision; the sky shader scales it back.
#include "atmosphere.glsl"
uniform sampler2D uTransmittance;
uniform sampler2D uMultiScattering;
uniform vec3 uSunDir;      // toward the sun, world axes
uniform float uViewHeight; // km above the ground
uniform float uMieG;       // the sky's directionality
uniform float uTableScale; // the table holds its light times this (large when the sun is down)
in vec2 vUv;
out vec4 fragColor;
void main() {
    float azimuth = (vUv.x - 0.5) * 2.0 * PI;
    float s = vUv.y * 2.0 - 1.0;
    float elevation = sign(s) * s * s * 0.5 * PI;
    vec3 dir = vec3(cos(elevation) * sin(azimuth), sin(elevation), cos(elevation) * cos(azimuth));
    float r = BOTTOM_RADIUS + max(uViewHeight, 0.001);
    float mu = dir.y;
    bool ground = hitsGround(r, mu);
    float tMax = ground ? raySphere(r, mu, BOTTOM_RADIUS) : raySphere(r, mu, TOP_RADIUS);
    const int STEPS = 30;
    vec3 lum = vec3(0.0);
    vec3 throughput = vec3(1.0);
    float cosTheta = dot(dir, uSunDir);
    float phaseR = rayleighPhase(cosTheta);
    float phaseM = miePhase(uMieG, cosTheta);
    float tPrev = 0.0;
    for (int i = 0; i < STEPS; ++i) {
        // Quadratic spacing: short steps near the eye, where the air is densest.
        float t = tMax * pow((float(i) + 0.5) / float(STEPS), 2.0);
        float tNext = tMax * pow((float(i) + 1.0) / float(STEPS), 2.0);
        float dt = tNext - tPrev;
        tPrev = tNext;
        vec3 p = vec3(0.0, r, 0.0) + dir * t;
        float pr = length(p);
        Medium m = mediumAt(pr - BOTTOM_RADIUS);
        vec3 up = p / pr;
        float sunMu = dot(up, uSunDir);
        vec3 sunT = hitsGround(pr, sunMu) ? vec3(0.0) : texture(uTransmittance, transmittanceUv(pr, sunMu)).rgb;
        vec3 ms = texture(uMultiScattering, multiScatteringUv(pr, sunMu)).rgb / multiScatteringScale(sunMu);
        vec3 scatter = sunT * (m.scatteringRayleigh * phaseR + m.scatteringMie * phaseM) +
                       ms * (m.scatteringRayleigh + vec3(m.scatteringMie));
        vec3 stepT = exp(-m.extinction * dt);
        vec3 integ = (vec3(1.0) - stepT) / max(m.extinction, vec3(1e-7));
        lum += throughput * integ * scatter;
        throughput *= stepT;
    }
    fragColor = vec4(lum * uTableScale, 1.0);
}
