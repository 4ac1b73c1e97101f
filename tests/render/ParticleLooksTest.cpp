// The particle looks' table from end to end: each row's effect state, set on the weather
// effects by the field name the row gives, plays the system of the row's look, the gathering
// finds it under that look and the shader draws it.
#include "RenderFixture.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldCodecs.h"
#include "platform/engine/ParticleLooks.h"
#include "platform/engine/ParticleSystem.h"
#include "render/WeatherPasses.h"
#include "scene/WeatherManager.h"

namespace nimbrel::render::test {

TEST_F(RenderTest, EveryParticleLookRunsFromTheWeatherEffectsToThePicture) {
    Engine& engine = scene().engine();
    auto* wm = engine.scene().findFirst<Nimbrel::WeatherManager>();
    ASSERT_TRUE(wm);
    wm->Atmosphere = Nimbrel::AtmosphereType::Dust; // leaves the fog, smoke and mist states alone
    wm->FadeTime = 1e-6f;                           // a frame lands on the targets
    const FieldList& fields = *wm->type().fields;
    const auto field = [&](std::string_view name) {
        const FieldInfo* f = fields.find(name);
        EXPECT_TRUE(f) << name;
        return f;
    };
    const auto setState = [&](const ParticleLookRow& row, int64_t state) {
        std::string error;
        ASSERT_TRUE(field(row.stateField)->set(*wm, FieldValue::ofInt(state), engine.scene(), error))
            << error;
    };
    FrameInputs in = dayInputs();
    for (ParticleLayer& l : in.weather.particles)
        l = ParticleLayer{};
    const Image clear = render(in);

    for (const ParticleLookRow& row : PARTICLE_LOOK_ROWS) {
        for (const ParticleLookRow& other : PARTICLE_LOOK_ROWS)
            setState(other, 0);
        setState(row, 3);
        engine.frame(0.1f);
        engine.frame(0.1f); // states set in one frame play from the next

        const auto* system =
            engine.scene().findObject(field(row.systemField)->get(*wm).s)->getComponent<ParticleSystem>();
        ASSERT_TRUE(system) << row.name;
        EXPECT_EQ(system->look, row.name);
        EXPECT_TRUE(system->isPlaying()) << row.name;
        const double emission = field(row.emissionField)->get(*wm).number();
        EXPECT_GT(emission, 0.0) << row.name;
        EXPECT_LE(emission, field(row.emissionMaxField)->get(*wm).number()) << row.name;

        WeatherInputs w;
        gatherWeather(engine, w);
        for (const ParticleLookRow& other : PARTICLE_LOOK_ROWS)
            EXPECT_EQ(w.particles[static_cast<int>(other.look)].drawn, other.look == row.look)
                << row.name << " drawn as " << other.name;
        for (int i = 0; i < PARTICLE_LOOKS; ++i)
            in.weather.particles[i] = w.particles[i];
        EXPECT_GT(render(in).differingPixels(clear), W * H / 100) << row.name;
    }
}

// The layers' calls come from the rows, veils behind the falling particles.
TEST(ParticleLayers, TheProgramCallsTheLayersOfItsSetVeilsFirst) {
    const auto bit = [](ParticleLook l) { return 1u << static_cast<unsigned>(l); };
    EXPECT_EQ(
        particleLayerDefines(bit(ParticleLook::Snow) | bit(ParticleLook::Fog) | bit(ParticleLook::Rain)),
        "#define PARTICLE_LAYERS(acc, v) fogLayer(acc, v); rainLayer(acc, v); snowLayer(acc, v);\n");
    EXPECT_EQ(particleLayerDefines(0), "#define PARTICLE_LAYERS(acc, v)\n");
}

} // namespace nimbrel::render::test
