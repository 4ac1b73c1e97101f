// Earth's atmosphere for the sky's lookup tables, in kilometres. After Hillaire, "A Scalable
// and Production Ready Sky and Atmosphere Rendering Technique" (EGSR 2020), with the
// transmittance parametrisation of Bruneton and Neyret, "Precomputed Atmospheric Scattering"
// (2008). Coefficients per km at sea level; densities fall off exponentially (Rayleigh 8 km,
// Mie 1.2 km scale heights); ozone absorbs in a tent 30 km wide centred at 25 km. Its
// coefficients are the Chappuis band's cross-sections weighted by each primary's response
// (red's centred near 600 nm, where the band peaks) for a column of 300 Dobson units: the
// absorption in the orange-red that makes the twilight sky blue overhead.
const float PI = 3.14159265358979;
const float BOTTOM_RADIUS = 6360.0;
const float TOP_RADIUS = 6460.0;
const vec3 RAYLEIGH_SCATTERING = vec3(5.802e-3, 13.558e-3, 33.1e-3);
const float MIE_SCATTERING = 3.996e-3;
const float MIE_EXTINCTION = 4.440e-3;
const vec3 OZONE_ABSORPTION = vec3(2.15e-3, 1.78e-3, 0.16e-3);
const vec2 TRANSMITTANCE_SIZE = vec2(TRANSMITTANCE_WIDTH, TRANSMITTANCE_HEIGHT);
const vec2 MULTI_SCATTERING_SIZE = vec2(MULTI_SCATTERING_WIDTH, MULTI_SCATTERING_HEIGHT);

uniform float uRayleighScale; // the sky's Rayleigh multiplier
uniform float uMieScale;      // the sky's Mie multiplier

struct Medium {
    vec3 scatteringRayleigh;
    float scatteringMie;
    vec3 extinction;
};

Medium mediumAt(float height) {
    float rayleigh = exp(-max(height, 0.0) / 8.0);
    float mie = exp(-max(height, 0.0) / 1.2);
    float ozone = max(0.0, 1.0 - abs(height - 25.0) / 15.0);
    Medium m;
    m.scatteringRayleigh = RAYLEIGH_SCATTERING * uRayleighScale * rayleigh;
    m.scatteringMie = MIE_SCATTERING * uMieScale * mie;
    m.extinction = m.scatteringRayleigh + vec3(MIE_EXTINCTION * uMieScale * mie) + OZONE_ABSORPTION * ozone;
    return m;
}

// Distance along a ray from radius r (cosine mu to the zenith) to a sphere, or -1 when missed.
float raySphere(float r, float mu, float radius) {
    float d = r * r * (mu * mu - 1.0) + radius * radius;
    if (d < 0.0) return -1.0;
    float s = sqrt(d);
    float far = -r * mu + s;
    float near = -r * mu - s;
    if (far < 0.0) return -1.0;
    return near > 0.0 ? near : far;
}
bool hitsGround(float r, float mu) {
    return mu < 0.0 && r * r * (mu * mu - 1.0) + BOTTOM_RADIUS * BOTTOM_RADIUS >= 0.0;
}

vec2 transmittanceUv(float r, float mu) {
    float H = sqrt(TOP_RADIUS * TOP_RADIUS - BOTTOM_RADIUS * BOTTOM_RADIUS);
    float rho = sqrt(max(0.0, r * r - BOTTOM_RADIUS * BOTTOM_RADIUS));
    float disc = r * r * (mu * mu - 1.0) + TOP_RADIUS * TOP_RADIUS;
    float d = max(0.0, -r * mu + sqrt(max(disc, 0.0)));
    float dMin = TOP_RADIUS - r;
    float dMax = rho + H;
    vec2 uv = vec2((d - dMin) / (dMax - dMin), rho / H);
    // Keep the samples on texel centres so the table's edges are not extrapolated.
    return (uv * (TRANSMITTANCE_SIZE - 1.0) + 0.5) / TRANSMITTANCE_SIZE;
}

vec2 multiScatteringUv(float r, float muSun) {
    vec2 uv = vec2(muSun * 0.5 + 0.5, clamp((r - BOTTOM_RADIUS) / (TOP_RADIUS - BOTTOM_RADIUS), 0.0, 1.0));
    return (uv * (MULTI_SCATTERING_SIZE - 1.0) + 0.5) / MULTI_SCATTERING_SIZE;
}

// The multiple-scattering table holds its light times this, so that the faint light of a sun
// below the horizon keeps its precision in half floats.
float multiScatteringScale(float muSun) {
    return exp(clamp(-muSun, 0.0, 0.3) * 25.0);
}

float rayleighPhase(float cosTheta) {
    return 3.0 / (16.0 * PI) * (1.0 + cosTheta * cosTheta);
}
// Cornette-Shanks phase function; g is the asymmetry (the sky's directionality).
float miePhase(float g, float cosTheta) {
    float k = 3.0 / (8.0 * PI) * (1.0 - g * g) / (2.0 + g * g);
    return k * (1.0 + cosTheta * cosTheta) / pow(max(1.0 + g * g - 2.0 * g * cosTheta, 1e-4), 1.5);
}
