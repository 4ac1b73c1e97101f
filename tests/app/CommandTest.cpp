// Runs the installed-style binary, as users and scripts do.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

struct Result {
    int status;
    std::string out;
};

/// `before` goes ahead of the binary (a `timeout`).
Result run(const std::string& args, const std::string& input, const std::string& before = "") {
    const char* bin = std::getenv("NIMBREL_BINARY");
    if (!bin) return {-1, ""};
    char path[] = "/tmp/nimbrel-cmdXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {-1, ""};
    FILE* f = fdopen(fd, "w");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    const std::string cmd = before + bin + " " + args + " < " + path + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = pclose(p);
    std::remove(path);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

} // namespace

TEST(Command, SimReadsItsScriptFromStandardInput) {
    const Result r = run("sim --seed 3 -", "frame 0.05 2\ndump frame time\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\"frame\":2,\"time\":0.10000000149011612}\n");
}

// libcurl and the libraries it brings slow every library loaded after them (the GL driver's
// above all), so only a transfer loads it; the weather command tests cover the transfers.
TEST(Command, OnlyAFetchLoadsLibcurl) {
    setenv("LD_DEBUG", "files", 1);
    const Result r = run("sim -", "frame\ndump frame\n");
    unsetenv("LD_DEBUG");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("libstdc++"), std::string::npos) << "the loader reported nothing";
    EXPECT_EQ(r.out.find("libcurl"), std::string::npos) << r.out;
}

// The sim's script errors keep their own form, which scripts read; everything else is said
// under the command's name.
TEST(Command, ABadScriptLineExitsWithStatusTwo) {
    const Result r = run("sim", "frame\nwhat\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "line 2: unknown command \"what\"\n");
}

TEST(Command, AMissingSceneFileIsReported) {
    const Result r = run("sim --scene /nonexistent/scene.toml", "frame\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out,
              "nimbrel sim: cannot read scene file /nonexistent/scene.toml: No such file or directory\n");
}

TEST(Command, ASceneThatIsNoFileOrNestedTooDeepIsRefused) {
    char folder[] = "/tmp/nimbrel-sceneXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    ASSERT_EQ(mkfifo((dir + "/fifo.toml").c_str(), 0600), 0);
    std::string deep = "[";
    for (int i = 0; i < 50'000; ++i)
        deep += "a.";
    deep += "a]\n";
    if (FILE* f = std::fopen((dir + "/deep.toml").c_str(), "w")) {
        std::fputs(deep.c_str(), f);
        std::fclose(f);
    }
    struct Case {
        std::string scene;
        std::string says;
    };
    const Case cases[] = {
        {dir + "/fifo.toml",
         "nimbrel sim: cannot read scene file " + dir + "/fifo.toml is not a regular file (a FIFO)\n"},
        {dir, "nimbrel sim: cannot read scene file " + dir + " is not a regular file (a folder)\n"},
        {dir + "/deep.toml", dir + "/deep.toml:1: nested deeper than 128 levels"},
    };
    for (const Case& c : cases) {
        // `timeout` ends a reader that blocks on the FIFO.
        const Result r = run("sim --scene '" + c.scene + "'", "frame\n", "timeout 20 ");
        EXPECT_EQ(r.status, 2) << c.scene << ": " << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    std::filesystem::remove_all(dir);
}

TEST(Command, SkyPrintsTheDayHourByHour) {
    // Florida on the evening of 2098 June 30 (UTC-5): at 19:00 the reference ephemeris has the
    // sun 4.6619 degrees up at azimuth 293.9451.
    const Result r = run("sky --lat 29 --lon -81 --date 2098-06-30 --utc-offset -5 --json", "");
    ASSERT_EQ(r.status, 0) << r.out;
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["hours"].size(), 24u);
    const auto& evening = j["hours"][19];
    EXPECT_EQ(evening["time"], "2098-06-30T19:00");
    EXPECT_NEAR(evening["sunAltitude"].get<double>(), 4.6619, 0.01);
    EXPECT_NEAR(evening["sunAzimuth"].get<double>(), 293.9451, 0.01);
    for (const auto& h : j["hours"]) {
        EXPECT_GE(h["moonIlluminatedFraction"].get<double>(), 0.0);
        EXPECT_LE(h["moonIlluminatedFraction"].get<double>(), 1.0);
    }

    const Result table = run("sky --lat 29 --lon -81 --date 2098-06-30 --utc-offset -5", "");
    ASSERT_EQ(table.status, 0);
    EXPECT_EQ(table.out.rfind("Sun and moon at 29.0000 N, 81.0000 W on 2098-06-30 (UTC-5)\n", 0), 0u);
    EXPECT_NE(table.out.find("\n19:00     4.66  293.9"), std::string::npos) << table.out;
}

TEST(Command, SkyRefusesAnImpossiblePlaceOrDay) {
    EXPECT_EQ(run("sky --lat 91 --lon 0 --date 2026-06-21", "").status, 2);
    EXPECT_EQ(run("sky --lat 0 --lon 0 --date 2026-06-21 --utc-offset 15", "").status, 2);
    const Result r = run("sky --lat 0 --lon 0 --date 2026-02-30", "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "nimbrel sky: --date: expected a date YYYY-MM-DD, got \"2026-02-30\"\n");
}

TEST(Command, RunRefusesATimeZoneItDoesNotKnow) {
    const Result r = run("run --timezone Nowhere/Atlantis --prefs /nonexistent/prefs.xml", "");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("Nowhere/Atlantis"), std::string::npos) << r.out;
}

TEST(Command, RunRefusesAStartThatIsNoTime) {
    const Result r = run("run --at 2027-13-01T10:00 --timezone UTC --prefs /nonexistent/prefs.xml", "");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("--at: not a time: \"2027-13-01T10:00\""), std::string::npos) << r.out;
}
