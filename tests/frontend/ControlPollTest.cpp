// The main loop's side of the control socket in process: a request sent over the real socket
// is answered by poll(), and a poll with nothing asked allocates nothing (this program counts
// every operator new while it looks).
#include "frontend/loop/Control.h"
#include "frontend/loop/FrameLoop.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Engine.h"
#include "support/CountingNew.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace nimbrel::frontend {

namespace {

class StillSurface final : public Surface {
public:
    int width() const override { return 640; }
    int height() const override { return 480; }
    bool visible() const override { return true; }
    bool closeRequested() const override { return false; }
    void pollEvents(SurfaceEvents&) override {}
    void waitEvents(double) override {}
    void present() override {}
};

class OneOutput final : public ControlView {
public:
    size_t outputCount() const override { return 1; }
    std::string outputName(size_t) const override { return "L"; }
    int outputWidth(size_t) const override { return 640; }
    int outputHeight(size_t) const override { return 480; }
    int64_t outputPresented(size_t) const override { return presented; }
    bool outputCovered(size_t) const override { return false; }
    float renderScale() const override { return 1.0f; }
    bool capture(size_t, std::vector<uint8_t>&, int&, int&, std::string& error) override {
        error = "none here";
        return false;
    }
    int64_t presented = 0;
};

} // namespace

TEST(ControlPanel, AnswersBetweenFramesAndAnIdlePollAllocatesNothing) {
    test::TempDir dir;
    const std::string path = dir.file("nimbrel/control.sock");
    std::string error, otherMode;
    pid_t otherPid = 0;
    auto server = ControlServer::open(path, "desktop", error, otherPid, otherMode);
    ASSERT_TRUE(server) << error;
    Engine engine;
    ManualClock clock(nullptr);
    StillSurface surface;
    FrameLoop loop(engine, surface, clock, nullptr);
    OneOutput view;
    ControlPanel panel(*server, engine, clock, loop, view, {}, "desktop", std::cerr);

    // Nothing asked, through several of the once-a-second samples of the frame counts.
    for (int i = 0; i < 30; ++i) {
        clock.advance(0.1);
        panel.poll();
    }
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 50; ++i) {
        clock.advance(0.1);
        view.presented += 3;
        panel.poll();
    }
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);

    // A request over the socket waits for the main loop, which answers it in its next poll.
    bool refused = false;
    const int fd = connectControl(path, refused, error);
    ASSERT_GE(fd, 0) << error;
    std::string reply, picture;
    std::thread client([&] { exchange(fd, R"({"cmd":"pause"})", reply, picture, 10.0, error); });
    for (int i = 0; i < 400 && !loop.held(); ++i) {
        panel.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    client.join();
    ::close(fd);
    EXPECT_TRUE(loop.held());
    EXPECT_EQ(reply, R"({"ok":true,"paused":true})") << error;
}

} // namespace nimbrel::frontend
