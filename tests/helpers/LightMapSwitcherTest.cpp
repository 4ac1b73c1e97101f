#include "helpers/LightMapSwitcher.h"

#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nimbrel;

namespace {

class LightMaps : public ::testing::Test {
protected:
    std::vector<Texture*> textures(std::initializer_list<const char*> names) {
        std::vector<Texture*> out;
        for (const char* n : names)
            out.push_back(&engine.scene().addAsset<Texture>(n, 256, 256));
        return out;
    }
    static std::vector<std::string> names(const std::vector<Texture*>& list) {
        std::vector<std::string> out;
        for (const Texture* t : list)
            out.push_back(t->name());
        return out;
    }
    LightMapSwitcher& addSwitcher() { return engine.createObject("World").addComponent<LightMapSwitcher>(); }

    Engine engine;
};

struct LengthCase {
    const char* name;
    int dayNear, dayFar, nightNear, nightFar;
    bool built;
};

class LightMapLengths : public LightMaps, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(LightMapLengths, UnequalNearAndFarStopThePreparationWithOneLine) {
    const LengthCase& c = GetParam();
    LightMapSwitcher& s = addSwitcher();
    auto make = [&](const char* prefix, int n) {
        std::vector<Texture*> list;
        // Out of order on purpose: sorting shows whether the preparation went on.
        for (int i = n; i >= 1; --i)
            list.push_back(&engine.scene().addAsset<Texture>(prefix + std::to_string(i)));
        return list;
    };
    s.DayNear = make("dn", c.dayNear);
    s.DayFar = make("df", c.dayFar);
    s.NightNear = make("nn", c.nightNear);
    s.NightFar = make("nf", c.nightFar);
    const std::vector<std::string> dayNearBefore = names(s.DayNear);
    engine.frame(0.05f);

    const auto& lines = engine.log().lines();
    if (c.built) {
        EXPECT_TRUE(lines.empty());
        ASSERT_TRUE(s.daySet() && s.nightSet());
        EXPECT_EQ(s.daySet()->size(), static_cast<size_t>(c.dayNear));
        EXPECT_EQ(s.nightSet()->size(), static_cast<size_t>(c.nightNear));
    } else {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, LogLevel::Info);
        EXPECT_EQ(lines[0].text, LightMapSwitcher::LENGTH_MESSAGE);
        EXPECT_FALSE(s.daySet());
        EXPECT_FALSE(s.nightSet());
        EXPECT_EQ(names(s.DayNear), dayNearBefore); // nothing sorted
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LightMapLengths,
                         ::testing::Values(LengthCase{"DayUnequal", 3, 2, 1, 4, false},
                                           LengthCase{"NightUnequal", 2, 2, 2, 1, false},
                                           LengthCase{"BothEqual", 3, 3, 2, 2, true},
                                           LengthCase{"AllEmpty", 0, 0, 0, 0, true}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(LightMaps, SortsEachArrayNaturallyAndPairsBySortedPosition) {
    LightMapSwitcher& s = addSwitcher();
    s.DayNear = textures({"LM-10", "LM-2", "LM-1"});
    s.DayFar = textures({"F-1", "F-2", "F-10"});
    s.NightNear = textures({"N-3", "N-1"});
    s.NightFar = textures({"NF-1", "NF-3"});
    engine.frame(0.05f);

    EXPECT_EQ(names(s.DayNear), (std::vector<std::string>{"LM-1", "LM-2", "LM-10"}));
    ASSERT_TRUE(s.daySet());
    const auto& day = *s.daySet();
    ASSERT_EQ(day.size(), 3u);
    const char* expected[3][2] = {{"LM-1", "F-1"}, {"LM-2", "F-2"}, {"LM-10", "F-10"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(day[i].lightmapNear->name(), expected[i][0]);
        EXPECT_EQ(day[i].lightmapFar->name(), expected[i][1]);
    }
    EXPECT_EQ((*s.nightSet())[0].lightmapNear->name(), "N-1");

    s.SetToNight();
    EXPECT_EQ(engine.scene().lightmaps(), *s.nightSet());
    s.Debug01();
    EXPECT_EQ(engine.scene().lightmaps(), *s.daySet());
    s.Debug00();
    EXPECT_EQ(engine.scene().lightmaps(), *s.nightSet());
}

TEST_F(LightMaps, EqualNamesKeepTheirOrder) {
    LightMapSwitcher& s = addSwitcher();
    Texture& a = engine.scene().addAsset<Texture>("LM-1", 1, 1);
    Texture& b = engine.scene().addAsset<Texture>("LM-1", 2, 2);
    Texture& c = engine.scene().addAsset<Texture>("LM 0", 3, 3);
    s.DayNear = {&a, &b, &c};
    s.DayFar = {&a, &b, &c};
    engine.frame(0.05f);
    EXPECT_EQ(s.DayNear, (std::vector<Texture*>{&c, &a, &b}));
}

TEST_F(LightMaps, EmptySetsClearTheActiveList) {
    LightMapSwitcher& s = addSwitcher();
    std::vector<Texture*> old = textures({"Old"});
    engine.scene().setLightmaps({{old[0], old[0]}});
    engine.frame(0.05f);
    ASSERT_TRUE(s.daySet());
    EXPECT_TRUE(s.daySet()->empty());
    s.SetToDay();
    EXPECT_TRUE(engine.scene().lightmaps().empty());
}

TEST_F(LightMaps, WithoutSetsTheOperationsLeaveTheActiveListAlone) {
    LightMapSwitcher& s = addSwitcher();
    s.DayNear = textures({"a"});
    std::vector<Texture*> old = textures({"Old"});
    engine.scene().setLightmaps({{old[0], old[0]}});
    engine.frame(0.05f);
    s.SetToDay();
    s.SetToNight();
    ASSERT_EQ(engine.scene().lightmaps().size(), 1u);
    EXPECT_EQ(engine.scene().lightmaps()[0].lightmapNear, old[0]);
}

TEST_F(LightMaps, AnEmptySlotIsAnErrorAndChangesNothing) {
    LightMapSwitcher& s = addSwitcher();
    s.DayNear = textures({"b", "a"});
    s.DayFar = {s.DayNear[0], nullptr};
    engine.frame(0.05f);
    ASSERT_EQ(engine.log().lines().size(), 1u);
    EXPECT_EQ(engine.log().lines()[0].level, LogLevel::Error);
    EXPECT_EQ(names(s.DayNear), (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(s.daySet());
}

} // namespace
