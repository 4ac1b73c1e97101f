// Multiple scattering of every order, folded into one isotropic term per height and sun
// zenith cosine: the second-order luminance L2 and the transfer fraction f of 64 directions
// give L2 / (1 - f), the geometric series of Hillaire's section 5.5.
#include "atmosphere.glsl"
uniform sampler2D uTransmittance;
in vec2 vUv;
out vec4 fragColor;
void main() {
    vec2 uv = (vUv * MULTI_SCATTERING_SIZE - 0.5) / (MULTI_SCATTERING_SIZE - 1.0);
    float muSun = clamp(uv.x * 2.0 - 1.0, -1.0, 1.0);
    float r = BOTTOM_RADIUS + clamp(uv.y, 0.0, 1.0) * (TOP_RADIUS - BOTTOM_RADIUS) + 0.01;
    vec3 sunDir = vec3(sqrt(max(0.0, 1.0 - muSun * muSun)), muSun, 0.0);
    const int DIRS = 8;
    const int STEPS = 20;
    vec3 l2 = vec3(0.0);
    vec3 f = vec3(0.0);
    for (int a = 0; a < DIRS; ++a)
        for (int b = 0; b < DIRS; ++b) {
            float phi = 2.0 * PI * (float(b) + 0.5) / float(DIRS);
            // Equal-area rows: cosTheta spread evenly on [-1, 1].
            float cosT = 1.0 - 2.0 * (float(a) + 0.5) / float(DIRS);
            float sinT = sqrt(1.0 - cosT * cosT);
            vec3 dir = vec3(sinT * cos(phi), cosT, sinT * sin(phi));
            float mu = dir.y;
            float tMax = hitsGround(r, mu) ? raySphere(r, mu, BOTTOM_RADIUS) : raySphere(r, mu, TOP_RADIUS);
            if (tMax <= 0.0) continue;
            float dt = tMax / float(STEPS);
            vec3 throughput = vec3(1.0);
            vec3 lum = vec3(0.0);
            vec3 fms = vec3(0.0);
            for (int i = 0; i < STEPS; ++i) {
                float t = (float(i) + 0.5) * dt;
                vec3 p = vec3(0.0, r, 0.0) + dir * t;
                float pr = length(p);
                Medium m = mediumAt(pr - BOTTOM_RADIUS);
                vec3 up = p / pr;
                float sunMu = dot(up, sunDir);
                vec3 sunT = hitsGround(pr, sunMu) ? vec3(0.0) : texture(uTransmittance, transmittanceUv(pr, sunMu)).rgb;
                vec3 scattering = m.scatteringRayleigh + vec3(m.scatteringMie);
                vec3 stepT = exp(-m.extinction * dt);
                vec3 integ = (vec3(1.0) - stepT) / max(m.extinction, vec3(1e-7));
                lum += throughput * integ * scattering * sunT / (4.0 * PI);
                fms += throughput * integ * scattering / (4.0 * PI);
                throughput *= stepT;
            }
            float w = 4.0 * PI / float(DIRS * DIRS);
            l2 += lum * w / (4.0 * PI);
            f += fms * w / (4.0 * PI);
        }
    fragColor = vec4(l2 / max(vec3(1.0) - f, vec3(1e-3)) * multiScatteringScale(muSun), 1.0);
}
