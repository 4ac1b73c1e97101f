#include "platform/host/WallpaperHost.h"
#include "platform/engine/Engine.h"
#include "platform/host/PreferenceXml.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace nimbrel;

namespace {

struct Listener {
    WallpaperHost* host = nullptr;
    std::vector<std::string> heard;
    void onPreference(const std::string& key) {
        heard.push_back(key + "=" + (host ? host->getString(key, "absent") : ""));
    }
    void onOtherPreference(const std::string& key) { heard.push_back("other " + key); }
    void onCustom(const std::string& name, const std::string& data) { heard.push_back(name + ":" + data); }
    void onUnsubscribeSelf(const std::string&) {
        heard.push_back("leaving");
        host->preferenceChanged.unsubscribe<&Listener::onUnsubscribeSelf>(*this);
        host->preferenceChanged.subscribe<&Listener::onOtherPreference>(*this);
    }
    void onThrow(bool) { throw std::runtime_error("handler failed"); }
    void onVisible(bool v) { heard.push_back(v ? "visible" : "hidden"); }
};

} // namespace

TEST(WallpaperHost, UnsubscribingTakesTheSameObjectAndTheSameOperation) {
    WallpaperHost host;
    Listener a, b;
    host.preferenceChanged.subscribe<&Listener::onPreference>(a);
    host.preferenceChanged.subscribe<&Listener::onPreference>(b);
    host.preferenceChanged.subscribe<&Listener::onOtherPreference>(a);
    host.preferenceChanged.unsubscribe<&Listener::onOtherPreference>(b); // never subscribed: nothing
    host.preferenceChanged.unsubscribe<&Listener::onPreference>(a);
    host.postPreferenceChanged("k");
    host.deliver();
    EXPECT_EQ(a.heard, (std::vector<std::string>{"other k"}));
    EXPECT_EQ(b.heard, (std::vector<std::string>{"k="}));
    EXPECT_EQ(host.preferenceChanged.subscribers(), 2u);
}

TEST(WallpaperHost, HandlersChangingTheListWhileRaisedAndFailingHandlers) {
    Engine engine;
    WallpaperHost host;
    host.attach(engine);
    Listener a;
    a.host = &host;
    host.preferenceChanged.subscribe<&Listener::onUnsubscribeSelf>(a);
    host.visibilityChanged.subscribe<&Listener::onThrow>(a);
    host.visibilityChanged.subscribe<&Listener::onVisible>(a);
    host.postPreferenceChanged("k");
    host.postPreferenceChanged("k");
    host.postVisibilityChanged(true);
    host.deliver();
    // The handler added during the first raise hears only the second one.
    EXPECT_EQ(a.heard, (std::vector<std::string>{"leaving", "other k", "visible"}));
    ASSERT_EQ(engine.log().lines().size(), 1u);
    EXPECT_EQ(engine.log().lines()[0].text, "handler failed");
}

TEST(WallpaperHost, EventsFromAnyThreadArriveOnTheDeliveringThreadInOrder) {
    WallpaperHost host;
    Listener l;
    host.customEventReceived.subscribe<&Listener::onCustom>(l);
    constexpr int THREADS = 4, EACH = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&host, t] {
            for (int i = 0; i < EACH; ++i)
                host.postCustomEvent(std::to_string(t), std::to_string(i));
        });
    for (auto& th : threads)
        th.join();
    EXPECT_TRUE(l.heard.empty()); // recorded, not yet delivered
    EXPECT_EQ(host.pendingEvents(), static_cast<size_t>(THREADS * EACH));
    host.deliver();
    ASSERT_EQ(l.heard.size(), static_cast<size_t>(THREADS * EACH));
    int next[THREADS] = {};
    for (const std::string& s : l.heard) {
        const int t = s[0] - '0';
        EXPECT_EQ(s.substr(2), std::to_string(next[t]++));
    }
}

TEST(WallpaperHost, TheEngineDeliversBeforeEachFrame) {
    Engine engine;
    WallpaperHost host;
    host.attach(engine);
    EXPECT_EQ(engine.service<WallpaperHost>(), &host);
    Listener l;
    host.visibilityChanged.subscribe<&Listener::onVisible>(l);
    host.postVisibilityChanged(false);
    host.postOffsetsChanged({0.75f, 0.0f}, {0.25f, 0.0f}, {-810, 0});
    EXPECT_TRUE(l.heard.empty());
    engine.frame(0.05f);
    EXPECT_EQ(l.heard, (std::vector<std::string>{"hidden"}));
    EXPECT_EQ(host.offset(), Vec2(0.75f, 0.0f));
}

