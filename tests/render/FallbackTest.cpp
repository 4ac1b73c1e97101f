#include "RenderFixture.h"

#include "render/Shaders.h"
#include "render/SkyValues.h"

namespace nimbrel::render::test {

namespace {
// The built-in shaders, with one file replaced.
ShaderSource replacing(std::string name, std::string text) {
    return [name, text](std::string_view file, std::string& out) {
        if (file == name) {
            out = text;
            return true;
        }
        return builtinShader(file, out);
    };
}
} // namespace

TEST_F(RenderTest, AShaderThatDoesNotCompileIsReportedAndThePassDrawsPlain) {
    std::vector<std::string> reports;
    RendererDesc desc;
    desc.shaderSource =
        replacing("sky.frag", "out vec4 fragColor;\nvoid main() { fragColor = undefinedThing; }\n");
    desc.report = [&](const std::string& r) { reports.push_back(r); };
    SceneRenderer broken(desc);
    // Programs are built when a frame first draws with them: nothing has failed yet.
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(broken.usingFallback(PASS_SKY));

    FrameInputs in = dayInputs();
    in.terrainVisible = false;
    in.cameraRotation = look(-60.0f, 0.0f);
    const Image img = render(in, W, H, &broken);
    render(in, W, H, &broken);
    ASSERT_EQ(reports.size(), 1u) << "reported once, at the first frame";
    EXPECT_NE(reports[0].find("sky.frag did not compile"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("undefinedThing"), std::string::npos)
        << "the driver's log is kept: " << reports[0];
    EXPECT_NE(reports[0].find("plain pass"), std::string::npos);
    EXPECT_TRUE(broken.usingFallback(PASS_SKY));
    EXPECT_FALSE(broken.usingFallback(PASS_TERRAIN));
    // One flat colour, not garbage.
    const uint8_t* first = img.at(0, 0);
    for (int y = 0; y < H; y += 7)
        for (int x = 0; x < W; x += 5)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(img.at(x, y)[c], first[c]);
    EXPECT_GT(first[2], first[0]);
    // The other renderer is untouched.
    EXPECT_FALSE(renderer().usingFallback(PASS_SKY));
}

TEST_F(RenderTest, MissingOrBrokenFilesFallBackWhereverTheyAre) {
    struct Case {
        const char* file;
        const char* text;
        std::string_view pass; ///< empty: a sky table
        const char* expected;
    };
    const Case cases[] = {
        {"terrain.vert", "void main() { gl_Position = vec4(1.0) }", PASS_TERRAIN,
         "terrain.vert did not compile"},
        {"moon.frag", "#include \"nowhere.glsl\"\n", PASS_MOON, "no shader file \"nowhere.glsl\""},
        {"skyview.frag", "void main() { oops; }", "", "sky-view table falls back"},
    };
    for (const Case& c : cases) {
        std::string all;
        RendererDesc desc;
        desc.shaderSource = replacing(c.file, c.text);
        desc.report = [&](const std::string& r) { all += r + "\n"; };
        SceneRenderer broken(desc);
        // It still draws a whole frame (with the moon up, so that its pass is drawn).
        FrameInputs in = dayInputs();
        in.moonAltitude = 30.0f;
        in.moonDirection = directionOf(30.0f, 20.0f);
        const Image img = render(in, 16, 24, &broken);
        EXPECT_GT(img.meanLuminance(0, 0, 16, 24), 10.0f) << c.file;
        EXPECT_NE(all.find(c.expected), std::string::npos) << c.file << ": " << all;
        if (!c.pass.empty()) {
            EXPECT_TRUE(broken.usingFallback(c.pass)) << c.file;
        }
    }
}

TEST_F(RenderTest, AProgramNoFrameNeedsIsNeverBuilt) {
    // Broken files of passes a clear day does not draw: the rain's layer, the lightning, the
    // lens drops. The day draws whole and nobody hears of them.
    struct Case {
        const char* file;
        std::string_view pass;
    };
    const Case cases[] = {{"particles.frag", PASS_PARTICLES},
                          {"bolt.frag", PASS_BOLTS},
                          {"lensdrops.frag", PASS_LENS_DROPS},
                          {"moon.frag", PASS_MOON}};
    for (const Case& c : cases) {
        std::string all;
        RendererDesc desc;
        desc.shaderSource = replacing(c.file, "void main() { oops; }");
        desc.report = [&](const std::string& r) { all += r + "\n"; };
        SceneRenderer broken(desc);
        const Image img = render(dayInputs(), 16, 24, &broken);
        EXPECT_GT(img.meanLuminance(0, 0, 16, 24), 10.0f) << c.file;
        EXPECT_EQ(all, "") << c.file;
        EXPECT_FALSE(broken.usingFallback(c.pass)) << c.file;
    }
}

} // namespace nimbrel::render::test
