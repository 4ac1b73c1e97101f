// The default scene's landscape as data: a heightfield of a valley that runs north and south
// between low hills, with distant mountains that stand no more than about two degrees
// above the horizon seen from the camera, and the camera's spot near the valley floor at
// height 0; a polar mesh of it (rings closer together near the camera, where detail shows);
// and a tiling detail texture for bump mapping and albedo variation. CPU only; the renderer
// uploads the results once per context.
#pragma once

#include <cstddef>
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

/// The compass directions of the horizon map: sector s looks toward azimuth 360 s / SECTORS
/// degrees (from north toward east). Four vec4 attributes in the terrain's shader.
constexpr int HORIZON_SECTORS = 16;
/// The elevation angles, in degrees, that a horizon byte spans: 0 is HORIZON_LOWEST and 255
/// HORIZON_LOWEST + HORIZON_RANGE (a horizon higher than that shades the ground by day anyway).
constexpr int HORIZON_LOWEST = -8;
constexpr int HORIZON_RANGE = 40;

/// The ground's heights on nested square grids centred on the origin, each a fifth of the
/// width of the one before, sampled once from terrainHeight: the horizon search reads
/// these instead of evaluating the noise again at every step.
struct TerrainHeights {
    static constexpr int LEVELS = 4;
    static constexpr int NODES = 101; // per side
    float halfWidth[LEVELS] = {};
    float cellsPerMetre[LEVELS] = {};
    std::vector<float> heights[LEVELS];
    /// The height at a point, from the finest grid that holds it; false outside the widest.
    bool at(float x, float z, float& height) const;
    /// The node spacing of the finest grid that holds the point.
    float spacing(float x, float z) const;
};
/// The grids out to `radius`; level `level` alone, so that the levels can be made on
/// several threads.
void buildTerrainHeights(float radius, int level, TerrainHeights& heights);

/// The horizon map of buildTerrainMesh's vertices (made with the same rings, an even number
/// of segments, inner and radius), HORIZON_SECTORS bytes a vertex in the mesh's order: the
/// elevation angle of the highest ground seen from the vertex toward each sector, as above.
/// `out` holds the whole map; this fills the rings [firstRing, endRing) (and the centre with
/// ring 0), so that threads can share the work.
void buildTerrainHorizons(const TerrainHeights& heights, int rings, int segments, float inner, float radius,
                          int firstRing, int endRing, uint8_t* out);

/// A size x size RGBA8 texture that tiles: rg the surface slope (0.5 flat), b an albedo
/// variation, a unused.
void buildDetailTexture(int size, std::vector<uint8_t>& rgba);

} // namespace nimbrel::render
