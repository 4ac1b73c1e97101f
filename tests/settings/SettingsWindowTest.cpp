// The settings window itself, on a virtual screen, driven through its own controls as GTK's
// event loop delivers them: a place found by name against a fixture search on 127.0.0.1, the
// store and the configuration it writes, a refusal it shows, and the preview it draws.
#ifdef NIMBREL_HAVE_SETTINGS_WINDOW

#include "settings/window/SettingsWindow.h"

#include "platform/host/PreferenceFile.h"
#include "support/PlaceSearchStandIn.h"
#include "support/Processes.h"
#include "support/TempDir.h"
#include "weather/Config.h"
#include "weather/FixtureServer.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// GTK, fontconfig and GLib keep caches for the whole process and free them never.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgtk-4\nleak:libglib-2.0\nleak:libgobject-2.0\nleak:libfontconfig\nleak:libadwaita-1\n"
           "leak:libpango\nleak:libEGL\nleak:libGLX\nleak:libgio-2.0\nleak:libharfbuzz\nleak:libcairo\n"
           "leak:libgallium\nleak:swrast_dri\nleak:libLLVM\n";
}

namespace nimbrel::settingsui {
namespace {

using test::CannedReply;
using test::readText;
using test::TempDir;
using test::writeText;

GtkWidget* named(GtkWidget* root, std::string_view name) {
    if (name == gtk_widget_get_name(root)) return root;
    for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = named(c, name)) return found;
    return nullptr;
}

/// Runs GTK's loop until `ok`, for up to `seconds`.
bool pumpUntil(double seconds, const std::function<bool()>& ok) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ok()) {
        if (std::chrono::steady_clock::now() > end) return false;
        while (g_main_context_iteration(nullptr, false)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string labelText(GtkWidget* window, const char* name) {
    return gtk_label_get_text(GTK_LABEL(named(window, name)));
}

size_t rows(GtkWidget* list) {
    size_t n = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(list); c; c = gtk_widget_get_next_sibling(c))
        ++n;
    return n;
}

const char* PLACES = R"({"results":[
 {"name":"Paris","latitude":48.85341,"longitude":2.3488,"country_code":"FR","timezone":"Europe/Paris",
  "population":2138551,"country":"France","admin1":"Île-de-France"},
 {"name":"Paris","latitude":33.66094,"longitude":-95.55551,"country_code":"US","timezone":"America/Chicago",
  "population":24782,"country":"United States","admin1":"Texas"}]})";

class SettingsWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!test::haveVirtualDisplay()) return;
        screen = std::make_unique<test::VirtualDisplay>(folder.path(), "900x760x24");
        if (screen->display.empty()) return;
        setenv("DISPLAY", screen->display.c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // No accessibility bus in the test's session: GTK would wait for one.
        setenv("GTK_A11Y", "none", 1);
        // Cairo draws without OpenGL: no GL driver is loaded, probed and let go again (its
        // allocations would then stand as leaks of a module no longer there).
        setenv("GSK_RENDERER", "cairo", 1);
        setenv("GDK_DEBUG", "gl-disable", 1);
        started = gtk_init_check();
        if (started) adw_init();
    }
    static void TearDownTestSuite() { screen.reset(); }

    void SetUp() override {
        if (!started) GTEST_SKIP() << "no virtual screen (Xvfb) for GTK";
        server.reply("/v1/search", {200, PLACES});
        writeText(config,
                  "[weather]\ngeocoding_url = \"" + server.url("/v1/search") + "\"\n[mine]\nkeep = true\n");
    }

    /// The window, with a preview drawn by `binary` when one is given.
    GtkWidget* open(const std::string& binary = "") {
        WindowOptions o;
        o.storePath = store;
        o.configPath = config;
        o.binary = binary;
        o.finder = {test::standInSearchPlaces, test::standInLabel};
        o.nowUtcMs = [] { return int64_t{1'782'043'200'000}; }; // 2026-06-21 12:00 UTC
        o.debounceMs = 150;
        GtkWidget* w = createSettingsWindow(o);
        gtk_window_present(GTK_WINDOW(w));
        pumpUntil(5, [&] { return gtk_widget_get_mapped(w); });
        return w;
    }

    /// With NIMBREL_TEST_STILLS=DIR, the screen as it stands, drawn first, to DIR/NAME.
    static void shoot(GtkWidget* w, const std::string& name) {
        const char* stills = std::getenv("NIMBREL_TEST_STILLS");
        if (!stills) return;
        gtk_widget_queue_draw(w);
        pumpUntil(0.5, [] { return false; });
        test::shell(
            screen->on("xwd -root -silent | convert xwd:- '" + std::string(stills) + "/" + name + "'"));
    }

    static inline TempDir folder;
    static inline std::unique_ptr<test::VirtualDisplay> screen;
    static inline bool started = false;
    TempDir dir;
    test::FixtureServer server;
    std::string store = dir.file("shared_prefs/nimbrel_preferences.xml");
    std::string config = dir.file("nimbrel.toml");
};

