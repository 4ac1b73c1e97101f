// The command line as a new user meets it: each mistake gets a message that names it, and the
// exit status says whether anything went wrong (2: the command line or script; 1: the machine).
#include "support/RunBinary.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nimbrel::test::BinaryRun;
using nimbrel::test::runBinary;
using nimbrel::test::TempDir;

TEST(CommandLine, EachSurpriseGetsAClearMessage) {
    struct Case {
        const char* args;
        int status;
        const char* message; ///< in standard error
        const char* env = "";
        const char* absent = nullptr; ///< a text the message must not have
    };
    const Case cases[] = {
        {"bogus", 2, "unknown command \"bogus\" (the commands: run, render, sim, sky, prefs", "",
         "A subcommand is required"},
        {"bogus --help", 2, "unknown command \"bogus\""},
        {"render --out x.jpg", 2, "--out needs a file name ending in .png: \"x.jpg\"", "", "line 2"},
        {"render --out /nonexistent/dir/x.png", 2,
         "no folder \"/nonexistent/dir\" for /nonexistent/dir/x.png"},
        {"sim --seed -1", 2, "--seed: the seed is a whole number from 0 to 18446744073709551615, not \"-1\""},
        {"render --seed 18446744073709551616", 2, "not \"18446744073709551616\""},
        {"render --sheet s.png --date 2026-13-45", 2, "--date: not a day: \"2026-13-45\"", "", "cell at 0 h"},
        {"run --prefs p.xml", 1, "`nimbrel render` draws stills, a contact sheet or a video without one",
         "DISPLAY= WAYLAND_DISPLAY="},
        {"render --video v.avi --date 2026-06-21", 2, "ending in .mp4 (H.264) or .webm (VP9)"},
        {"render --video v.mp4 --size 63x96 --date 2026-06-21", 2, "must be even"},
        {"render --video v.mp4", 2, "a video needs --date DAY, or --from and --to"},
        {"render --video v.mp4 --from 2026-06-21T10:00 --to 2026-06-21T09:00", 2, "ends before it starts"},
        {"render --video v.mp4 --date 2026-06-21 --from 2026-06-21T10:00", 2, "either --date or --from"},
        {"render --video v.mp4 --sheet s.png --date 2026-06-21", 2, "choose one of --sheet and --video"},
        {"prefs bogus", 2, "unknown command \"bogus\" (the prefs commands: list, get, set, unset", "",
         "not expected"},
        {"prefs --file p.xml bogus", 2,
         "unknown command \"bogus\" (the prefs commands: list, get, set, unset"},
        {"prefs", 2, "which command? (the prefs commands: list, get, set, unset", "", "is required"},
        {"prefs --file p.xml get", 2, "usage: nimbrel prefs get KEY"},
        {"sky --lat 0 --lon 0 --date 2026-02-30", 2, "--date: expected a date YYYY-MM-DD"},
        {"weather --source nowhere --place 1,2 --config none.toml", 2, "unknown source \"nowhere\""},
        {"render --scene nowhere.toml", 2, "cannot read scene file nowhere.toml"},
        {"render --bogus", 2, "--bogus"},
        {"saver", 2, "no window to draw into: give -window-id ID or -root",
         "DISPLAY= WAYLAND_DISPLAY= XSCREENSAVER_WINDOW="},
        {"saver -window-id 12ab", 2, "-window-id: not a window id: \"12ab\""},
        {"saver -root", 2, "XSCREENSAVER_WINDOW: not a window id: \"0x\"", "XSCREENSAVER_WINDOW=0x"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const BinaryRun r = runBinary(c.args, dir.path(), c.env);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        if (c.absent) {
            EXPECT_EQ(r.err.find(c.absent), std::string::npos) << c.args << "\n" << r.err;
        }
        // Every line, whichever part of the program says it, under the command's name.
        const std::string first = std::string(c.args).substr(0, std::string(c.args).find(' '));
        const std::string prefix = first == "bogus" ? "nimbrel: " : "nimbrel " + first + ": ";
        for (size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1) {
            EXPECT_EQ(r.err.compare(at, prefix.size(), prefix), 0) << c.args << "\n" << r.err;
            if (r.err.find('\n', at) == std::string::npos) break;
        }
    }
}

TEST(CommandLine, SimTakesTheFloatsAndroidWrites) {
    TempDir dir;
    nimbrel::test::writeText(dir.file("s.sim"), "pref weather_clouds_amount_float float Infinity\n"
                                                "pref weather_clouds_amount_float float -Infinity\n"
                                                "pref weather_clouds_amount_float float NaN\n");
    const BinaryRun ok = runBinary("sim s.sim", dir.path());
    EXPECT_EQ(ok.status, 0) << ok.err;
    nimbrel::test::writeText(dir.file("bad.sim"), "pref weather_clouds_amount_float float 1.5f\n");
    const BinaryRun bad = runBinary("sim bad.sim", dir.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("line 1: not a float: \"1.5f\""), std::string::npos) << bad.err;
}

TEST(CommandLine, StoringAKeyAsAnotherTypeWarns) {
    TempDir dir;
    const BinaryRun r =
        runBinary("prefs --file p.xml set --type float weather_temperature_int=2", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(
                  "warning: the wallpaper reads weather_temperature_int as int; stored as float it reads the "
                  "default instead"),
              std::string::npos)
        << r.err;
    const BinaryRun same =
        runBinary("prefs --file p.xml set --type int weather_temperature_int=2", dir.path());
    EXPECT_EQ(same.err, "");
}

// Help as a desktop user reads it: it ends with examples of the command, names files by the
// variables that place them (not by this machine's home), and speaks of no phone.
TEST(CommandLine, EveryCommandsHelpEndsWithExamples) {
    TempDir dir;
    const std::string env = "HOME='" + dir.path() + "' XDG_CONFIG_HOME= XDG_CACHE_HOME=";
    for (const char* cmd : {"", "run", "render", "sim", "sky", "prefs", "prefs list", "prefs get",
                            "prefs set", "prefs unset", "weather", "saver"}) {
        const BinaryRun r = runBinary(std::string(cmd) + " --help", dir.path(), env);
        EXPECT_EQ(r.status, 0) << cmd;
        const size_t examples = r.out.rfind("\nExample");
        ASSERT_NE(examples, std::string::npos) << cmd << "\n" << r.out;
        const std::string name = std::string(cmd).substr(std::string(cmd).rfind(' ') + 1);
        EXPECT_NE(r.out.find("nimbrel ", examples), std::string::npos) << cmd << "\n" << r.out;
        EXPECT_NE(r.out.find(" " + name, examples), std::string::npos) << cmd << "\n" << r.out;
        // Nothing but command lines after the heading.
        for (size_t at = r.out.find('\n', examples + 1) + 1; at < r.out.size(); at = r.out.find('\n', at) + 1)
            EXPECT_EQ(r.out.compare(at, 2, "  "), 0) << cmd << "\n" << r.out.substr(at);
        EXPECT_NE(r.out.find("Usage: nimbrel"), std::string::npos) << cmd << "\n" << r.out;
        for (const std::string& absent : {dir.path(), std::string("Android"), std::string("launcher")})
            EXPECT_EQ(r.out.find(absent), std::string::npos) << cmd << ": " << absent << "\n" << r.out;
    }
    for (const char* cmd : {"prefs", "weather", "run"}) {
        const BinaryRun r = runBinary(std::string(cmd) + " --help", dir.path(), env);
        EXPECT_NE(r.out.find("(default: $XDG_CONFIG_HOME/nimbrel/"), std::string::npos) << cmd << "\n"
                                                                                        << r.out;
    }
}

TEST(CommandLine, SaysItsVersion) {
    TempDir dir;
    for (const char* flag : {"--version", "-V"}) {
        const BinaryRun r = runBinary(flag, dir.path());
        EXPECT_EQ(r.status, 0) << flag << "\n" << r.err;
        EXPECT_EQ(r.out, "nimbrel 0.1.0\n") << flag;
    }
}

} // namespace
