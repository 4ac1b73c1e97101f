// `nimbrel render` as a user runs it: the binary, a script, the files it leaves.
#include "weather/FixtureServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

struct CommandRun {
    int status = -1;
    std::string output; ///< standard output and error together
};

class RenderCommand : public ::testing::Test {
protected:
    void SetUp() override {
        _dir = fs::temp_directory_path() /
               ("nimbrel-render-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(_dir);
        fs::create_directories(_dir);
    }
    void TearDown() override { fs::remove_all(_dir); }

    /// `env` goes ahead of the binary ("TZ=UTC").
    CommandRun run(const std::string& args, const std::string& script = "", const std::string& env = "") {
        const char* binary = std::getenv("NIMBREL_BINARY");
        EXPECT_NE(binary, nullptr);
        std::string cmd = "cd '" + _dir.string() + "' && " + env + " '" +
                          std::string(binary ? binary : "nimbrel") + "' " + args;
        if (!script.empty()) {
            std::ofstream(_dir / "script.sim") << script;
            cmd += " script.sim";
        }
        cmd += " 2>&1";
        CommandRun r;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            r.output.append(buf, n);
        const int raw = pclose(p);
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return r;
    }
    fs::path file(const std::string& name) const { return _dir / name; }

    // Width and height from a PNG's header; 0 x 0 when the file is no PNG.
    static std::pair<int, int> pngSize(const fs::path& path) {
        std::ifstream f(path, std::ios::binary);
        std::string head(24, '\0');
        f.read(head.data(), 24);
        if (!f || head.compare(1, 3, "PNG") != 0) return {0, 0};
        auto be = [&](size_t at) {
            return (static_cast<unsigned char>(head[at]) << 24) |
                   (static_cast<unsigned char>(head[at + 1]) << 16) |
                   (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]);
        };
        return {be(16), be(20)};
    }

    fs::path _dir;
};

TEST_F(RenderCommand, DefaultStartWritesOneStillOfTheGivenSize) {
    const CommandRun r = run("render --size 24x40");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(pngSize(file("out/nimbrel.png")), std::make_pair(24, 40));
    EXPECT_NE(r.output.find("wrote out/nimbrel.png"), std::string::npos) << r.output;
}

TEST_F(RenderCommand, ScriptSnapshotsWriteTheirFilesAndSimOutputStays) {
    const CommandRun r =
        run("render --size 20x30",
            "frame\nsnapshot a.png\nclock 2026-01-01T00:00:00\nframe\ndump frame\nsnapshot b.PNG\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(pngSize(file("a.png")), std::make_pair(20, 30));
    EXPECT_EQ(pngSize(file("b.PNG")), std::make_pair(20, 30));
    EXPECT_NE(r.output.find("{\"frame\":2}"), std::string::npos) << r.output;
}

// A bad snapshot line or argument is found before anything runs: no file. A line that fails
// while the script runs stops it, and the stills taken before it stay written.
TEST_F(RenderCommand, BadLinesAndArgumentsLeaveNoFile) {
    struct Case {
        const char* args;
        const char* script;
        const char* message;
        bool keepsEarlier = false;
    };
    const Case cases[] = {
        {"render --size 20x30", "frame\nsnapshot early.png\nfrobnicate\n",
         "line 3: unknown command \"frobnicate\"", true},
        {"render --size 20x30", "snapshot early.png\nsnapshot picture.jpg\n",
         "line 2: snapshot needs a file name ending in .png"},
        {"render --size 20x30", "snapshot early.png\nsnapshot\n",
         "line 2: wrong number of words for snapshot"},
        {"render --size 20x30", "snapshot early.png\nsnapshot missing/x.png\n", "no folder \"missing\""},
        {"render --size 20x", "", "not a size: \"20x\""},
        {"render --size 0x30", "", "not a size"},
        {"render --size 9000x30", "", "not a size"},
        {"render --size 20x30 --scene nowhere.toml", "", "cannot read scene file nowhere.toml"},
    };
    for (const Case& c : cases) {
        const CommandRun r = run(c.args, c.script);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.message << "\n" << r.output;
        EXPECT_EQ(fs::exists(file("early.png")), c.keepsEarlier) << c.message;
        EXPECT_FALSE(fs::exists(file("out"))) << c.message;
        fs::remove(file("early.png"));
    }
}

} // namespace

namespace {

// A sheet of one hour's small cells is quick; its message names the zone its hours are read in.
TEST_F(RenderCommand, ASheetOfANamedPlaceIsDrawnOnThatPlacesClock) {
    nimbrel::test::FixtureServer server;
    server.reply("/paris", {200, nimbrel::test::fixture("geocoding-paris.json")});
    server.reply("/springfield", {200, nimbrel::test::fixture("geocoding-springfield.json")});
    const std::string sheet = "render --sheet s.png --size 8x8 --geocoding-url ";
    struct Case {
        std::string env;
        std::string args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"TZ=UTC", sheet + server.url("/paris") + " --place Paris", 0,
         "place: Paris, Île-de-France, France (48.8534,2.3488, Europe/Paris)\n"},
        {"TZ=UTC", sheet + server.url("/paris") + " --place Paris", 0,
         "hours 0 3 6 9 12 15 18 21 in Europe/Paris)"},
        {"TZ=UTC", sheet + server.url("/paris") + " --place 'Paris, Texas' --timezone Asia/Tokyo", 0,
         " in Asia/Tokyo)"},
        {"TZ=America/Denver", sheet + server.url("/paris") + " --place 40,-105", 0, " in America/Denver)"},
        {"TZ=UTC", sheet + server.url("/paris") + " --place Paris --timezone Mars/Olympus", 2,
         "Mars/Olympus"},
        {"TZ=UTC", sheet + server.url("/springfield") + " --place Springfield", 2,
         "\"Springfield\" could be 10 places"},
        {"TZ=UTC", sheet + "http://127.0.0.1:1/search --place Paris", 4, "place search: cannot reach"},
        {"TZ=UTC",
         "render --video v.mp4 --date 2026-06-21 --geocoding-url " + server.url("/springfield") +
             " --place Springfield",
         2, "could be 10 places"},
    };
    for (const Case& c : cases) {
        fs::remove(file("s.png"));
        const CommandRun r = run(c.args, "", c.env);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
        EXPECT_EQ(fs::exists(file("s.png")), c.status == 0) << c.args;
    }
}

} // namespace