TEST_F(SettingsWindowTest, FindsAPlaceByNameAndWritesItWithItsZone) {
    GtkWidget* w = open();
    GtkWidget* place = named(w, "place");
    GtkWidget* matches = named(w, "matches");
    ASSERT_TRUE(place && matches);
    // Typed letter by letter: one search, for the whole name, once the typing pauses.
    for (const char* typed : {"P", "Pa", "Par", "Pari", "Paris"})
        gtk_editable_set_text(GTK_EDITABLE(place), typed);
    ASSERT_TRUE(pumpUntil(10, [&] { return rows(matches) == 2; })) << labelText(w, "search-status");
    shoot(w, "settings-window-search.png");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].target.find("name=Paris&"), std::string::npos)
        << server.requests()[0].target;
    GtkWidget* first = gtk_widget_get_first_child(matches);
    EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(first)), "Paris");
    EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(gtk_widget_get_next_sibling(first))),
                 "Texas, United States · America/Chicago");

    // The second: Paris, Texas, on Chicago's clock (UTC-5 in June).
    g_signal_emit_by_name(matches, "row-activated", gtk_widget_get_next_sibling(first));
    EXPECT_EQ(labelText(w, "message"), "");
    weather::WeatherConfig c;
    std::string error;
    ASSERT_TRUE(weather::loadWeatherConfig(config, c, error)) << error;
    EXPECT_TRUE(c.hasPlace);
    EXPECT_NEAR(c.fetch.place.latitude, 33.6609, 1e-9);
    EXPECT_EQ(c.timeZone, "America/Chicago");
    EXPECT_EQ(c.placeLabel, "Paris, Texas, United States");
    EXPECT_EQ(c.geocoding.url, server.url("/v1/search"));
    EXPECT_NE(readText(config).find("[mine]"), std::string::npos);
    PreferenceMap m;
    ASSERT_EQ(loadPreferenceFile(store, m, error), PreferenceLoad::Loaded) << error;
    EXPECT_EQ(std::get<int32_t>(m.at("time_gmtoffset_int")), -5);
    EXPECT_NEAR(std::get<float>(m.at("weather_position_longitude_float")), -95.5555f, 1e-3);

    // Coordinates are taken as typed, without a search.
    gtk_editable_set_text(GTK_EDITABLE(place), "59.33,18.07");
    g_signal_emit_by_name(place, "entry-activated");
    ASSERT_TRUE(weather::loadWeatherConfig(config, c, error)) << error;
    EXPECT_NEAR(c.fetch.place.longitude, 18.07, 1e-9);
    EXPECT_EQ(c.timeZone, "");
    EXPECT_EQ(server.requests().size(), 1u);
    // A name that begins with a number is still a name.
    gtk_editable_set_text(GTK_EDITABLE(place), "29 Palms");
    EXPECT_TRUE(pumpUntil(10, [&] { return server.requests().size() == 2; }))
        << labelText(w, "search-status");
    gtk_window_destroy(GTK_WINDOW(w));
}

TEST_F(SettingsWindowTest, ANewNameCancelsTheSearchUnderWayAndOnlyItsAnswerShows) {
    CannedReply slow{200, PLACES};
    slow.delayMs = 400;
    server.reply("/v1/search", slow);
    GtkWidget* w = open();
    GtkWidget* place = named(w, "place");
    GtkWidget* matches = named(w, "matches");
    gtk_editable_set_text(GTK_EDITABLE(place), "Paris");
    ASSERT_TRUE(pumpUntil(10, [&] { return server.requests().size() == 1; }));
    slow.body = R"({"results":[{"name":"Oslo","latitude":59.91,"longitude":10.75,"country":"Norway",
                     "admin1":"Oslo","timezone":"Europe/Oslo"}]})";
    server.reply("/v1/search", slow);
    gtk_editable_set_text(GTK_EDITABLE(place), "Oslo");
    // Whatever becomes of the first search, neither its places nor its failure are shown.
    bool stale = false;
    ASSERT_TRUE(pumpUntil(10, [&] {
        const std::string status = labelText(w, "search-status");
        GtkWidget* first = gtk_widget_get_first_child(matches);
        const std::string title = first ? adw_preferences_row_get_title(ADW_PREFERENCES_ROW(first)) : "";
        stale = stale || title == "Paris" || status.starts_with("The place search failed");
        return title == "Oslo";
    }));
    EXPECT_FALSE(stale);
    EXPECT_EQ(rows(matches), 1u);
    gtk_window_destroy(GTK_WINDOW(w));
}