TEST(WallpaperHost, TypedReadsFallBackWhenAbsentOrOfAnotherType) {
    Engine engine;
    WallpaperHost host;
    host.attach(engine);
    host.put("i", int32_t{48}, false);
    host.put("l", int64_t{1477281600000}, false);
    host.put("f", 2.5f, false);
    host.put("b", true, false);
    host.put("s", std::string("30"), false);
    EXPECT_EQ(host.getInt("i", 0), 48);
    EXPECT_EQ(host.getLong("l", 0), 1477281600000);
    EXPECT_EQ(host.getFloat("f", 0), 2.5f);
    EXPECT_TRUE(host.getBool("b", false));
    EXPECT_EQ(host.getString("s", "20"), "30");
    EXPECT_TRUE(engine.log().lines().empty());
    // Android's own reads would fail on these; ours give the default and say why.
    EXPECT_EQ(host.getLong("i", 7), 7);
    EXPECT_EQ(host.getInt("s", 7), 7);
    EXPECT_EQ(host.getString("i", "20"), "20");
    EXPECT_EQ(host.getFloat("i", 1.5f), 1.5f);
    EXPECT_FALSE(host.getBool("s", false));
    EXPECT_EQ(host.getInt("absent", -1), -1);
    ASSERT_EQ(engine.log().lines().size(), 5u);
    EXPECT_EQ(engine.log().lines()[0].text,
              "preference \"i\" is stored as int, read as long: the default is used");
}

TEST(WallpaperHost, NewFileContentsRaiseOneEventPerChangedKeyAfterStoringThem) {
    WallpaperHost host;
    host.replaceStore({{"kept", PreferenceValue(1)},
                       {"changed", PreferenceValue(1)},
                       {"removed", PreferenceValue(1)},
                       {"retyped", PreferenceValue(std::string("1"))},
                       {"nan", PreferenceValue(NAN)}});
    Listener l;
    l.host = &host;
    host.preferenceChanged.subscribe<&Listener::onPreference>(l);
    host.postStoreContents({{"kept", PreferenceValue(1)},
                            {"changed", PreferenceValue(2)},
                            {"retyped", PreferenceValue(1)},
                            {"added", PreferenceValue(std::string("x"))},
                            {"nan", PreferenceValue(NAN)}});
    host.deliver();
    EXPECT_EQ(l.heard,
              (std::vector<std::string>{"added=x", "changed=absent", "removed=absent", "retyped=absent"}));
    EXPECT_EQ(host.getInt("changed", 0), 2);
}

TEST(WallpaperHost, AFileErrorIsLoggedOnceAndChangesNothing) {
    Engine engine;
    WallpaperHost host;
    host.attach(engine);
    host.replaceStore({{"a", PreferenceValue(1)}});
    Listener l;
    host.preferenceChanged.subscribe<&Listener::onPreference>(l);
    host.postStoreError("p.xml: line 1: unexpected end of data");
    host.postStoreError("p.xml: line 1: unexpected end of data");
    engine.frame(0.05f);
    EXPECT_EQ(engine.log().lines().size(), 1u);
    EXPECT_EQ(host.getInt("a", 0), 1);
    EXPECT_TRUE(l.heard.empty());
    // After a good read the same damage is news again.
    host.postStoreContents({{"a", PreferenceValue(1)}});
    host.postStoreError("p.xml: line 1: unexpected end of data");
    engine.frame(0.05f);
    EXPECT_EQ(engine.log().lines().size(), 2u);
    EXPECT_TRUE(l.heard.empty());
}

