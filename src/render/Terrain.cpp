#include "render/Terrain.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nimbrel::render {

namespace {

float hash(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xffffffu) / static_cast<float>(0xffffff);
}

float smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}

// Value noise in [0, 1]; with a period the lattice wraps, so the result tiles.
float valueNoise(float x, float y, int seed, int period = 0) {
    const float fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    auto at = [&](int a, int b) {
        if (period > 0) {
            a = ((a % period) + period) % period;
            b = ((b % period) + period) % period;
        }
        return hash(a, b, seed);
    };
    const float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float fbm(float x, float y, int octaves, int seed, int period = 0) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * valueNoise(x, y, seed + i, period);
        norm += amp;
        amp *= 0.5f;
        x *= 2.0f;
        y *= 2.0f;
        if (period > 0) period *= 2;
    }
    return sum / norm;
}

float ridged(float x, float y, int octaves, int seed) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        const float n = 1.0f - std::fabs(valueNoise(x, y, seed + i) * 2.0f - 1.0f);
        sum += amp * n * n;
        norm += amp;
        amp *= 0.5f;
        x *= 2.03f;
        y *= 2.03f;
    }
    return sum / norm;
}

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return smooth(t);
}

float rawHeight(float x, float z) {
    // Distance from the valley: stretched along north-south, so the valley runs that way.
    const float q = std::sqrt(x * x + z * z * 0.3f);
    const float d = std::sqrt(x * x + z * z);
    const float gentle = (fbm(x * 0.004f, z * 0.004f, 3, 11) - 0.5f) * 6.0f * smoothstep(10.0f, 300.0f, q);
    // Hills and mountains grow with their distance, so that seen from the camera's stand the
    // skyline stays within about two degrees of the horizon (most of it within one) in every direction: the
    // sun and the moon, which the camera follows down to the horizon, rise and set in view.
    const float hills =
        d * 0.016f * smoothstep(150.0f, 1500.0f, q) * (0.35f + 0.65f * fbm(x * 0.0013f, z * 0.0013f, 4, 23));
    const float mountains =
        d * 0.05f * smoothstep(3000.0f, 8000.0f, d) * ridged(x * 0.00025f, z * 0.00025f, 5, 37);
    // The Earth's curve (with the usual seven-sixths for refraction) lowers the far ground.
    const float curve = d * d / (2.0f * 6.371e6f * 7.0f / 6.0f);
    return gentle + hills + mountains - curve;
}

// Geometric spacing: each ring a fixed fraction farther, so rings look about equally far apart
// on screen at the grazing angles a camera near the ground sees them.
float ringRadius(int r, int rings, float inner, float radius) {
    return inner * std::pow(radius / inner, static_cast<float>(r) / static_cast<float>(rings));
}

constexpr float TWO_PI = 6.28318530718f;
constexpr float DEGREE = 3.14159265358979f / 180.0f;

// The horizon search's steps grow by this factor: each about a quarter of its distance, fine
// enough for the hills (most of a kilometre across) that cast the long shadows.
constexpr float HORIZON_STEP_GROWTH = 1.25f;

} // namespace

float terrainHeight(float x, float z) {
    static const float origin = rawHeight(0.0f, 0.0f);
    return rawHeight(x, z) - origin;
}

