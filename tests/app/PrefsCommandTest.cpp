// `nimbrel prefs` as the Android side's stand-in: what it writes, the reader reads back as is.
#include "platform/engine/Engine.h"
#include "platform/host/PreferenceFile.h"
#include "platform/host/PreferenceXml.h"
#include "platform/host/WallpaperHost.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace nimbrel;
using nimbrel::test::readText;

namespace {

class Prefs : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string path = dir.file("nimbrel_preferences.xml");
    std::string output;

    /// Runs `nimbrel prefs --file PATH ARGS`; the exit status, with stdout and stderr in `output`.
    int prefs(const std::string& args) {
        const char* bin = std::getenv("NIMBREL_BINARY");
        if (!bin) return -1;
        const std::string out = dir.file("out.txt");
        const std::string cmd =
            std::string(bin) + " prefs --file '" + path + "' " + args + " > '" + out + "' 2>&1";
        const int status = std::system(cmd.c_str());
        output = readText(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    PreferenceMap stored() {
        PreferenceMap m;
        std::string error;
        EXPECT_EQ(loadPreferenceFile(path, m, error), PreferenceLoad::Loaded) << error;
        return m;
    }
};

} // namespace

TEST_F(Prefs, WritesEachKeyWithTheTypeTheWallpaperReadsItWith) {
    ASSERT_EQ(
        prefs("set weather_condition_visuals_int=48 weather_clouds_amount_float=1.0E-5 "
              "time_sunrise_long=1477281600000 terrain_show_snow_boolean=true general_frames_per_second=30"),
        0)
        << output;
    const PreferenceMap want{
        {"general_frames_per_second", PreferenceValue(std::string("30"))},
        {"terrain_show_snow_boolean", PreferenceValue(true)},
        {"time_sunrise_long", PreferenceValue(int64_t{1477281600000})},
        {"weather_clouds_amount_float", PreferenceValue(1.0e-5f)},
        {"weather_condition_visuals_int", PreferenceValue(int32_t{48})},
    };
    EXPECT_EQ(stored(), want);
    // Byte for byte what the writer makes of what the reader read: nothing is lost either way.
    EXPECT_EQ(readText(path), writePreferenceXml(stored()));
    EXPECT_FALSE(test::fileExists(backupPathOf(path)));

    ASSERT_EQ(prefs("set --type string 'note=tab\there <&> \"q\"'"), 0) << output;
    EXPECT_EQ(std::get<std::string>(stored().at("note")), "tab\there <&> \"q\"");
    EXPECT_NE(readText(path).find("tab&#9;here &lt;&amp;&gt; &quot;q&quot;"), std::string::npos);

    ASSERT_EQ(prefs("get weather_condition_visuals_int"), 0);
    EXPECT_EQ(output, "48\n");
    ASSERT_EQ(prefs("unset note weather_condition_visuals_int"), 0) << output;
    EXPECT_EQ(prefs("get weather_condition_visuals_int"), 1);
    ASSERT_EQ(prefs("list"), 0);
    EXPECT_EQ(output, "general_frames_per_second string \"30\"\n"
                      "terrain_show_snow_boolean bool true\n"
                      "time_sunrise_long long 1477281600000\n"
                      "weather_clouds_amount_float float 1.0E-5\n");
}

TEST_F(Prefs, WrongValuesChangeNothing) {
    ASSERT_EQ(prefs("set weather_condition_visuals_int=48"), 0) << output;
    const std::string before = readText(path);
    const std::pair<const char*, const char*> cases[] = {
        {"set weather_condition_visuals_int=4.5", "is not a 32-bit integer"},
        {"set general_resolution_key=abc", "is not a whole number in the 32-bit range"},
        {"set terrain_show_snow_boolean=yes", "is not true or false"},
        {"set weather_clouds_amount_float=lots", "is not a number"},
        {"set my_own_key=1", "give its type with --type"},
        {"set --type double my_own_key=1", "unknown type"},
        {"set general_frames_per_second=30 weather_temperature_int=warm", "is not a 32-bit integer"},
        {"set =1", "expected KEY=VALUE"},
    };
    for (const auto& [args, message] : cases) {
        EXPECT_EQ(prefs(args), 2) << args;
        EXPECT_NE(output.find(message), std::string::npos) << args << ": " << output;
        EXPECT_EQ(readText(path), before) << args;
    }
}

TEST_F(Prefs, NeverWritesAFileItsOwnReaderRefuses) {
    ASSERT_EQ(prefs("set weather_condition_visuals_int=48"), 0) << output;
    const std::string before = readText(path);
    // Bytes from a shell in another encoding, in a value or a key: refused, nothing written.
    const std::pair<const char*, const char*> cases[] = {
        {"set --type string note=\"$(printf 'caf\\351')\"", "note: the value is not valid UTF-8"},
        {"set --type string \"$(printf 'caf\\351=1')\"", "the key is not valid UTF-8"},
        {"set --type string note=\"$(printf '\\355\\240\\200')\"", "note: the value is not valid UTF-8"},
    };
    for (const auto& [args, message] : cases) {
        EXPECT_EQ(prefs(args), 2) << args;
        EXPECT_NE(output.find(message), std::string::npos) << args << ": " << output;
        EXPECT_EQ(readText(path), before) << args;
        EXPECT_FALSE(test::fileExists(backupPathOf(path))) << args;
    }
    // Sets that together would pass the reader's size limit: the one that would is refused.
    const std::string big(120 * 1024, 'x');
    int accepted = 0;
    for (int i = 0; i < 9; ++i) {
        const std::string unchanged = readText(path);
        const int status = prefs("set --type string big" + std::to_string(i) + "=" + big);
        if (status == 0) {
            ++accepted;
            continue;
        }
        EXPECT_EQ(status, 2);
        EXPECT_NE(output.find("larger than the 1048576 bytes"), std::string::npos) << output;
        EXPECT_EQ(readText(path), unchanged);
    }
    EXPECT_EQ(accepted, 8);
    EXPECT_LE(readText(path).size(), PREFERENCE_FILE_LIMIT);
    EXPECT_EQ(stored().size(), 9u);
}

TEST_F(Prefs, RepairsAStoreRefusedForItsSizeOrItsBytes) {
    // Files an earlier writer left behind: too large, or with bytes that are not UTF-8.
    auto entry = [](const std::string& name, const std::string& text) {
        return "    <string name=\"" + name + "\">" + text + "</string>\n";
    };
    const std::string head = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n";
    const std::string big(200 * 1024, 'x');
    std::string oversized = head;
    for (int i = 0; i < 6; ++i)
        oversized += entry("big" + std::to_string(i), big);
    oversized += "    <int name=\"weather_condition_visuals_int\" value=\"48\" />\n</map>\n";
    const std::string latin1 = head + entry("note", "caf\xe9") +
                               "    <int name=\"weather_condition_visuals_int\" value=\"48\" />\n</map>\n";

    // The reader still refuses them: that is what the wallpaper sees.
    PreferenceMap m;
    std::string error;
    test::writeText(path, oversized);
    EXPECT_EQ(loadPreferenceFile(path, m, error), PreferenceLoad::Failed);

    // list and get show what is there, with a warning.
    ASSERT_EQ(prefs("get weather_condition_visuals_int"), 0) << output;
    EXPECT_NE(output.find("48\n"), std::string::npos) << output;
    EXPECT_NE(output.find("the wallpaper refuses this file"), std::string::npos) << output;
    // A set that does not shrink it enough is refused; unset and a smaller value repair it.
    EXPECT_EQ(prefs("set terrain_show_snow_boolean=true"), 2) << output;
    EXPECT_EQ(readText(path), oversized);
    ASSERT_EQ(prefs("unset big0 big1"), 0) << output;
    ASSERT_EQ(prefs("set --type string big2=small"), 0) << output;
    EXPECT_EQ(stored().size(), 5u);
    EXPECT_EQ(std::get<std::string>(stored().at("big2")), "small");

    test::writeText(path, latin1);
    ASSERT_EQ(prefs("list"), 0) << output;
    EXPECT_NE(output.find("weather_condition_visuals_int int 48"), std::string::npos) << output;
    EXPECT_NE(output.find("not valid UTF-8"), std::string::npos) << output;
    // Another key's change would write the bad bytes again: refused, naming the key.
    EXPECT_EQ(prefs("set weather_condition_visuals_int=800"), 2) << output;
    EXPECT_NE(output.find("note: the stored value is not valid UTF-8"), std::string::npos) << output;
    EXPECT_EQ(readText(path), latin1);
    ASSERT_EQ(prefs("set --type string note=café"), 0) << output;
    EXPECT_EQ(std::get<std::string>(stored().at("note")), "café");
    test::writeText(path, latin1);
    ASSERT_EQ(prefs("unset note"), 0) << output;
    EXPECT_EQ(stored(), (PreferenceMap{{"weather_condition_visuals_int", PreferenceValue(int32_t{48})}}));
    // A key that is not UTF-8 itself goes with an unset of the same bytes.
    test::writeText(path, head + entry("caf\xe9", "1") + "</map>\n");
    EXPECT_EQ(prefs("set weather_condition_visuals_int=800"), 2) << output;
    ASSERT_EQ(prefs("unset \"$(printf 'caf\\351')\""), 0) << output;
    EXPECT_TRUE(stored().empty());
}

TEST_F(Prefs, FinishesAnInterruptedWriteAndRefusesADamagedFile) {
    // A write that stopped before its last step: the .bak holds the valid copy.
    std::string error;
    ASSERT_TRUE(savePreferenceFile(path, {{"weather_temperature_int", PreferenceValue(int32_t{5})}}, error));
    test::writeText(backupPathOf(path), readText(path));
    test::writeText(path, "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n    <int na");
    ASSERT_EQ(prefs("set weather_condition_visuals_int=48"), 0) << output;
    EXPECT_FALSE(test::fileExists(backupPathOf(path)));
    EXPECT_EQ(stored().size(), 2u);

    test::writeText(path, "garbage");
    EXPECT_EQ(prefs("set weather_condition_visuals_int=800"), 2);
    EXPECT_NE(output.find("nothing changed"), std::string::npos) << output;
    EXPECT_EQ(readText(path), "garbage");
}

TEST_F(Prefs, ARunningWallpaperPicksUpEachChange) {
    Engine engine;
    WallpaperHost host;
    host.attach(engine);
    std::string error;
    ASSERT_TRUE(host.openFile(path, true, error)) << error; // no file yet: an empty store
    struct Heard {
        std::vector<std::string> keys;
        void on(const std::string& key) { keys.push_back(key); }
    } heard;
    host.preferenceChanged.subscribe<&Heard::on>(heard);
    ASSERT_EQ(prefs("set weather_condition_visuals_int=48 general_frames_per_second=30"), 0) << output;
    for (int i = 0; i < 500 && heard.keys.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engine.frame(0.01f);
    }
    EXPECT_EQ(heard.keys,
              (std::vector<std::string>{"general_frames_per_second", "weather_condition_visuals_int"}));
    EXPECT_EQ(host.getInt("weather_condition_visuals_int", 0), 48);
    ASSERT_EQ(prefs("unset general_frames_per_second"), 0) << output;
    for (int i = 0; i < 500 && heard.keys.size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engine.frame(0.01f);
    }
    EXPECT_EQ(heard.keys.back(), "general_frames_per_second");
    EXPECT_FALSE(host.contains("general_frames_per_second"));
}

TEST_F(Prefs, MakesTheFolderOnFirstUse) {
    path = dir.file("shared_prefs/nimbrel_preferences.xml");
    ASSERT_EQ(prefs("set weather_temperature_int=-4"), 0) << output;
    EXPECT_EQ(std::get<int32_t>(stored().at("weather_temperature_int")), -4);
    EXPECT_EQ(prefs("--type long set x=1"), 2); // --type belongs to set
}

TEST_F(Prefs, AStoreThatCannotBeWrittenExitsWithOneAndStaysWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const std::string small = dir.file("small");
    ASSERT_EQ(::mkdir(small.c_str(), 0700), 0);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    path = small + "/nimbrel_preferences.xml";
    ASSERT_EQ(prefs("set weather_temperature_int=-4"), 0) << output;
    const std::string before = readText(path);
    // A full disk: the filler takes every block left.
    {
        const int fd = ::open((small + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* says;
    };
    const Case cases[] = {
        {"a full disk", [] {}, "No space left on device"},
        {"a read-only folder",
         [&] { ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0); },
         "Read-only file system"},
    };
    for (const Case& c : cases) {
        c.arrange();
        EXPECT_EQ(prefs("set weather_temperature_int=7"), 1) << c.what << ": " << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        // The store as it was, under its own name, with no .bak left for the next writer.
        EXPECT_EQ(readText(path), before) << c.what;
        EXPECT_FALSE(test::fileExists(backupPathOf(path))) << c.what;
        EXPECT_EQ(prefs("get weather_temperature_int"), 0) << output;
        EXPECT_EQ(output, "-4\n");
    }
}

TEST_F(Prefs, WritesThroughALinkAndNamesALinkToNothing) {
    const std::string target = dir.file("dotfiles.xml");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(prefs("set weather_temperature_int=-4"), 2);
    EXPECT_EQ(output, "nimbrel prefs: " + path + " is a symbolic link to " + target +
                          ", which does not exist (nothing changed; fix or remove the file)\n");
    EXPECT_FALSE(test::fileExists(target));
    test::writeText(target, writePreferenceXml({{"weather_windspeed_float", PreferenceValue(2.5f)}}));
    ASSERT_EQ(prefs("set weather_temperature_int=-4"), 0) << output;
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    PreferenceMap m;
    std::string error;
    ASSERT_EQ(loadPreferenceFile(target, m, error), PreferenceLoad::Loaded) << error;
    EXPECT_EQ(std::get<int32_t>(m.at("weather_temperature_int")), -4);
    EXPECT_EQ(std::get<float>(m.at("weather_windspeed_float")), 2.5f);
}
