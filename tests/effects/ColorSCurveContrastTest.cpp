#include "effects/ColorSCurveContrast.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Graphics.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace nimbrel;
using Weather::ColorSCurveContrast;

namespace {

class ContrastFilter : public ::testing::Test {
protected:
    void SetUp() override {
        camera = &engine.createObject("MainCamera");
        camera->setTag("MainCamera");
        camera->addComponent<Camera>();
        filter = &camera->addComponent<ColorSCurveContrast>();
    }
    Shader& addShader(bool supported = true) {
        return engine.scene().addAsset<Shader>(ColorSCurveContrast::SHADER_NAME, supported);
    }
    size_t warnings() {
        size_t n = 0;
        for (const LogLine& l : engine.log().lines())
            n += l.level == LogLevel::Warning;
        return n;
    }
    size_t materials() const {
        size_t n = 0;
        for (const auto& a : engine.scene().assets())
            n += dynamic_cast<const Material*>(a.get()) != nullptr;
        return n;
    }

    Engine engine;
    SceneObject* camera = nullptr;
    ColorSCurveContrast* filter = nullptr;
};

struct StartCase {
    const char* name;
    bool deviceSupports;
    int shader; ///< 0 none, 1 supported, 2 unsupported
    const char* warning;
};

class ContrastStartCheck : public ContrastFilter, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ContrastStartCheck, WarnsOnceAndDisablesOrRuns) {
    const StartCase& c = GetParam();
    engine.graphics().setSupportsImageEffects(c.deviceSupports);
    if (c.shader) addShader(c.shader == 1);
    engine.frame(0.05f);

    const auto& lines = engine.log().lines();
    if (c.warning) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, LogLevel::Warning);
        EXPECT_EQ(lines[0].text, c.warning);
        EXPECT_FALSE(filter->enabled());
        // A switched-off filter passes the image through untouched.
        EXPECT_TRUE(engine.graphics().blits().empty());
        EXPECT_EQ(filter->heldMaterial(), nullptr);
    } else {
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(filter->enabled());
        ASSERT_EQ(engine.graphics().blits().size(), 1u);
    }
    // Without device support the shader is never looked up.
    if (!c.deviceSupports) {
        EXPECT_EQ(filter->Shader, nullptr);
    }
    // The check does not run again by itself.
    engine.frame(0.05f);
    EXPECT_EQ(warnings(), c.warning ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContrastStartCheck,
    ::testing::Values(
        StartCase{"NoDeviceSupport", false, 1, "Image effects aren't supported on this device"},
        StartCase{"NoDeviceSupportNoShader", false, 0, "Image effects aren't supported on this device"},
        StartCase{"ShaderMissing", true, 0, "The shader is null or unsupported on this device"},
        StartCase{"ShaderUnsupported", true, 2, "The shader is null or unsupported on this device"},
        StartCase{"Runs", true, 1, nullptr}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ContrastFilter, AShaderSetInTheSceneIsKeptWithoutALookup) {
    addShader();
    Shader& own = engine.scene().addAsset<Shader>("MyContrast");
    filter->Shader = &own;
    engine.frame(0.05f);
    EXPECT_EQ(filter->ShaderSafe(), &own);
    EXPECT_EQ(filter->heldMaterial()->shader(), &own);
}

TEST_F(ContrastFilter, DrawsEachImageThroughItsMaterialWithTheChannelValues) {
    addShader();
    engine.frame(0.05f);
    const Material* m = filter->heldMaterial();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->hideAndDontSave());
    EXPECT_EQ(m->getVector("_Red"), Vec4(1.36f, 1.42f, 0, 0));
    EXPECT_EQ(m->getVector("_Green"), Vec4(1.4f, 1.31f, 0, 0));
    EXPECT_EQ(m->getVector("_Blue"), Vec4(1.32f, 1.1f, 0, 0));
    const auto blits = engine.graphics().blits();
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].source, "CameraImage");
    EXPECT_EQ(blits[0].destination, "Screen");
    EXPECT_EQ(blits[0].material, m->name());

    // A value changed while running shows from the next image on.
    filter->GreenGamma = 2.0f;
    EXPECT_EQ(m->getVector("_Green").y, 1.31f);
    engine.frame(0.05f);
    EXPECT_EQ(filter->heldMaterial(), m);
    EXPECT_EQ(m->getVector("_Green"), Vec4(1.4f, 2.0f, 0, 0));
}

