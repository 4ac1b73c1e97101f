// Where an image's 0..1 coordinates land in its storage. The renderer keeps each image's
// storage at the largest size it has needed (a new render size draws into a corner of it), so
// `area` gives the image's share of the storage (xy) and half a texel of the image (zw). An
// image that fills its storage is read as it stands; one that does not is held to its own
// edge texels, as the edge clamp would hold it.
vec2 layerUv(vec2 uv, vec4 area) {
    if (area.x == 1.0 && area.y == 1.0) return uv;
    return clamp(uv, area.zw, vec2(1.0) - area.zw) * area.xy;
}
