// Lightning bolt segments as camera-facing quads: across runs -1..1 over the glow's width,
// along from a glow's width before the segment to one past it.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aShape; // across, core / glow width, intensity, bolt index
layout(location = 2) in vec2 aAlong; // along the segment and its length, in glow widths
uniform mat4 uViewProj;
uniform vec4 uBoltColor[MAX_BOLTS];
out float vAcross;
out float vCore;
out float vIntensity;
out vec3 vColor;
out float vAlong;
flat out float vLength;
void main() {
    vAlong = aAlong.x;
    vLength = aAlong.y;
    vAcross = aShape.x;
    vCore = aShape.y;
    vIntensity = aShape.z;
    vColor = uBoltColor[int(aShape.w)].rgb;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