TEST_F(SettingsWindowTest, EachControlWritesAtOnceAndARefusalIsShownAndWritesNothing) {
    GtkWidget* w = open();
    gtk_switch_set_active(GTK_SWITCH(named(w, "snow")), true);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(named(w, "frame-rate")), 30);
    adw_combo_row_set_selected(ADW_COMBO_ROW(named(w, "time-format")), 1);
    PreferenceMap m;
    std::string error;
    ASSERT_EQ(loadPreferenceFile(store, m, error), PreferenceLoad::Loaded) << error;
    EXPECT_TRUE(std::get<bool>(m.at("terrain_show_snow_boolean")));
    EXPECT_EQ(std::get<std::string>(m.at("general_frames_per_second")), "30");
    EXPECT_EQ(std::get<std::string>(m.at("prefs_time_format_key")), "2");

    // METAR needs its station: until one is typed nothing is written and the window says why.
    const std::string before = readText(config);
    adw_combo_row_set_selected(ADW_COMBO_ROW(named(w, "source")), 2);
    EXPECT_TRUE(gtk_widget_get_visible(named(w, "station")));
    EXPECT_EQ(labelText(w, "message"),
              "Not saved: METAR: the metar source needs a station: a four-letter ICAO code such as ESSB");
    EXPECT_EQ(readText(config), before);
    gtk_editable_set_text(GTK_EDITABLE(named(w, "station")), "essa");
    EXPECT_EQ(labelText(w, "message"), "");
    weather::WeatherConfig c;
    ASSERT_TRUE(weather::loadWeatherConfig(config, c, error)) << error;
    EXPECT_EQ(c.fetch.source, weather::Source::Metar);
    EXPECT_EQ(c.fetch.station, "ESSA");
    gtk_window_destroy(GTK_WINDOW(w));

    // A store that cannot be written: the window says so and nothing is made.
    writeText(dir.file("blocked"), "a file, not a folder");
    store = dir.file("blocked/nimbrel_preferences.xml");
    w = open();
    gtk_switch_set_active(GTK_SWITCH(named(w, "snow")), true);
    EXPECT_TRUE(labelText(w, "message").starts_with("Not saved: cannot create folder "))
        << labelText(w, "message");
    EXPECT_TRUE(gtk_widget_get_visible(named(w, "message")));
    gtk_window_destroy(GTK_WINDOW(w));
}

TEST_F(SettingsWindowTest, DrawsAPreviewOfThePlace) {
    if (!std::getenv("NIMBREL_BINARY")) GTEST_SKIP() << "NIMBREL_BINARY names no nimbrel to draw with";
    // A renderer that fails: its last word is shown, and no picture.
    const std::string failing = dir.file("failing");
    writeText(failing, "#!/bin/sh\necho 'drawing' >&2\necho 'render: no OpenGL here' >&2\nexit 1\n");
    ::chmod(failing.c_str(), 0755);
    GtkWidget* w = open(failing);
    ASSERT_TRUE(pumpUntil(10, [&] {
        return labelText(w, "preview-status") == "No preview: render: no OpenGL here";
    })) << labelText(w, "preview-status");
    EXPECT_EQ(gtk_picture_get_paintable(GTK_PICTURE(named(w, "preview"))), nullptr);
    gtk_window_destroy(GTK_WINDOW(w));

    // The leak check at the renderer's exit is left out: LeakSanitizer's own thread has been
    // seen to crash on the GL driver's thread-local storage there, which says nothing of the
    // window; the renderer's memory is checked by the render tests.
    ::setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    w = open(std::getenv("NIMBREL_BINARY"));
    GtkWidget* preview = named(w, "preview");
    ASSERT_TRUE(pumpUntil(120, [&] { return gtk_picture_get_paintable(GTK_PICTURE(preview)) != nullptr; }))
        << labelText(w, "preview-status");
    GdkPaintable* still = gtk_picture_get_paintable(GTK_PICTURE(preview));
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(still), 216);
    EXPECT_EQ(gdk_paintable_get_intrinsic_height(still), 384);
    EXPECT_EQ(labelText(w, "preview-status"), "");
    if (const char* stills = std::getenv("NIMBREL_TEST_STILLS"))
        test::shell(
            screen->on("xwd -root -silent | convert xwd:- " + std::string(stills) + "/settings-window.png"));
    gtk_window_destroy(GTK_WINDOW(w));
}

} // namespace
} // namespace nimbrel::settingsui

#endif
