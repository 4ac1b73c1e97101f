// The program builder's preludes and the constants the shaders take from the C++ side.
#include "RenderFixture.h"

#include "render/Atmosphere.h"
#include "render/Gl.h"
#include "render/Shaders.h"
#include "render/WeatherPasses.h"

namespace nimbrel::render::test {

namespace {

/// The declared length of a uniform array as the linked program reports it.
int arrayLength(const Program& p, const char* name) {
    GLint count = 0;
    glGetProgramiv(p.id(), GL_ACTIVE_UNIFORMS, &count);
    char text[64];
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(p.id(), static_cast<GLuint>(i), sizeof text, nullptr, &size, &type, text);
        if (std::string_view(text).substr(0, std::string_view(text).find('[')) == name) return size;
    }
    return -1;
}

} // namespace

// Every program of the renderer, with every option on, for each target: the desktop one that
// draws today and the ES one a browser would take.
TEST_F(RenderTest, EveryProgramBuildsForEveryTarget) {
    const char* const programs[][2] = {
        {"sky.vert", "sky.frag"},
        {"stars.vert", "stars.frag"},
        {"disc.vert", "sun.frag"},
        {"disc.vert", "moon.frag"},
        {"terrain.vert", "terrain.frag"},
        {"fullscreen.vert", "clouds.frag"},
        {"fullscreen.vert", "particles.frag"},
        {"bolt.vert", "bolt.frag"},
        {"fullscreen.vert", "godrays.frag"},
        {"fullscreen.vert", "godrays_add.frag"},
        {"fullscreen.vert", "lensdrops.frag"},
        {"fullscreen.vert", "SCurveContrast.frag"},
        {"fullscreen.vert", "transmittance.frag"},
        {"fullscreen.vert", "multiscattering.frag"},
        {"fullscreen.vert", "skyview.frag"},
        {"fullscreen.vert", "lighting.frag"},
        {"fullscreen_far.vert", "overlay.frag"},
        {"plain.vert", "plain.frag"},
    };
    const std::string everything =
        particleLayerDefines((1u << PARTICLE_LOOKS) - 1) +
        "#define BUMP\n"
        "#define SPECULAR\n#define PER_PIXEL\n#define GAMMA_OUTPUT\n#define WITH_CONTRAST\n";
    for (const ShaderTarget target : {ShaderTarget::Desktop, ShaderTarget::Browser}) {
        EXPECT_EQ(shaderPrelude(target).rfind("#version ", 0), 0u);
        for (const auto& [vertex, fragment] : programs) {
            Program p;
            std::string log;
            EXPECT_TRUE(p.build(builtinShader, vertex, fragment, log, everything, target))
                << static_cast<int>(target) << " " << fragment << ": " << log;
        }
    }
    EXPECT_NE(shaderPrelude(ShaderTarget::Browser).find("precision highp float;"), std::string_view::npos);
}

// The shaders size their arrays by the defines, so they hold what the renderer uploads.
TEST_F(RenderTest, ShaderArraysTakeTheirLengthsFromTheCppSide) {
    struct Case {
        const char* vertex;
        const char* fragment;
        const char* defines;
        const char* uniform;
        int length;
    };
    const std::string all = particleLayerDefines((1u << PARTICLE_LOOKS) - 1);
    const Case cases[] = {
        {"terrain.vert", "terrain.frag", "", "uLightVector", FrameInputs::MAX_LIGHTS},
        {"terrain.vert", "terrain.frag", "", "uLightColor", FrameInputs::MAX_LIGHTS},
        {"bolt.vert", "bolt.frag", "", "uBoltColor", WeatherInputs::MAX_BOLTS},
        {"fullscreen.vert", "particles.frag", all.c_str(), "uDensity", PARTICLE_LOOKS},
    };
    for (const Case& c : cases) {
        Program p;
        std::string log;
        ASSERT_TRUE(p.build(builtinShader, c.vertex, c.fragment, log, c.defines)) << log;
        EXPECT_EQ(arrayLength(p, c.uniform), c.length) << c.uniform;
    }
    const std::string& shared = sharedDefines();
    EXPECT_NE(
        shared.find("#define TRANSMITTANCE_WIDTH " + std::to_string(Atmosphere::TABLE_SIZES[0][0]) + "\n"),
        std::string::npos)
        << shared;
}

} // namespace nimbrel::render::test
