#include "render/Terrain.h"

#include <algorithm>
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
    const float twoPi = 6.28318530718f;
    for (int r = 0; r <= rings; ++r) {
        // Geometric spacing: each ring a fixed fraction farther, so rings look about equally
        // far apart on screen at the grazing angles a camera near the ground sees them.
        const float rr = inner * std::pow(radius / inner, static_cast<float>(r) / static_cast<float>(rings));
        const float spacing = rr * twoPi / static_cast<float>(segments);
        for (int s = 0; s < segments; ++s) {
            const float a = twoPi * static_cast<float>(s) / static_cast<float>(segments);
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
