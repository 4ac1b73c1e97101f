#include "RenderFixture.h"

#include "render/Image.h"
#include "render/SkyValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace nimbrel::render::test {

namespace {
std::unique_ptr<HeadlessContext> gContext;
std::unique_ptr<SceneRenderer> gRenderer;
} // namespace

Vec3 Image::mean(int x0, int y0, int x1, int y1) const {
    Vec3 sum(0.0f);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = at(x, y);
            sum += Vec3(p[0], p[1], p[2]);
        }
    return sum / static_cast<float>(std::max(1, (x1 - x0) * (y1 - y0)));
}

float Image::meanLuminance(int x0, int y0, int x1, int y1) const {
    const Vec3 m = mean(x0, y0, x1, y1);
    return 0.2126f * m.x + 0.7152f * m.y + 0.0722f * m.z;
}

float Image::luminanceSpread(int x0, int y0, int x1, int y1) const {
    const float mean = meanLuminance(x0, y0, x1, y1);
    float sum = 0.0f;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += (luminance(x, y) - mean) * (luminance(x, y) - mean);
    return std::sqrt(sum / static_cast<float>((x1 - x0) * (y1 - y0)));
}

int Image::differingPixels(const Image& other, int threshold) const {
    int n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(rgba[i + c]) - int(other.rgba[i + c])) > threshold) {
                ++n;
                break;
            }
    return n;
}

double Image::psnr(const Image& other, int* largest) const {
    double squares = 0.0;
    int most = 0;
    for (size_t i = 0; i < rgba.size() && i < other.rgba.size(); ++i) {
        if (i % 4 == 3) continue;
        const int d = std::abs(int(rgba[i]) - int(other.rgba[i]));
        squares += d * d;
        most = std::max(most, d);
    }
    if (largest) *largest = most;
    const double mse = squares / (static_cast<double>(rgba.size()) * 0.75);
    return mse > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

int Image::pointsOfLight(int threshold) const {
    int n = 0;
    for (int y = 2; y < height - 2; ++y)
        for (int x = 2; x < width - 2; ++x) {
            float around[25];
            int k = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    around[k++] = luminance(x + dx, y + dy);
            std::nth_element(around, around + 12, around + 25);
            if (luminance(x, y) > around[12] + static_cast<float>(threshold)) ++n;
        }
    return n;
}

Quat look(float pitch, float yaw) {
    return eulerToQuat(Vec3(pitch, yaw, 0.0f));
}

void RenderTest::SetUpTestSuite() {
    if (gContext) return;
    std::string error;
    gContext = HeadlessContext::create(error);
    ASSERT_TRUE(gContext) << error;
    gRenderer = std::make_unique<SceneRenderer>();
}

HeadlessContext* RenderTest::context() {
    return gContext.get();
}
SceneRenderer& RenderTest::renderer() {
    return *gRenderer;
}

void RenderTest::SetUp() {
    ASSERT_TRUE(gContext);
    std::string error;
    _wallpaper = Wallpaper::create(WallpaperDesc{}, error);
    ASSERT_TRUE(_wallpaper) << error;
    _wallpaper->engine().screen().setDevice(W, H, ScreenOrientation::Portrait);
    _wallpaper->engine().frame(0.05f);
}

FrameInputs RenderTest::dayInputs() {
    FrameInputs in;
    gatherFrame(_wallpaper->engine(), in);
    in.cameraPosition = Vec3(0.0f, 2.0f, 0.0f);
    in.cameraRotation = look(0.0f, 0.0f);
    in.fieldOfView = 60.0f;
    in.aspect = 0.0f;
    // The tests aim the camera themselves and read its plain projection; FramingTest frames.
    in.frameLand = false;
    in.sunAltitude = 50.0f;
    in.sunDirection = directionOf(50.0f, 180.0f);
    in.moonAltitude = -40.0f;
    in.moonDirection = directionOf(-40.0f, 0.0f);
    in.rayleigh = in.mie = in.brightness = in.contrast = in.dayIntensity = 1.0f;
    in.directionality = 0.7f;
    in.fogginess = 0.0f;
    in.colorSpace = 0;
    in.lightCount = 0;
    in.weather = WeatherInputs{}; // no clouds, particles or image effects: the weather's tests add them
    return in;
}

FrameInputs RenderTest::lowSunInputs(float sunAltitude, float pitch) {
    FrameInputs in = dayInputs();
    in.terrainVisible = true;
    in.sunAltitude = sunAltitude;
    in.sunDirection = directionOf(sunAltitude, 0.0f);
    in.cameraRotation = look(pitch, 0.0f);
    in.weather.godRays = true;
    in.weather.contrast = true;
    in.weather.contrastRed = Vec4(1.36f, 1.42f, 0, 0);
    in.weather.contrastGreen = Vec4(1.4f, 1.31f, 0, 0);
    in.weather.contrastBlue = Vec4(1.32f, 1.1f, 0, 0);
    in.weather.cloudOpacity = 1.0f;
    in.weather.cloudCoverage = 0.3f;
    return in;
}

FrameInputs RenderTest::nightInputs() {
    FrameInputs in = dayInputs();
    in.sunAltitude = -30.0f;
    in.sunDirection = directionOf(-30.0f, 0.0f);
    return in;
}

Image RenderTest::render(const FrameInputs& in, int width, int height, SceneRenderer* with) {
    SceneRenderer& r = with ? *with : renderer();
    r.render(in, width, height);
    Image image;
    image.width = width;
    image.height = height;
    r.readPixels(image.rgba);
    keep(image);
    return image;
}

Image RenderTest::renderScene(int width, int height) {
    auto frame = std::make_unique<FrameInputs>(); // large for the stack
    gatherFrame(_wallpaper->engine(), *frame);
    renderer().render(*frame, width, height);
    Image image;
    image.width = width;
    image.height = height;
    renderer().readPixels(image.rgba);
    keep(image);
    return image;
}

void RenderTest::keep(const Image& image) {
    const char* dir = std::getenv("NIMBREL_TEST_STILLS");
    if (!dir || !*dir) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + "." +
                             std::to_string(_stills++) + ".png";
    std::string error;
    writeFile(path, encodePng(image.rgba, image.width, image.height), error);
}

void addBolt(WeatherInputs& w, std::initializer_list<Vec3> points) {
    w.boltPointCount = 0;
    for (const Vec3& p : points)
        w.boltPoints[w.boltPointCount++] = p;
    w.boltStrokes[0] = BoltStroke{0, w.boltPointCount, 1.0f};
    w.boltStrokeCount = 1;
    w.bolts[0] = BoltDraw{0, 1, 1.0f, 14.0f, 1.5f, Vec3(0.78f, 0.84f, 1.0f)};
    w.boltCount = 1;
}

} // namespace nimbrel::render::test
