// What the settings window's controls write and refuse, without the window.
#include "settings/SettingsModel.h"
#include "settings/Preview.h"

#include "platform/engine/Convert.h"
#include "platform/host/PreferenceFile.h"
#include "platform/host/PreferenceXml.h"
#include "scene/settings.h"
#include "support/TempDir.h"
#include "weather/Config.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace nimbrel::settingsui {
namespace {

using test::readText;
using test::TempDir;
using test::writeText;

// Default choices and one place together make exactly eight keys. A key added to putChoices or
// putPlace changes that count, and it must also stand in preferenceKeys with the same type, or the
// loop below fails and names it.
TEST(SettingsModel, WritesEveryKeyWithTheTypeTheWallpaperReadsItWith) {
    PreferenceMap store;
    putChoices(WallpaperChoices{}, store);
    putPlace(ChosenPlace{{48.85, 2.35}, "Paris", "Europe/Paris"}, 1, store);
    ASSERT_EQ(store.size(), 8u);
    for (const auto& [key, value] : store) {
        const auto& keys = Nimbrel::settings::preferenceKeys();
        const auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.key == key; });
        ASSERT_NE(it, keys.end()) << key << " is not a key the wallpaper reads";
        EXPECT_EQ(typeOf(value), it->type) << key;
        // A string key holds a whole number, as the wallpaper parses it.
        if (const auto* text = std::get_if<std::string>(&value)) {
            EXPECT_TRUE(tryParseInt32(*text)) << key;
        }
    }
}

// A value that cannot be used falls back to its default and adds one note, while an empty store
// adds none. The second case is a round trip: what putChoices wrote must come back from
// choicesFromStore field by field.
TEST(SettingsModel, ShowsWhatTheStoreHoldsAndNamesWhatTheWallpaperCannotRead) {
    struct Case {
        const char* what;
        PreferenceMap store;
        WallpaperChoices shown;
        size_t notes;
    };
    WallpaperChoices custom;
    custom.framesPerSecond = 30;
    custom.quality = 0;
    custom.followPages = false;
    custom.snow = true;
    custom.clock24 = false;
    PreferenceMap customStore;
    putChoices(custom, customStore);
    // The frame rate is stored as text, so the integer 30 is refused for its type although the
    // number itself is in range. The text "0" has the right type and fails on the range instead.
    const Case cases[] = {
        {"empty: the wallpaper's defaults", {}, WallpaperChoices{}, 0},
        {"as written", customStore, custom, 0},
        {"a frame rate that is no number",
         {{"general_frames_per_second", PreferenceValue(std::string("fast"))}},
         WallpaperChoices{},
         1},
        {"a frame rate of another type",
         {{"general_frames_per_second", PreferenceValue(int32_t{30})}},
         {},
         1},
        {"a frame rate out of range",
         {{"general_frames_per_second", PreferenceValue(std::string("0"))}},
         {},
         1},
        {"a switch stored as text",
         {{"terrain_show_snow_boolean", PreferenceValue(std::string("true"))}},
         {},
         1},
        {"a clock that is neither", {{"prefs_time_format_key", PreferenceValue(std::string("3"))}}, {}, 1},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, so the count covers this store alone.
        std::vector<std::string> notes;
        const WallpaperChoices got = choicesFromStore(c.store, notes);
        EXPECT_EQ(notes.size(), c.notes) << c.what;
        EXPECT_EQ(got.framesPerSecond, c.shown.framesPerSecond) << c.what;
        EXPECT_EQ(got.quality, c.shown.quality) << c.what;
        EXPECT_EQ(got.followPages, c.shown.followPages) << c.what;
        EXPECT_EQ(got.snow, c.shown.snow) << c.what;
        EXPECT_EQ(got.clock24, c.shown.clock24) << c.what;
    }
    // A level past the list is the level the engine clamps it to.
    std::vector<std::string> notes;
    // The levels run from 0, Low, to 3, Ultra, so 9 comes back as 3. Unlike a bad frame rate it
    // does not fall back to the default, but it still leaves a note.
    EXPECT_EQ(
        choicesFromStore({{"general_graphics_quality", PreferenceValue(std::string("9"))}}, notes).quality,
        3);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "The quality 9 is no quality level; shown as Ultra");
}

