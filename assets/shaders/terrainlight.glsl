// Diffuse light on the terrain at a point of normal n: the sky's ambient light, the sun, the
// moon and the scene's lights (the lightning flash). Lambert: radiance = albedo / pi x
// irradiance, and a sky of radiance L gives irradiance pi L, hence no pi on the ambient term.
// The plain look evaluates it per vertex, the bump-mapped ones per fragment. The sun's and the
// moon's light come in already shaded by the hills between them and the point.
uniform vec3 uSunDir;
uniform vec3 uMoonDir;
uniform vec3 uMoonLight;
uniform int uLightCount;
uniform vec4 uLightVector[MAX_LIGHTS]; // xyz: toward the light (w 0) or its position (w 1)
uniform vec4 uLightColor[MAX_LIGHTS]; // rgb colour times intensity, a: range of a point light
const float INV_PI = 0.318309886;

// Lambert's cosine with its cut at the terminator rounded over `width` either side (equal to
// the cosine above it, joined smoothly to zero below): the bumps' normals tilt a fifth of the
// way round, so at a low sun a plain cut would split the ground into hard-edged lit and dark
// patches; rounded over the bumps' tilt, a bump turning from the sun darkens gradually.
const float TERMINATOR_WIDTH = 0.1;
float facingLight(float cosine, float width) {
    return cosine >= width ? cosine : (cosine <= -width ? 0.0 : (cosine + width) * (cosine + width) / (4.0 * width));
}

vec3 diffuseLight(vec3 n, vec3 p, vec3 sunLight, vec3 moonLight, vec3 ambient, float width) {
    vec3 light = ambient * (0.5 + 0.5 * n.y);
    light += sunLight * facingLight(dot(n, uSunDir), width) * INV_PI;
    light += moonLight * facingLight(dot(n, uMoonDir), width) * INV_PI;
    for (int i = 0; i < uLightCount; ++i) {
        vec3 l = uLightVector[i].xyz;
        float falloff = 1.0;
        if (uLightVector[i].w > 0.5) {
            vec3 d = uLightVector[i].xyz - p;
            float dist = length(d);
            l = d / max(dist, 1e-3);
            falloff = clamp(1.0 - dist / max(uLightColor[i].a, 1e-3), 0.0, 1.0);
            falloff *= falloff;
        }
        light += uLightColor[i].rgb * max(dot(n, l), 0.0) * falloff * INV_PI;
    }
    return light;
}

// How much of a body's disc shows over the hills, from how many degrees its centre stands
// above the horizon toward it: the disc is half a degree across, and the horizon map,
// interpolated between its sectors and vertices, blurs the edge a little more.
float overHorizon(float degreesAbove) {
    return smoothstep(-0.4, 0.4, degreesAbove);
}