void buildTerrainMesh(int rings, int segments, float inner, float radius, int sectors,
                      const std::vector<int>& bandEnds, TerrainMesh& mesh) {
    std::vector<TerrainVertex>& vertices = mesh.vertices;
    std::vector<uint32_t>& indices = mesh.indices;
    vertices.clear();
    indices.clear();
    mesh.chunks.clear();
    vertices.reserve(static_cast<size_t>(rings + 1) * static_cast<size_t>(segments) + 1);
    auto addVertex = [&](float x, float z, float spacing) {
        const float e = std::max(spacing * 0.5f, 0.5f);
        const float hx = terrainHeight(x + e, z) - terrainHeight(x - e, z);
        const float hz = terrainHeight(x, z + e) - terrainHeight(x, z - e);
        float n[3] = {-hx, 2.0f * e, -hz};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        vertices.push_back({{x, terrainHeight(x, z), z}, {n[0] / len, n[1] / len, n[2] / len}});
    };
    addVertex(0.0f, 0.0f, inner);
    for (int r = 0; r <= rings; ++r) {
        const float rr = ringRadius(r, rings, inner, radius);
        const float spacing = rr * TWO_PI / static_cast<float>(segments);
        for (int s = 0; s < segments; ++s) {
            const float a = TWO_PI * static_cast<float>(s) / static_cast<float>(segments);
            addVertex(rr * std::sin(a), rr * std::cos(a), spacing);
        }
    }
    auto ringVertex = [segments](int r, int s) {
        return static_cast<uint32_t>(1 + r * segments + (s % segments));
    };
    const int perSector = segments / std::max(sectors, 1);
    int bandBegin = 0;
    std::vector<int> ends = bandEnds;
    ends.push_back(rings);
    for (int bandEnd : ends) {
        bandEnd = std::clamp(bandEnd, bandBegin, rings);
        for (int k = 0; k < sectors; ++k) {
            TerrainChunk chunk;
            chunk.first = static_cast<uint32_t>(indices.size());
            const int s0 = k * perSector, s1 = (k + 1) * perSector;
            if (bandBegin == 0)
                for (int s = s0; s < s1; ++s)
                    indices.insert(indices.end(), {0u, ringVertex(0, s), ringVertex(0, s + 1)});
            for (int r = bandBegin; r < bandEnd; ++r)
                for (int s = s0; s < s1; ++s) {
                    const uint32_t a = ringVertex(r, s), b = ringVertex(r, s + 1), c = ringVertex(r + 1, s),
                                   d = ringVertex(r + 1, s + 1);
                    indices.insert(indices.end(), {a, c, b, b, c, d});
                }
            chunk.count = static_cast<uint32_t>(indices.size()) - chunk.first;
            if (chunk.count == 0) continue;
            for (int i = 0; i < 3; ++i) {
                chunk.min[i] = 1e30f;
                chunk.max[i] = -1e30f;
            }
            for (uint32_t i = chunk.first; i < chunk.first + chunk.count; ++i)
                for (int c = 0; c < 3; ++c) {
                    chunk.min[c] = std::min(chunk.min[c], vertices[indices[i]].position[c]);
                    chunk.max[c] = std::max(chunk.max[c], vertices[indices[i]].position[c]);
                }
            mesh.chunks.push_back(chunk);
        }
        bandBegin = bandEnd;
    }
}

bool TerrainHeights::at(float x, float z, float& height) const {
    for (int l = LEVELS - 1; l >= 0; --l) {
        const float w = halfWidth[l];
        if (!(std::fabs(x) < w && std::fabs(z) < w)) continue;
        const float cells = cellsPerMetre[l];
        const float u = (x + w) * cells, v = (z + w) * cells;
        const int iu = std::min(static_cast<int>(u), NODES - 2),
                  iv = std::min(static_cast<int>(v), NODES - 2);
        const float fu = u - static_cast<float>(iu), fv = v - static_cast<float>(iv);
        const float* row = &heights[l][static_cast<size_t>(iv) * NODES + static_cast<size_t>(iu)];
        const float a = row[0] + (row[1] - row[0]) * fu;
        const float b = row[NODES] + (row[NODES + 1] - row[NODES]) * fu;
        height = a + (b - a) * fv;
        return true;
    }
    return false;
}

float TerrainHeights::spacing(float x, float z) const {
    int l = LEVELS - 1;
    while (l > 0 && !(std::fabs(x) < halfWidth[l] && std::fabs(z) < halfWidth[l]))
        --l;
    return 2.0f * halfWidth[l] / static_cast<float>(NODES - 1);
}

void buildTerrainHeights(float radius, int level, TerrainHeights& heights) {
    // A little wider than the mesh, so that its outer ring lies inside the widest grid.
    const float w = radius * 1.01f / std::pow(5.0f, static_cast<float>(level));
    heights.halfWidth[level] = w;
    heights.cellsPerMetre[level] = static_cast<float>(TerrainHeights::NODES - 1) / (2.0f * w);
    std::vector<float>& h = heights.heights[level];
    h.resize(static_cast<size_t>(TerrainHeights::NODES) * TerrainHeights::NODES);
    const float step = 2.0f * w / static_cast<float>(TerrainHeights::NODES - 1);
    for (int j = 0; j < TerrainHeights::NODES; ++j)
        for (int i = 0; i < TerrainHeights::NODES; ++i)
            h[static_cast<size_t>(j) * TerrainHeights::NODES + static_cast<size_t>(i)] =
                terrainHeight(-w + step * static_cast<float>(i), -w + step * static_cast<float>(j));
}

