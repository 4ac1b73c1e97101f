// A change of the render size keeps the renderer's storage: the image takes a corner of it
// (freeing and taking storage again at each size fragments the driver's heap by megabytes per
// change), and every picture is the one a renderer of its own size draws.
#include "RenderFixture.h"

#include "render/Gl.h"

namespace nimbrel::render::test {

namespace {

/// The size of the colour storage of the framebuffer that readPixels read from.
glm::ivec2 readStorageSize() {
    GLint name = 0, w = 0, h = 0;
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(name));
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    return {w, h};
}

} // namespace

TEST_F(RenderTest, ARenderSizeChangeKeepsTheStorageAndDrawsThePictureOfItsOwnSize) {
    // Every layer and image effect: clouds, rain, god rays, lens drops, contrast.
    FrameInputs in = dayInputs();
    in.terrainVisible = true;
    in.sunAltitude = 12.0f;
    in.sunDirection = directionOf(12.0f, 0.0f);
    in.cameraRotation = look(-8.0f, 0.0f);
    in.weather.cloudOpacity = 1.0f;
    in.weather.cloudCoverage = 0.45f;
    in.weather.godRays = true;
    in.weather.lensDrops = true;
    in.weather.lensWater = 0.35f;
    in.weather.lensBump = 3.5f;
    in.weather.contrast = true;
    in.weather.particles[int(ParticleLook::Rain)].drawn = true;
    in.weather.particles[int(ParticleLook::Rain)].density = 1.0f;
    in.weather.particles[int(ParticleLook::Rain)].color = Vec4(0.7f, 0.75f, 0.8f, 0.5f);

    SceneRenderer resized;
    const glm::ivec2 sizes[] = {{96, 64}, {W, H}, {40, 60}, {96, 64}, {W, H}};
    glm::ivec2 largest(0);
    for (const glm::ivec2 size : sizes) {
        const Image picture = render(in, size.x, size.y, &resized);
        largest = glm::max(largest, size);
        EXPECT_EQ(readStorageSize(), largest) << "grown to the largest sides so far, then kept";
        SceneRenderer own;
        const Image expected = render(in, size.x, size.y, &own);
        // The filtering at an image's edge inside larger storage may round one level apart.
        EXPECT_EQ(picture.differingPixels(expected, 1), 0) << size.x << "x" << size.y;
        EXPECT_TRUE(resized.weatherPasses().lensDropsDrawn());
        EXPECT_TRUE(resized.weatherPasses().contrastDrawn());
        EXPECT_GT(resized.weatherPasses().godRayWidth(), 0);
    }
}

} // namespace nimbrel::render::test
