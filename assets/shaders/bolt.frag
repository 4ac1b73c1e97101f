// A bolt's channel: a white-hot core inside a coloured glow that falls off outward, round at
// the segment's ends so that neighbours meet without a notch; added onto the picture.
#include "output.glsl"
#ifdef SCENE_DEPTH
// Added over the finished picture, whose target has no depth of its own: the hills in front
// hide the channel by the scene's depth.
uniform sampler2D uDepth;
#endif
in float vAcross;
in float vCore;
in float vIntensity;
in vec3 vColor;
in float vAlong;
flat in float vLength;
out vec4 fragColor;
void main() {
#ifdef SCENE_DEPTH
    if (gl_FragCoord.z >= texelFetch(uDepth, ivec2(gl_FragCoord.xy), 0).r) discard;
#endif
    // The distance to the segment, in glow widths: a capsule with round ends.
    float beyond = max(max(-vAlong, vAlong - vLength), 0.0);
    float x = length(vec2(beyond, vAcross));
    if (x >= 1.0) discard;
    float core = 1.0 - smoothstep(vCore * 0.5, vCore, x);
    float glow = exp(-x * 4.0) * (1.0 - x);
    vec3 c = (vec3(1.0) * core * 1.5 + vColor * glow * 0.35) * vIntensity;
    fragColor = vec4(encodeOutput(toneMap(c)), 1.0);
}