namespace {

// The horizon of the ground at (x, z) toward each sector, into out[0, HORIZON_SECTORS).
void horizonAt(const TerrainHeights& heights, float x, float z, float radius, uint8_t* out) {
    static const auto directions = [] {
        std::array<std::array<float, 2>, HORIZON_SECTORS> d{};
        for (int k = 0; k < HORIZON_SECTORS; ++k) {
            const float a = TWO_PI * static_cast<float>(k) / static_cast<float>(HORIZON_SECTORS);
            d[static_cast<size_t>(k)] = {std::sin(a), std::cos(a)};
        }
        return d;
    }();
    const float lowest = std::tan(static_cast<float>(HORIZON_LOWEST) * DEGREE);
    const float radius2 = radius * radius;
    // The vertex's own height from the same grids as the ground around it, so that flat
    // ground does not shade itself through the grids' interpolation.
    float h0 = 0.0f;
    heights.at(x, z, h0);
    const float start = std::max(0.5f * heights.spacing(x, z), 1.0f);
    for (int k = 0; k < HORIZON_SECTORS; ++k) {
        const float dx = directions[static_cast<size_t>(k)][0], dz = directions[static_cast<size_t>(k)][1];
        float best = lowest;
        for (float t = start;; t *= HORIZON_STEP_GROWTH) {
            const float px = x + dx * t, pz = z + dz * t;
            // No ground is drawn past the mesh's edge.
            float h = 0.0f;
            if (px * px + pz * pz > radius2 || !heights.at(px, pz, h)) break;
            best = std::max(best, (h - h0) / t);
        }
        const float degrees = std::atan(best) / DEGREE;
        const float byte =
            (degrees - static_cast<float>(HORIZON_LOWEST)) / static_cast<float>(HORIZON_RANGE) * 255.0f;
        out[k] = static_cast<uint8_t>(std::clamp(byte + 0.5f, 0.0f, 255.0f));
    }
}

} // namespace

void buildTerrainHorizons(const TerrainHeights& heights, int rings, int segments, float inner, float radius,
                          int firstRing, int endRing, uint8_t* out) {
    if (firstRing == 0) horizonAt(heights, 0.0f, 0.0f, radius, out);
    auto at = [&](int r, int s) {
        return out + (1 + static_cast<size_t>(r) * static_cast<size_t>(segments) +
                      static_cast<size_t>(s % segments)) *
                         HORIZON_SECTORS;
    };
    for (int r = firstRing; r < std::min(endRing, rings + 1); ++r) {
        const float rr = ringRadius(r, rings, inner, radius);
        // Vertices a few metres apart or less see nearly the same horizon, and the search is
        // most of the landscape's start-up: one vertex in `stride` is searched (every other
        // one out where the segments are far apart), the rest are interpolated between them.
        const float segment = rr * TWO_PI / static_cast<float>(segments);
        int stride = 2;
        while (stride < 8 && segments % (stride * 2) == 0 && segment * static_cast<float>(stride * 2) < 6.0f)
            stride *= 2;
        for (int s = 0; s < segments; s += stride) {
            const float a = TWO_PI * static_cast<float>(s) / static_cast<float>(segments);
            horizonAt(heights, rr * std::sin(a), rr * std::cos(a), radius, at(r, s));
        }
        for (int s = 0; s < segments; s += stride) {
            const uint8_t *prev = at(r, s), *next = at(r, s + stride);
            for (int j = 1; j < stride; ++j) {
                uint8_t* mid = at(r, s + j);
                for (int k = 0; k < HORIZON_SECTORS; ++k)
                    mid[k] =
                        static_cast<uint8_t>((prev[k] * (stride - j) + next[k] * j + stride / 2) / stride);
            }
        }
    }
}

void buildDetailTexture(int size, std::vector<uint8_t>& rgba) {
    rgba.assign(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);
    const int period = 16;
    const float scale = static_cast<float>(period) / static_cast<float>(size);
    auto height = [&](int x, int y) {
        x = ((x % size) + size) % size;
        y = ((y % size) + size) % size;
        return fbm(static_cast<float>(x) * scale, static_cast<float>(y) * scale, 4, 71, period);
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (height(x + 1, y) - height(x - 1, y)) * 6.0f;
            const float dy = (height(x, y + 1) - height(x, y - 1)) * 6.0f;
            const float v = fbm(static_cast<float>(x) * scale * 0.5f, static_cast<float>(y) * scale * 0.5f, 3,
                                97, period / 2);
            uint8_t* p =
                &rgba[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4];
            p[0] = static_cast<uint8_t>(std::clamp(0.5f - dx, 0.0f, 1.0f) * 255.0f);
            p[1] = static_cast<uint8_t>(std::clamp(0.5f - dy, 0.0f, 1.0f) * 255.0f);
            p[2] = static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
            p[3] = 255;
        }
}

} // namespace nimbrel::render
