#include "platform/engine/UI.h"

#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace nimbrel;

namespace {

struct SliderCase {
    const char* name;
    float minValue, maxValue, start, set;
    float expected;
    bool reported;
};

class SliderFit : public testing::TestWithParam<SliderCase> {};

TEST_P(SliderFit, FitsToTheRangeThenReportsOnlyAChange) {
    const SliderCase& c = GetParam();
    Slider s;
    s.minValue = c.minValue;
    s.maxValue = c.maxValue;
    s.value = c.start;
    std::vector<float> reports;
    s.onValueChanged.add([&](float v) { reports.push_back(v); });
    s.setValue(c.set);
    EXPECT_EQ(s.value, c.expected);
    if (c.reported)
        EXPECT_EQ(reports, std::vector<float>{c.expected});
    else
        EXPECT_TRUE(reports.empty());
}

constexpr float INF = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(Cases, SliderFit,
                         testing::Values(SliderCase{"inside", 0, 24, 12, 21.5f, 21.5f, true},
                                         SliderCase{"above", 0, 24, 12, 30, 24, true},
                                         SliderCase{"below", 0, 24, 12, -3, 0, true},
                                         SliderCase{"same", 0, 24, 12, 12, 12, false},
                                         SliderCase{"fitsToWhatItHas", 0, 24, 24, 30, 24, false},
                                         SliderCase{"infinity", 1, 60, 30, INF, 60, true},
                                         SliderCase{"notANumber", 0, 24, 12, std::nanf(""), 12, false},
                                         SliderCase{"endsReversed", 24, 0, 12, 30, 24, true}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(Dropdown, FitsTheIndexToItsOptions) {
    Dropdown d;
    d.options = {"Auto", "Linear", "Gamma"};
    std::vector<int32_t> reports;
    d.onValueChanged.add([&](int32_t v) { reports.push_back(v); });
    d.setValue(5);
    d.setValue(2);
    d.setValue(-1);
    d.setValue(1);
    EXPECT_EQ(reports, (std::vector<int32_t>{2, 0, 1}));
    EXPECT_EQ(d.selectedText(), "Linear");

    Dropdown empty;
    empty.onValueChanged.add([&](int32_t v) { reports.push_back(v); });
    empty.setValue(3);
    EXPECT_EQ(empty.value, 0);
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_EQ(empty.selectedText(), "");
}

TEST(Toggle, ReportsOnlyChanges) {
    Toggle t;
    std::vector<bool> reports;
    t.onValueChanged.add([&](bool v) { reports.push_back(v); });
    t.setIsOn(false);
    t.setIsOn(true);
    t.setIsOn(true);
    t.setIsOn(false);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST(Button, ClickCallsEveryListenerInOrder) {
    Button b;
    std::vector<int> calls;
    b.onClick.add([&] { calls.push_back(1); });
    b.onClick.add([&] { calls.push_back(2); });
    b.click();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST(Listeners, ANewerValueSetByAListenerSupersedesTheOneBeingReported) {
    Slider s;
    s.maxValue = 10;
    std::vector<float> seen;
    s.onValueChanged.add([&](float v) {
        if (v > 5) s.setValue(5);
    });
    s.onValueChanged.add([&](float v) { seen.push_back(v); });
    s.setValue(8);
    EXPECT_EQ(s.value, 5);
    EXPECT_EQ(seen, std::vector<float>{5}) << "the later listener never hears the stale 8";
}

TEST(Listeners, AClickFromAListenerIsOneMoreClickForEveryone) {
    Button b;
    int first = 0, second = 0;
    b.onClick.add([&] {
        if (++first == 1) b.click();
    });
    b.onClick.add([&] { ++second; });
    b.click();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 2);
}

class UIScene : public testing::Test {
protected:
    Engine engine;
    SceneObject& canvasObject = engine.createObject("Canvas");
    Canvas& canvas = canvasObject.addComponent<Canvas>();
    SceneObject& panel = engine.createObject("Panel", &canvasObject);
    SceneObject& toggleObject = engine.createObject("Toggle", &panel);
    Toggle& toggle = toggleObject.addComponent<Toggle>();
};

TEST_F(UIScene, AControlIsShownWhenItAndItsCanvasAreActiveAndEnabled) {
    EXPECT_EQ(toggle.canvas(), &canvas);
    EXPECT_TRUE(toggle.shown());
    panel.setActive(false);
    EXPECT_FALSE(toggle.shown());
    panel.setActive(true);
    toggle.setEnabled(false);
    EXPECT_FALSE(toggle.shown());
    toggle.setEnabled(true);
    canvas.setEnabled(false);
    EXPECT_FALSE(toggle.shown());
    canvas.setEnabled(true);
    canvasObject.setActive(false);
    EXPECT_FALSE(toggle.shown());

    SceneObject& loose = engine.createObject("Loose");
    EXPECT_FALSE(loose.addComponent<Button>().shown()) << "a control without a canvas is never drawn";
}

TEST_F(UIScene, TheActiveCanvasIsTheFirstOnAnActiveObjectEvenWhenDisabled) {
    SceneObject& second = engine.createObject("Second");
    Canvas& other = second.addComponent<Canvas>();
    EXPECT_EQ(Canvas::findActive(engine.scene()), &canvas);
    canvas.setEnabled(false);
    EXPECT_EQ(Canvas::findActive(engine.scene()), &canvas);
    canvasObject.setActive(false);
    EXPECT_EQ(Canvas::findActive(engine.scene()), &other);
    second.setActive(false);
    EXPECT_EQ(Canvas::findActive(engine.scene()), nullptr);
}

} // namespace
