// What the wallpaper's gatherFrame reads from a scene: the scene's own references decide what
// is the sky, the terrain and the lightning light, never an object's name.
#include "wallpaper/GatherFrame.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/SceneObject.h"
#include "platform/sky/SkySystem.h"
#include "wallpaper/SceneData.h"

#include <gtest/gtest.h>

#include <memory>

using namespace nimbrel;

namespace {

// Decoys carry the names the renderer once looked for; the references point elsewhere.
constexpr const char* SCENE = R"(
[[material]]
name = "GroundSnow"
floats = { _Snow = 1.0 }

[[object]]
name = "FirstSky"
  [object.SkySystem]
  latitude = 10.0
  enabled = false

[[object]]
name = "Sky"
  [object.SkySystem]
  latitude = 48.0

[[object]]
name = "Terrain"
  [object.Renderer]
  mesh = "terrain"

[[object]]
name = "Ground"
  [object.Renderer]
  mesh = "terrain"
  sharedMaterial = "GroundSnow"

[[object]]
name = "LightningLight"
  [object.Light]
  intensity = 3.0

[[object]]
name = "Flash"
rotation = [90.0, 0.0, 0.0]
  [object.Light]
  intensity = 0.0
  color = [1.0, 0.5, 0.25, 1.0]

[[object]]
name = "Weather"
  [object.WeatherManager]
  lightSource = "Flash"

[[object]]
name = "Record"
  [object.WeatherData]
  terrain = "Ground"
)";

struct GatherScene {
    Engine engine;
    std::unique_ptr<FrameInputs> in = std::make_unique<FrameInputs>();
    GatherScene() {
        auto error = loadScene(engine, SCENE, "gather.toml");
        EXPECT_FALSE(error) << *error;
        engine.startScene(); // creation and enable only: no component changes anything yet
    }
    SceneObject& object(const char* name) { return *engine.scene().findObject(name); }
    Light& light(const char* name) { return *object(name).getComponent<Light>(); }
    const FrameInputs& gather() {
        gatherFrame(engine, *in);
        return *in;
    }
};

} // namespace

TEST(GatherFrame, TheSkyIsTheCurrentSky) {
    GatherScene s;
    EXPECT_FLOAT_EQ(s.gather().latitude, 48.0f) << "the enabled sky, not the first one in the scene";
    s.object("Sky").getComponent<SkySystem>()->setEnabled(false);
    EXPECT_FLOAT_EQ(s.gather().latitude, FrameInputs{}.latitude) << "no current sky: the defaults";
    s.object("FirstSky").getComponent<SkySystem>()->setEnabled(true);
    EXPECT_FLOAT_EQ(s.gather().latitude, 10.0f);
}

TEST(GatherFrame, TheTerrainIsTheWeatherRecordsTerrain) {
    GatherScene s;
    const FrameInputs& in = s.gather();
    EXPECT_TRUE(in.terrainVisible);
    EXPECT_FLOAT_EQ(in.terrain.snow, 1.0f) << "the referenced object's material, not the one named Terrain";
    s.object("Terrain").setActive(false);
    EXPECT_TRUE(s.gather().terrainVisible);
    s.object("Ground").getComponent<Renderer>()->setEnabled(false);
    EXPECT_FALSE(s.gather().terrainVisible);
    s.object("Ground").getComponent<Renderer>()->setEnabled(true);
    s.object("Ground").setActive(false);
    EXPECT_FALSE(s.gather().terrainVisible);
}

TEST(GatherFrame, TheFlashIsTheWeatherEffectsLightSource) {
    GatherScene s;
    EXPECT_EQ(s.gather().weather.flash, Vec3(0.0f)) << "a lit light of the old name is no flash";
    s.light("Flash").intensity = 2.0f;
    const WeatherInputs& w = s.gather().weather;
    EXPECT_FLOAT_EQ(w.flash.x, 2.0f);
    EXPECT_FLOAT_EQ(w.flash.y, 1.0f);
    EXPECT_FLOAT_EQ(w.flash.z, 0.5f);
    EXPECT_NEAR(w.flashDirection.y, 1.0f, 1e-5f) << "toward the light, which shines straight down";
    s.light("Flash").setEnabled(false);
    EXPECT_EQ(s.gather().weather.flash, Vec3(0.0f));
    s.light("Flash").setEnabled(true);
    s.object("Flash").setActive(false);
    EXPECT_EQ(s.gather().weather.flash, Vec3(0.0f));
}