TEST_F(ContrastFilter, DisableDestroysTheMaterialAndTheNextImageMakesANewOne) {
    addShader();
    engine.frame(0.05f);
    ASSERT_NE(filter->heldMaterial(), nullptr);
    EXPECT_EQ(materials(), 1u);

    filter->setEnabled(false);
    EXPECT_EQ(filter->heldMaterial(), nullptr);
    EXPECT_EQ(materials(), 0u);
    engine.frame(0.05f);
    EXPECT_EQ(materials(), 0u);
    EXPECT_TRUE(engine.graphics().blits().empty());

    filter->setEnabled(true);
    EXPECT_EQ(filter->heldMaterial(), nullptr);
    engine.frame(0.05f);
    EXPECT_NE(filter->heldMaterial(), nullptr);
    EXPECT_EQ(materials(), 1u);
    EXPECT_TRUE(engine.log().lines().empty());
}

TEST_F(ContrastFilter, ApplyUsesOneTemporaryTargetOnlyForATextureSource) {
    addShader();
    engine.startScene();
    GraphicsDevice& g = engine.graphics();
    RenderTexture out("Out", 64, 32);

    Texture picture("Picture", 64, 32);
    filter->Apply(picture, out);
    EXPECT_EQ(g.temporariesRequested(), 1u);
    EXPECT_EQ(g.temporariesInUse(), 0);
    ASSERT_EQ(g.blits().size(), 2u);
    EXPECT_EQ(g.blits()[0].source, "Picture");
    EXPECT_EQ(g.blits()[0].material, "");
    EXPECT_EQ(g.blits()[1].source, g.blits()[0].destination);
    EXPECT_EQ(g.blits()[1].destination, "Out");
    EXPECT_NE(g.blits()[1].material, "");

    RenderTexture target("Target", 64, 32);
    filter->Apply(target, out);
    EXPECT_EQ(g.temporariesRequested(), 1u);
    ASSERT_EQ(g.blits().size(), 3u);
    EXPECT_EQ(g.blits()[2].source, "Target");
}

// A filter whose pass fails still gives its temporary target back.
class FailingFilter : public ColorSCurveContrast {
public:
    void FilterImage(RenderTexture&, RenderTexture&) override { throw std::runtime_error("pass failed"); }
};

TEST_F(ContrastFilter, ApplyReleasesTheTemporaryTargetWhenThePassFails) {
    FailingFilter& failing =
        static_cast<FailingFilter&>(camera->addComponent(std::make_unique<FailingFilter>()));
    Texture picture("Picture", 8, 8);
    RenderTexture out("Out", 8, 8);
    EXPECT_THROW(failing.Apply(picture, out), std::runtime_error);
    EXPECT_EQ(engine.graphics().temporariesInUse(), 0);
}

TEST(SCurveContrast, KeepsTheEndsAndRisesThroughTheMiddle) {
    struct Shape {
        float steepness, gamma;
    };
    for (Shape s : {Shape{1.36f, 1.42f}, Shape{1.4f, 1.31f}, Shape{1.32f, 1.1f}, Shape{0.0f, 1.0f},
                    Shape{3.0f, 0.5f}}) {
        EXPECT_NEAR(Weather::sCurveContrast(0.0f, s.steepness, s.gamma), 0.0f, 1e-6f);
        EXPECT_NEAR(Weather::sCurveContrast(1.0f, s.steepness, s.gamma), 1.0f, 1e-6f);
        float last = -1.0f;
        for (int i = 0; i <= 20; ++i) {
            const float v = Weather::sCurveContrast(static_cast<float>(i) / 20.0f, s.steepness, s.gamma);
            EXPECT_GT(v, last);
            last = v;
        }
    }
    EXPECT_NEAR(Weather::sCurveContrast(0.3f, 0.0f, 1.0f), 0.3f, 1e-6f);
    // Steeper curves push values away from the middle.
    EXPECT_LT(Weather::sCurveContrast(0.25f, 2.0f, 1.0f), 0.25f);
    EXPECT_GT(Weather::sCurveContrast(0.75f, 2.0f, 1.0f), 0.75f);
    // Out-of-range input is clamped, not extrapolated.
    EXPECT_EQ(Weather::sCurveContrast(-1.0f, 1.0f, 1.0f), 0.0f);
    EXPECT_NEAR(Weather::sCurveContrast(2.0f, 1.0f, 1.0f), 1.0f, 1e-6f);
}

} // namespace
