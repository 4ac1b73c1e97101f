// `nimbrel render --video` as a user runs it: the film ffmpeg makes of it, its progress, and
// what is left when ffmpeg is missing or the user presses Ctrl-C.
#include "support/RunBinary.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using nimbrel::test::BinaryRun;
using nimbrel::test::fileExists;
using nimbrel::test::runBinary;
using nimbrel::test::TempDir;

// A few frames at noon, UTC, small: quick to make and to decode.
const std::string SHORT_VIDEO =
    "--size 64x96 --from 2026-06-21T12:00 --to 2026-06-21T12:03 --step 1 --fps 10 --timezone UTC";

std::string shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Raw RGBA of a picture or a film's first frame, decoded by ffmpeg.
std::string rgbaOf(const std::string& file) {
    return shell("ffmpeg -v error -i '" + file + "' -frames:v 1 -f rawvideo -pix_fmt rgba -");
}

double meanDifference(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3) {
            sum += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
            ++n;
        }
    return sum / static_cast<double>(n);
}

class VideoCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (!nimbrel::test::haveProgram("ffmpeg") || !nimbrel::test::haveProgram("ffprobe"))
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed (scripts/setup.sh installs them)";
    }
    TempDir dir;
};

TEST_F(VideoCommand, FilmHasItsFramesSizeAndCodecAndStartsAtTheStillOfItsInstant) {
    struct Case {
        const char* file;
        const char* codec;
    };
    for (const Case c : {Case{"noon.mp4", "h264"}, Case{"noon.webm", "vp9"}}) {
        const BinaryRun r =
            runBinary("render --video " + std::string(c.file) + " " + SHORT_VIDEO, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("4/4 frames"), std::string::npos) << "plain progress lines off a terminal\n"
                                                               << r.err;
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no bar redrawn in place in a log";
        const std::string probe = shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                        "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
                                        dir.file(c.file) + "'");
        EXPECT_EQ(probe, std::string(c.codec) + ",64,96,4\n") << c.file;
    }
    // The still of the first frame's instant, in the same zone, drawn before any time passed.
    nimbrel::test::writeText(dir.file("noon.sim"),
                             "zone UTC\nclock 2026-06-21T12:00:00\nframe 0\nsnapshot noon.png\n"
                             "clock 2026-06-21T18:00:00\nframe 0\nsnapshot evening.png\n");
    ASSERT_EQ(runBinary("render --size 64x96 noon.sim", dir.path()).status, 0);
    const std::string first = rgbaOf(dir.file("noon.mp4"));
    EXPECT_LT(meanDifference(first, rgbaOf(dir.file("noon.png"))), 8.0) << "the encoder's loss alone";
    EXPECT_GT(meanDifference(first, rgbaOf(dir.file("evening.png"))), 30.0) << "another instant differs";
}

TEST_F(VideoCommand, ProgressIsABarOnATerminal) {
    const BinaryRun r = nimbrel::test::runBinaryOnTerminal("render --video t.mp4 " + SHORT_VIDEO, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\r["), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("] 4/4 frames"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" taken"), std::string::npos) << r.out;
}

TEST_F(VideoCommand, MissingFfmpegIsSaidAndLeavesNoFile) {
    const BinaryRun r = runBinary("render --video x.mp4 " + SHORT_VIDEO, dir.path(), "PATH=/nonexistent");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"ffmpeg\" was not found: install ffmpeg"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(dir.file("x.mp4")));
}

// Ctrl-C in the middle of a long film: the run ends, the partial file goes.
TEST_F(VideoCommand, InterruptRemovesThePartialFile) {
    const char* bin = std::getenv("NIMBREL_BINARY");
    ASSERT_NE(bin, nullptr);
    const std::string out = dir.file("long.mp4"), errFile = dir.file("err.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> args{bin,      "render",     "--video", out,   "--size",     "64x96",
                                  "--date", "2026-06-21", "--step",  "0.5", "--timezone", "UTC"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, bin, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Wait until the first frames are in the file, then interrupt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (nimbrel::test::readText(errFile).find("frames") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGINT);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by a signal instead of stopping in order";
    EXPECT_EQ(WEXITSTATUS(raw), 130);
    const std::string err = nimbrel::test::readText(errFile);
    EXPECT_NE(err.find("stopped; removed the partial"), std::string::npos) << err;
    EXPECT_FALSE(fileExists(out));
}

} // namespace
