// A render size that goes back and forth (the adaptive scale, the debug menu's resolution)
// takes back the storage it had at that size: freeing and taking texture memory at each change
// fragments the driver's heap by megabytes a change. Every picture is still the one a renderer
// of its own size draws.
#include "RenderFixture.h"

#include "render/Gl.h"

#include <map>

namespace nimbrel::render::test {

namespace {

/// The colour storage that readPixels reads from, by name (the renderbuffer: the same name at
/// every size would mean storage given anew in place).
GLint readStorage() {
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return name;
}

} // namespace

TEST_F(RenderTest, ARenderSizeThatComesBackTakesBackItsStorageAndDrawsThePictureOfItsSize) {
    // Every layer and image effect: clouds, rain, god rays, lens drops, contrast.
    FrameInputs in = dayInputs();
    in.terrainVisible = true;
    in.sunAltitude = 12.0f;
    in.sunDirection = directionOf(12.0f, 0.0f);
    in.cameraRotation = look(-8.0f, 0.0f);
    in.weather.cloudOpacity = 1.0f;
    in.weather.cloudCoverage = 0.45f;
    in.weather.godRays = true;
    in.weather.godRaysIntensity = 1.15f;
    in.weather.godRaysColor = Vec3(1.0f);
    in.weather.godRaysThreshold = Vec3(0.87f, 0.74f, 0.65f);
    in.weather.lensDrops = true;
    in.weather.lensWater = 0.35f;
    in.weather.lensBump = 3.5f;
    in.weather.contrast = true;
    in.weather.particles[int(ParticleLook::Rain)].drawn = true;
    in.weather.particles[int(ParticleLook::Rain)].density = 1.0f;
    in.weather.particles[int(ParticleLook::Rain)].color = Vec4(0.7f, 0.75f, 0.8f, 0.5f);

    SceneRenderer resized;
    const glm::ivec2 sizes[] = {{96, 64}, {W, H}, {96, 64}, {W, H}, {96, 64}, {40, 60}, {96, 64}};
    std::map<std::pair<int, int>, GLint> storageOf;
    int madeInFirstRound = 0;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        const glm::ivec2 size = sizes[i];
        const Image picture = render(in, size.x, size.y, &resized);
        const auto [it, first] = storageOf.emplace(std::make_pair(size.x, size.y), readStorage());
        EXPECT_EQ(readStorage(), it->second)
            << size.x << "x" << size.y << ": the storage of that size, taken back";
        if (i == 1) madeInFirstRound = resized.targetStorageMade();
        if (i > 1 && i < 5) {
            EXPECT_EQ(resized.targetStorageMade(), madeInFirstRound)
                << "no new storage for a size seen before";
        }
        SceneRenderer own;
        const Image expected = render(in, size.x, size.y, &own);
        EXPECT_EQ(picture.differingPixels(expected, 0), 0) << size.x << "x" << size.y;
        EXPECT_TRUE(resized.weatherPasses().lensDropsDrawn());
        EXPECT_TRUE(resized.weatherPasses().contrastDrawn());
        EXPECT_GT(resized.weatherPasses().godRayWidth(), 0);
    }
}

} // namespace nimbrel::render::test