TEST(WallpaperHost, TheWatcherPicksUpAWriteAndIgnoresADamagedOne) {
    nimbrel::test::TempDir dir;
    const std::string path = dir.file("nimbrel_preferences.xml");
    std::string error;
    ASSERT_TRUE(savePreferenceFile(path, {{"weather_condition_visuals_int", PreferenceValue(800)}}, error));
    Engine engine;
    WallpaperHost host;
    host.attach(engine);
    ASSERT_TRUE(host.openFile(path, true, error)) << error;
    EXPECT_EQ(host.getInt("weather_condition_visuals_int", 0), 800);
    Listener l;
    l.host = &host;
    host.preferenceChanged.subscribe<&Listener::onPreference>(l);

    auto waitFor = [&](auto done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            host.deliver();
        }
        return done();
    };
    ASSERT_TRUE(savePreferenceFile(path, {{"weather_condition_visuals_int", PreferenceValue(48)}}, error));
    ASSERT_TRUE(waitFor([&] { return !l.heard.empty(); }));
    EXPECT_EQ(l.heard,
              (std::vector<std::string>{"weather_condition_visuals_int=absent"})); // an int, read as string
    EXPECT_EQ(host.getInt("weather_condition_visuals_int", 0), 48);

    // A torn write (no protocol) is reported, and the store stays as it was.
    nimbrel::test::writeText(path,
                             "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n    <int na");
    ASSERT_TRUE(waitFor([&] {
        for (const auto& line : engine.log().lines())
            if (line.level == LogLevel::Error) return true;
        return false;
    }));
    EXPECT_EQ(host.getInt("weather_condition_visuals_int", 0), 48);
    EXPECT_EQ(l.heard.size(), 1u);
}

TEST(WallpaperHost, ADamagedFileAtStartStillGetsWatched) {
    nimbrel::test::TempDir dir;
    const std::string path = dir.file("nimbrel_preferences.xml");
    nimbrel::test::writeText(path, "<map><int name=\"a\"");
    Engine engine;
    WallpaperHost host;
    host.attach(engine);
    std::string error;
    EXPECT_FALSE(host.openFile(path, true, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_TRUE(host.preferences().empty());
    ASSERT_TRUE(host.watching());
    ASSERT_TRUE(savePreferenceFile(path, {{"a", PreferenceValue(1)}}, error));
    for (int i = 0; i < 500 && !host.contains("a"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        host.deliver();
    }
    EXPECT_EQ(host.getInt("a", 0), 1);
    EXPECT_TRUE(engine.log().lines().empty()); // the start-up damage is the caller's to report
}

TEST(WallpaperHost, TheFileIsReadAtStartEvenWhenInotifyCannotStart) {
    nimbrel::test::TempDir dir;
    const std::string path = dir.file("nimbrel_preferences.xml");
    std::string error;
    ASSERT_TRUE(savePreferenceFile(path, {{"a", PreferenceValue(1)}}, error));
    Engine engine;
    WallpaperHost host;
    host.attach(engine);
    PreferenceWatcher::failInotifyForTesting(ENOSPC);
    const bool opened = host.openFile(path, true, error);
    PreferenceWatcher::failInotifyForTesting(0);
    EXPECT_TRUE(opened) << error;
    EXPECT_EQ(host.getInt("a", 0), 1);
    ASSERT_TRUE(host.watching());
    // The fallback is said once, as a warning, and changes are still followed.
    ASSERT_EQ(engine.log().lines().size(), 1u);
    EXPECT_EQ(engine.log().lines()[0].level, LogLevel::Warning);
    EXPECT_NE(engine.log().lines()[0].text.find("No space left on device"), std::string::npos);
    ASSERT_TRUE(savePreferenceFile(path, {{"a", PreferenceValue(2)}}, error));
    for (int i = 0; i < 500 && host.getInt("a", 0) != 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        host.deliver();
    }
    EXPECT_EQ(host.getInt("a", 0), 2);
}

TEST(WallpaperHost, ReloadsWaitingUndeliveredCoalesceToTheNewest) {
    // A hidden surface runs no frames, so reloads pile up; only the newest copy may wait, and
    // it raises each key that differs from the store in the end, once.
    WallpaperHost host;
    host.replaceStore({{"a", PreferenceValue(1)}, {"b", PreferenceValue(1)}});
    Listener l;
    l.host = &host;
    host.preferenceChanged.subscribe<&Listener::onPreference>(l);
    for (int i = 0; i < 1000; ++i)
        host.postStoreContents({{"a", PreferenceValue(std::to_string(i))}, {"b", PreferenceValue(1)}});
    host.postVisibilityChanged(true);
    host.postStoreContents({{"a", PreferenceValue(std::string("last"))}, {"b", PreferenceValue(2)}});
    EXPECT_EQ(host.pendingEvents(), 2u);
    host.deliver();
    EXPECT_EQ(l.heard, (std::vector<std::string>{"a=last", "b=absent"}));
    EXPECT_EQ(host.getInt("b", 0), 2);
}
