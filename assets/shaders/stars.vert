// The catalogue's stars, fixed to the celestial sphere: uStarsToWorld turns a J2000 unit
// vector to the local sky (precession, sidereal time and latitude, worked out on the CPU). The
// planets are drawn by the same program, already in the local sky (uStarsToWorld the identity),
// each with its own colour.
// Brightness by magnitude against the faintest the sky lets show; the air near the horizon
// dims them by its air mass (Kasten and Young 1989), a fifth of a magnitude per air mass.
layout(location = 0) in vec4 aStar; // xyz: unit vector, J2000 equatorial; w: visual magnitude
layout(location = 1) in vec3 aColor;
uniform mat4 uMvp;
uniform mat3 uStarsToWorld;
uniform float uMagnitudeLimit;
uniform float uVisibility;
uniform float uPointScale;
out vec3 vColor;
void main() {
    vec3 dir = uStarsToWorld * aStar.xyz;
    float altitude = degrees(asin(clamp(dir.y, -1.0, 1.0)));
    float airMass = 1.0 / (max(dir.y, 0.0) + 0.50572 * pow(max(altitude, 0.0) + 6.07995, -1.6364));
    float magnitude = aStar.w + 0.2 * (airMass - 1.0);
    float over = uMagnitudeLimit - magnitude;
    // Light grows by 2.512 a magnitude; past a pixel's white the star grows instead.
    float light = min(0.12 * pow(2.512, over), 1.0) * smoothstep(-0.2, 0.5, over) * step(-0.01, dir.y);
    vColor = aColor * light * uVisibility;
    gl_PointSize = uPointScale * (1.3 + 0.32 * clamp(over, 0.0, 11.0));
    vec4 p = uMvp * vec4(dir, 1.0);
    // Just inside the far plane, behind every piece of ground.
    gl_Position = vec4(p.xy, p.w * 0.9999995, p.w);
}
