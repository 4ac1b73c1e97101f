// The air's own veil (fog, mist, haze, smoke, dust), lit by what lights the scene: over the
// whole sky and whatever is seen through it (its clouds, the far hills), thickest low down, and
// for haze only toward the horizon. Set per frame from the weather's air look.
uniform vec4 uAirVeil;     // rgb: the veil's colour in this light; a: its thickness overhead
uniform float uAirHorizon; // 0: as thick all over; 1: only toward the horizon

vec3 throughAir(vec3 c, vec3 dir) {
    float low = 1.0 - clamp(abs(dir.y), 0.0, 1.0);
    float amount = uAirVeil.a * mix(0.75 + 0.25 * low, low * low * low, uAirHorizon);
    return mix(c, uAirVeil.rgb, clamp(amount, 0.0, 1.0));
}
