// The default scene's landscape as data: a heightfield of a valley that runs north and south
// between low hills, with distant mountains that stand no more than about two degrees
// above the horizon seen from the camera, and the camera's spot near the valley floor at
// height 0; a polar mesh of it (rings closer together near the camera, where detail shows);
// and a tiling detail texture for bump mapping and albedo variation. CPU only; the renderer
// uploads the results once per context.
#pragma once

#include <cstdint>
#include <vector>

namespace nimbrel::render {

/// Ground height in metres at a world point (x east, z north), 0 at the origin.
float terrainHeight(float x, float z);

struct TerrainVertex {
    float position[3];
    float normal[3];
};

/// A piece of the mesh that is drawn or skipped as a whole: indices [first, first + count)
/// and the box around its vertices.
struct TerrainChunk {
    uint32_t first = 0;
    uint32_t count = 0;
    float min[3] = {};
    float max[3] = {};
};

/// A disc of `rings` x `segments` quads from `inner` out to `radius` metres around the
/// origin (with a fan closing the centre), cut for culling into `sectors` compass sectors
/// (which must divide `segments`) times radial bands that end at the rings of `bandEnds`.
/// Chunks run band by band outward, so drawing them in order draws near ground first.
struct TerrainMesh {
    std::vector<TerrainVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<TerrainChunk> chunks;
};
void buildTerrainMesh(int rings, int segments, float inner, float radius, int sectors,
                      const std::vector<int>& bandEnds, TerrainMesh& mesh);

/// A size x size RGBA8 texture that tiles: rg the surface slope (0.5 flat), b an albedo
/// variation, a unused.
void buildDetailTexture(int size, std::vector<uint8_t>& rgba);

} // namespace nimbrel::render