// Every check here returns the reason for a refusal, or an empty string when the values are taken.
// The reasons are compared word for word, so rewording a message means changing this table as
// well.
TEST(SettingsModel, RefusesWhatTheWallpaperOrTheWeatherReaderWouldRefuse) {
    // Each call starts from default choices and changes only what the case names, so a refusal can
    // come from nothing else.
    const auto configWith = [](auto change) {
        ConfigChoices w;
        change(w);
        return checkConfigChoices(w);
    };
    struct Case {
        const char* what;
        std::string why; ///< "" when taken
        std::string expected;
    };
    WallpaperChoices fast, slow, quality;
    // 121 and 0 lie one step outside the range of 1 to 120, and quality 4 one step past Ultra at
    // 3, so a bound that is off by one shows here.
    fast.framesPerSecond = 121;
    slow.framesPerSecond = 0;
    quality.quality = 4;
    // The checks run while this table is being built; the loop afterwards only compares their
    // results.
    const Case cases[] = {
        {"the defaults", checkChoices({}), ""},
        {"too fast", checkChoices(fast), "The frame rate must be from 1 to 120 frames a second"},
        {"stopped", checkChoices(slow), "The frame rate must be from 1 to 120 frames a second"},
        {"no such quality", checkChoices(quality), "The quality must be Low, Medium, High or Ultra"},
        {"the default weather", configWith([](ConfigChoices&) {}), ""},
        {"METAR without a station", configWith([](ConfigChoices& w) { w.source = "metar"; }),
         "METAR: the metar source needs a station: a four-letter ICAO code such as ESSB"},
        {"METAR with one", configWith([](ConfigChoices& w) { w.source = "metar", w.station = "ESSA"; }), ""},
        {"a station in lower case",
         configWith([](ConfigChoices& w) { w.source = "metar", w.station = "essa"; }),
         "METAR: station \"essa\" is not an ICAO code (four capital letters or digits)"},
        {"no such source", configWith([](ConfigChoices& w) { w.source = "bbc"; }),
         "\"bbc\" is no weather source"},
        {"refresh too often", configWith([](ConfigChoices& w) { w.refreshMinutes = 0; }),
         "The weather is refreshed every 1 to 1440 minutes"},
        {"a battery rate below nothing", configWith([](ConfigChoices& w) { w.batteryFps = -1; }),
         "The frame rate on battery must be from 0 (as on mains) to 240 frames a second"},
        {"an unknown zone",
         configWith([](ConfigChoices& w) { w.hasPlace = true, w.place.timeZone = "Mars/Olympus"; }),
         "The place's time zone \"Mars/Olympus\" is not known here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.why, c.expected) << c.what;

    weather::Place p;
    EXPECT_EQ(parseCoordinates("48.85,2.35", p), "");
    EXPECT_DOUBLE_EQ(p.latitude, 48.85);
    EXPECT_DOUBLE_EQ(p.longitude, 2.35);
    // The four texts fail in different ways: a latitude past 90, a missing second number, words,
    // and a value that is not a number. The last needs its own care, because NaN compares false
    // with everything and slips through a range test written as "too small or too large".
    for (const char* bad : {"91,0", "48.85", "north,east", "nan,0"}) {
        // Set again before each text, so that a parser storing the latitude before it has checked
        // everything is caught: "91,0" would leave 91 here instead of 1.
        p = {1, 2};
        EXPECT_TRUE(parseCoordinates(bad, p).starts_with("Type the place as latitude,longitude")) << bad;
        EXPECT_DOUBLE_EQ(p.latitude, 1) << bad << ": a refused text leaves the place alone";
    }
}

class ConfigFileTest : public ::testing::Test {
protected:
    // Must stay above path, whose initializer calls dir.file: members are initialized in the order
    // they are declared. Each test gets its own folder.
    TempDir dir;
    std::string path = dir.file("nimbrel.toml");
    // Valid choices that fill both tables of the file: the battery rate is read back from the
    // desktop table, the rest from the weather table.
    ConfigChoices paris() {
        ConfigChoices w;
        w.hasPlace = true;
        w.place = {{48.8566, 2.3522}, "Paris, Île-de-France, France", "Europe/Paris"};
        w.source = "met-no";
        w.refreshMinutes = 30;
        w.batteryFps = 10;
        return w;
    }
};

// The file is parsed and written out again, so kept values return in the writer's style and not
// byte for byte: "dark" comes back in single quotes and [1, 2] as [ 1, 2 ]. The result is then
// read by three readers, the two that load the weather and desktop settings and the window's own
// readConfigFile, which must all agree with what was chosen.
TEST_F(ConfigFileTest, RewritesTheWeatherTableAndKeepsEverythingElse) {
    writeText(path, "# mine\ntheme = \"dark\"\n[weather]\nuser_agent = \"me@example.org\"\nplace = \"1,2\"\n"
                    "[other]\nx = [1, 2]\n");
    std::string error;
    ASSERT_TRUE(writeConfigFile(path, paris(), error)) << error;
    const std::string text = readText(path);
    for (const char* kept : {"theme = 'dark'", "user_agent = 'me@example.org'", "[other]", "x = [ 1, 2 ]"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
    // What `nimbrel run` reads is what was chosen.
    weather::WeatherConfig config;
    ASSERT_TRUE(weather::loadWeatherConfig(path, config, error)) << error;
    EXPECT_TRUE(config.hasPlace);
    EXPECT_DOUBLE_EQ(config.fetch.place.latitude, 48.8566);
    EXPECT_EQ(config.fetch.source, weather::Source::MetNo);
    EXPECT_EQ(config.refreshMinutes, 30);
    EXPECT_EQ(config.placeLabel, "Paris, Île-de-France, France");
    EXPECT_EQ(config.timeZone, "Europe/Paris");
    EXPECT_EQ(config.fetch.userAgent, "me@example.org");
    weather::DesktopConfig desktop;
    ASSERT_TRUE(weather::loadDesktopConfig(path, desktop, error)) << error;
    EXPECT_EQ(desktop.batteryFps, 10);
    ConfigFile back;
    ASSERT_TRUE(readConfigFile(path, back, error)) << error;
    EXPECT_EQ(back.weather.place.name, "Paris, Île-de-France, France");
    EXPECT_EQ(back.weather.source, "met-no");
    EXPECT_EQ(back.weather.batteryFps, 10);

    // No place: the place's keys go, and the weather with them.
    ConfigChoices none = paris();
    // The coordinates, name and zone of Paris are still in the struct; the flag alone decides that
    // they are not written.
    none.hasPlace = false;
    ASSERT_TRUE(writeConfigFile(path, none, error)) << error;
    ASSERT_TRUE(weather::loadWeatherConfig(path, config, error)) << error;
    EXPECT_FALSE(config.hasPlace);
    EXPECT_EQ(readText(path).find("place_name"), std::string::npos);
}

// The choices are valid in every case, so each refusal comes from what the file already holds.
// Even a key in the desktop table, away from the weather, stops the write, and the error has to
// point at the offending line or key.
TEST_F(ConfigFileTest, AFileItCannotTakeOrWriteStaysAsItWas) {
    struct Case {
        const char* what;
        std::string contents;
        const char* says;
    };
    const Case cases[] = {
        {"not TOML", "[weather\nplace = 1\n", "nimbrel.toml:1:"},
        {"weather is no table", "weather = 3\n", "weather is not a table"},
        {"a key the reader refuses", "[weather]\ncolour = \"red\"\n", "weather.colour is not a setting"},
        {"a desktop key it refuses", "[desktop]\nfps = 3\n", "nimbrel.toml:2: desktop.fps is not a setting"},
        {"a battery rate it refuses", "[desktop]\nbattery_fps = 500\n",
         "nimbrel.toml:2: desktop.battery_fps must be a whole number from 0 to 240"},
    };
    for (const Case& c : cases) {
        writeText(path, c.contents);
        std::string error;
        EXPECT_FALSE(writeConfigFile(path, paris(), error)) << c.what << ": " << readText(path);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        // Compared as a whole: a refused write may not even reformat the file.
        EXPECT_EQ(readText(path), c.contents) << c.what;
    }
    // The rewrite's temporary file is never left behind.
    size_t files = 0;
    // Five refused writes have gone through this folder by now, and the one file left is
    // nimbrel.toml itself.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1u);
}

/// A folder on a file system of its own that the test turns read-only; skipped without root.
class ReadOnlyFolder {
public:
    // The root check comes first, so without root no mount is tried and mounted() stays false. A
    // mount is used because permission bits do not hold root back, whereas a read-only file system
    // refuses root's writes too.
    explicit ReadOnlyFolder(const std::string& at) : _at(at) {
        ::mkdir(at.c_str(), 0700);
        _mounted = ::geteuid() == 0 && ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~ReadOnlyFolder() {
        // A lazy unmount detaches the folder even if something in it is still open. In the test
        // this object is a local, so it goes before the fixture's TempDir does.
        if (_mounted) ::umount2(_at.c_str(), MNT_DETACH);
    }
    bool mounted() const { return _mounted; }
    bool makeReadOnly() {
        // A remount changes the flags of the existing mount, so the files already written stay in
        // place; a new mount on top would hide them.
        return ::mount("tmpfs", _at.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k") == 0;
    }

private:
    std::string _at;
    bool _mounted = false;
};

// The order matters: both files are written while the folder still takes writes, their text is
// remembered, and only then is the folder locked. Each later write must fail with the system's own
// reason.
TEST_F(ConfigFileTest, StoreAndConfigurationInAReadOnlyFolderAreRefusedUnchanged) {
    ReadOnlyFolder folder(dir.file("ro"));
    if (!folder.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
    const std::string store = dir.file("ro/nimbrel_preferences.xml");
    const std::string config = dir.file("ro/nimbrel.toml");
    std::string error;
    ASSERT_TRUE(writeStore(store, WallpaperChoices{}, nullptr, 0, error)) << error;
    ASSERT_TRUE(writeConfigFile(config, paris(), error)) << error;
    const std::string storeBefore = readText(store), configBefore = readText(config);
    ASSERT_TRUE(folder.makeReadOnly()) << std::strerror(errno);
    WallpaperChoices faster;
    faster.framesPerSecond = 60;
    EXPECT_FALSE(writeStore(store, faster, nullptr, 0, error));
    EXPECT_NE(error.find("Read-only file system"), std::string::npos) << error;
    ConfigChoices other = paris();
    // Differs from the 30 minutes already stored, so a write that got through would change the
    // text compared below.
    other.refreshMinutes = 60;
    EXPECT_FALSE(writeConfigFile(config, other, error));
    EXPECT_NE(error.find("Read-only file system"), std::string::npos) << error;
    EXPECT_EQ(readText(store), storeBefore);
    EXPECT_EQ(readText(config), configBefore);
}

TEST(SettingsStore, WritesTheChoicesAndThePlaceAndKeepsTheOtherKeys) {
    TempDir dir;
    const std::string path = dir.file("shared_prefs/nimbrel_preferences.xml");
    std::string error;
    // Puts in a key that belongs to neither the choices nor the place, so its survival shows that
    // writeStore edits the existing map and does not replace it.
    ASSERT_TRUE(editPreferenceFile(
        path, [](PreferenceMap& m) { m.insert_or_assign("weather_condition_visuals_int", int32_t{61}); },
        error))
        << error;
    WallpaperChoices c;
    c.framesPerSecond = 12;
    const ChosenPlace tokyo{{35.69, 139.69}, "Tokyo, Japan", "Asia/Tokyo"};
    ASSERT_TRUE(writeStore(path, c, &tokyo, 9, error)) << error;
    PreferenceMap m;
    ASSERT_EQ(loadPreferenceFile(path, m, error), PreferenceLoad::Loaded) << error;
    EXPECT_EQ(std::get<int32_t>(m.at("weather_condition_visuals_int")), 61);
    EXPECT_EQ(std::get<std::string>(m.at("general_frames_per_second")), "12");
    EXPECT_EQ(std::get<int32_t>(m.at("time_gmtoffset_int")), 9);
    // The longitude is a double in ChosenPlace but a float in the store, so it is compared as a
    // float.
    EXPECT_FLOAT_EQ(std::get<float>(m.at("weather_position_longitude_float")), 139.69f);

    // A store the wallpaper refuses is not overwritten: the user's file is the user's to fix.
    writeText(path, "<map><int name=");
    const std::string broken = readText(path);
    EXPECT_FALSE(writeStore(path, c, nullptr, 0, error));
    EXPECT_NE(error.find("not changed"), std::string::npos) << error;
    EXPECT_EQ(readText(path), broken);
    // Nor is a choice it would refuse written at all.
    c.framesPerSecond = 500;
    // The store on disk is still the broken one, yet the error is about the frame rate: the
    // choices are checked before the file is looked at.
    EXPECT_FALSE(writeStore(path, c, nullptr, 0, error));
    EXPECT_EQ(error, "The frame rate must be from 1 to 120 frames a second");
}

// previewScript returns an empty string and fills script, or returns the reason it made none. The
// zone decides the clock: noon UTC plus Tokyo's 9 hours gives 21:00, and the same 9 is written as
// the offset preference.
TEST(SettingsPreview, ScriptShowsThePlaceNowOnItsOwnClock) {
    // 2027-01-05 12:00 UTC.
    const int64_t now = 1'799'150'400'000;
    PreviewRequest r;
    r.hasPlace = true;
    r.place = {{35.69, 139.69}, "Tokyo, Japan", "Asia/Tokyo"};
    r.choices.snow = true;
    r.nowUtcMs = now;
    r.snapshotPath = "/tmp/x/1.png";
    std::string script;
    ASSERT_EQ(previewScript(r, script), "");
    // The line ends are part of each search, so a longer value that merely begins the same way
    // does not match.
    for (const char* line : {"pref weather_position_latitude_float float 35.69\n",
                             "pref time_gmtoffset_int int 9\n", "pref terrain_show_snow_boolean bool true\n",
                             "zone Asia/Tokyo\n", "clock 2027-01-05T21:00:00\n", "snapshot /tmp/x/1.png\n"})
        EXPECT_NE(script.find(line), std::string::npos) << line << "in\n" << script;
    // Typed coordinates have no zone: the clock stands at the longitude's whole-hour offset.
    r.place = {{40.0, -74.0}, "", ""};
    // -74 degrees at 15 degrees an hour is -4.93, which rounds to -5, so noon UTC becomes 07:00.
    // Cutting off the fraction would give -4 and 08:00.
    ASSERT_EQ(previewScript(r, script), "");
    EXPECT_EQ(script.find("zone "), std::string::npos);
    EXPECT_NE(script.find("clock 2027-01-05T07:00:00\n"), std::string::npos) << script;
    EXPECT_NE(script.find("pref time_gmtoffset_int int -5\n"), std::string::npos) << script;
    // What the wallpaper or the still would refuse makes no script.
    r.snapshotPath = "/tmp/x/1.jpg";
    EXPECT_NE(previewScript(r, script), "");
    // The good name is put back so that the next refusal can only come from the frame rate.
    r.snapshotPath = "/tmp/x/1.png";
    r.choices.framesPerSecond = 0;
    EXPECT_NE(previewScript(r, script), "");

    TempDir dir;
    // There is no none.xml, so the command leaves out --prefs and does not name a missing file.
    // Once p.xml exists, even as an empty map, the option appears ahead of the script, which stays
    // the last argument.
    EXPECT_EQ(previewCommand("nimbrel", dir.file("none.xml"), "s.txt", 216, 384),
              (std::vector<std::string>{"nimbrel", "render", "--size", "216x384", "s.txt"}));
    writeText(dir.file("p.xml"), writePreferenceXml({}));
    EXPECT_EQ(previewCommand("nimbrel", dir.file("p.xml"), "s.txt", 216, 384),
              (std::vector<std::string>{"nimbrel", "render", "--size", "216x384", "--prefs",
                                        dir.file("p.xml"), "s.txt"}));
}

} // namespace
} // namespace nimbrel::settingsui
