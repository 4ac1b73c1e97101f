// The contrast curve grades each channel on its own, red lifted most (its gamma the largest):
// by day a warm grade, but on the dim values of twilight and night it would turn a deep blue
// sky mauve and a dark grey one purple. Below a mid grey each channel takes the mean of the
// three curves instead, so the curve still sets the dark's brightness and contrast but keeps
// its warmth to the lit picture; where the three curves are one this changes nothing.
// c is the colour before the curve (as shown); graded each channel through its own curve,
// mean each channel through the three curves' mean.
vec3 keepDarkHue(vec3 c, vec3 graded, vec3 mean) {
    return mix(mean, graded, smoothstep(0.15, 0.5, dot(c, vec3(0.2126, 0.7152, 0.0722))));
}
