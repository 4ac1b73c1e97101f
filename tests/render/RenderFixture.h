// Small renders of the default scene for pixel statistics. One headless context and one
// renderer serve a whole test program (building the shaders is the slow part). Set
// NIMBREL_TEST_STILLS to a folder to keep each render there as a PNG, to look at.
#pragma once

#include "platform/engine/FrameGather.h"
#include "platform/engine/FrameInputs.h"
#include "render/GlContext.h"
#include "render/SceneRenderer.h"
#include "wallpaper/GatherFrame.h"
#include "wallpaper/Wallpaper.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace nimbrel::render::test {

constexpr int W = 64;
constexpr int H = 96;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    }
    float luminance(int x, int y) const {
        const uint8_t* p = at(x, y);
        return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    }
    /// Mean of each channel over [x0, x1) x [y0, y1).
    Vec3 mean(int x0, int y0, int x1, int y1) const;
    float meanLuminance(int x0, int y0, int x1, int y1) const;
    /// Spread (standard deviation) of luminance over [x0, x1) x [y0, y1): the contrast there.
    float luminanceSpread(int x0, int y0, int x1, int y1) const;
    /// Pixels that differ from `other` by more than `threshold` in some channel.
    int differingPixels(const Image& other, int threshold = 3) const;
    /// Peak signal-to-noise ratio against `other` over the RGB channels, dB (99 when equal);
    /// `largest` receives the largest difference of one channel.
    double psnr(const Image& other, int* largest = nullptr) const;
    /// Pixels brighter than the median of their 5x5 neighbourhood by more than `threshold`.
    int pointsOfLight(int threshold) const;
};

class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    /// The default scene, started, one frame run.
    Wallpaper& scene() { return *_wallpaper; }
    /// Inputs gathered from the scene, with a clear noon sky and the camera level toward north.
    FrameInputs dayInputs();
    /// The same under a clear night: the sun 30 degrees down, the moon below the horizon.
    FrameInputs nightInputs();
    /// Day inputs with the ground in view toward a low sun (at `sunAltitude`, the camera
    /// `pitch` down toward it), the default camera's god rays and contrast curve, and some clouds.
    FrameInputs lowSunInputs(float sunAltitude, float pitch);
    Image render(const FrameInputs& in, int width = W, int height = H, SceneRenderer* with = nullptr);
    Image renderScene(int width = W, int height = H);

    static HeadlessContext* context();
    static SceneRenderer& renderer();

private:
    void keep(const Image& image);
    std::unique_ptr<Wallpaper> _wallpaper;
    int _stills = 0;
};

/// A camera rotation from Euler angles (degrees: pitch down, yaw from north to east).
Quat look(float pitch, float yaw);

/// One bolt of a single stroke through `points` (at most 8), in the default template's colour.
void addBolt(WeatherInputs& w, std::initializer_list<Vec3> points);

} // namespace nimbrel::render::test
