// The sky's lookup tables on the GPU: transmittance (256 x 64), multiple scattering (32 x 32)
// and the sky-view table (192 x 108) of the camera's height, as in Hillaire's real-time sky
// (EGSR 2020), plus a 2 x 1 table of the frame's constant light (ambient, sun transmittance)
// that the terrain reads instead of working it out at every vertex, and whose ambient light
// is read back for the exposure. Each table is rebuilt only when its
// inputs changed: the first two follow the Rayleigh and Mie multipliers, the sky-view table also the sun's
// direction, the directionality and the camera's height. Owned by the renderer; needs its current context.
#pragma once

#include "platform/engine/Math.h"
#include "render/Shaders.h"

#include <functional>
#include <string>

namespace nimbrel::render {

struct AtmosphereInputs {
    float rayleigh = 1.0f;
    float mie = 1.0f;
    float directionality = 0.7f;
    float viewHeightKm = 0.002f;
    Vec3 sunDirection{0.0f, 1.0f, 0.0f};
    /// The sky-view and ambient tables hold their light times this: large while the sun is
    /// down, so that twilight's faint light keeps its precision in half floats.
    float tableScale = 1.0f;
};

class Atmosphere {
public:
    Atmosphere() = default;
    ~Atmosphere();
    Atmosphere(const Atmosphere&) = delete;
    Atmosphere& operator=(const Atmosphere&) = delete;

    /// Makes the tables and their programs; a program that does not build is reported and
    /// its table holds a plain value instead.
    void init(const ShaderSource& source, const std::function<void(const std::string&)>& report);
    /// Brings the tables up to date (changes the bound framebuffer and viewport), running
    /// `meanwhile` once on the way. Each table reads the one before, and a software rasteriser
    /// draws what is queued only when something needs it, the CPU waiting: the tables are sent
    /// to its threads before `meanwhile` runs, which is then while the multiple scattering (or,
    /// when only the view moved, the sky view) draws. The last table is only queued: ambient()
    /// and glow() wait for it.
    void update(const AtmosphereInputs& in, const std::function<void()>& meanwhile);

    unsigned transmittance() const { return _tex[0]; }
    unsigned multiScattering() const { return _tex[1]; }
    unsigned skyView() const { return _tex[2]; }
    unsigned lighting() const { return _tex[3]; }
    /// How many times each table was built (0 transmittance, 1 multiple scattering, 2 sky view,
    /// 3 lighting).
    int builds(int table) const { return _builds[table]; }
    /// The sky's ambient light (the lighting table's first texel, for a sun of unit
    /// illuminance, without the table scale), read back once each time the table is built:
    /// what the exposure adapts to.
    Vec3 ambient() {
        readLight();
        return _ambient;
    }
    /// The luminance just above the horizon toward the sun, read back with the ambient light.
    float glow() {
        readLight();
        return _glow;
    }

    static constexpr int TABLES = 4;
    /// Width and height of each table; the shaders get the first two as defines.
    static constexpr int TABLE_SIZES[TABLES][2] = {{256, 64}, {32, 32}, {192, 108}, {2, 1}};

private:
    void draw(int table, Program& program, bool ok);
    void readLight();
    void drawSpread(int table);
    unsigned _tex[TABLES] = {};
    unsigned _fbo[TABLES] = {};
    unsigned _vao = 0;
    unsigned _spreadTex = 0;
    unsigned _spreadFbo = 0;
    Program _programs[TABLES];
    bool _ok[TABLES] = {};
    int _builds[TABLES] = {};
    bool _built = false;
    bool _lightRead = true;
    AtmosphereInputs _last;
    Vec3 _ambient{0.0f};
    float _glow = 0.0f;
};

} // namespace nimbrel::render
