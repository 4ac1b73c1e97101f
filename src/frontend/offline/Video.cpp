/*
 * Renders a span of sky time as a film by feeding raw frames to an ffmpeg child process.
 * renderVideo runs the weather script, starts the Encoder and then, for each frame, sets a
 * ManualClock, steps the FrameLoop until a frame is presented and writes the surface's pixels to
 * the pipe. Bad options and a failing script are refused before the encoder starts, when there is
 * no partial file to remove; later failures end ffmpeg before its output is deleted.
 */
#include "frontend/offline/Video.h"

#include "frontend/loop/FrameLoop.h"
#include "frontend/loop/SceneDrawer.h"
#include "frontend/loop/StopSignals.h"
#include "frontend/offline/Progress.h"
#include "frontend/offline/SceneSetup.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TimeZone.h"
#include "render/GlContext.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nimbrel::frontend {

namespace {

bool endsWith(const std::string& s, std::string_view tail) {
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// SIGPIPE would end the process when ffmpeg quits early; a failed write says so instead.
class IgnorePipeSignal {
public:
    // The setting is for the whole process, so the old one is kept and the destructor puts it
    // back. While it holds, writing to a closed pipe fails with EPIPE.
    IgnorePipeSignal() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &_old);
    }
    ~IgnorePipeSignal() { sigaction(SIGPIPE, &_old, nullptr); }
    IgnorePipeSignal(const IgnorePipeSignal&) = delete;
    IgnorePipeSignal& operator=(const IgnorePipeSignal&) = delete;

private:
    struct sigaction _old {};
};

// The ffmpeg program reading raw frames on its standard input. It runs in a process group of
// its own, so a Ctrl-C at the terminal reaches us alone and we end it in order, and with the
// signals we block for our own loop open again.
class Encoder {
public:
    ~Encoder() { stop(); }

    /// "" or why it could not start.
    std::string start(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // pipe2 marks both ends close-on-exec; the copy made on standard input loses the mark. So
        // ffmpeg gets the read end alone: holding the write end too, it would wait for an end of
        // input that cannot come.
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        // An ignored signal stays ignored across exec, so SIGPIPE, which renderVideo ignores by
        // now, is put back to its default for the child.
        for (int s : {SIGINT, SIGTERM, SIGPIPE})
            sigaddset(&defaults, s);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr,
                                 POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawnp(&_pid, argv[0], &actions, &attr, argv.data(), environ);
        // The parent's read end is closed here as well: if it stayed open, writes after ffmpeg
        // quit would fill the pipe and hang instead of failing.
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(fds[0]);
        // posix_spawnp returns the error number instead of setting errno. After a failure _pid may
        // hold anything, and -1 keeps stop() from signalling it.
        if (rc != 0) {
            ::close(fds[1]);
            _pid = -1;
            if (rc == ENOENT)
                return "the video encoder \"" + args[0] +
                       "\" was not found: install ffmpeg (Debian: apt install ffmpeg) to make videos";
            return "cannot start " + args[0] + ": " + std::strerror(rc);
        }
        _fd = fds[1];
        return "";
    }

    /// False when ffmpeg no longer reads (it quit).
    bool write(const uint8_t* data, size_t size) {
        while (size > 0) {
            // A pipe may take part of a frame: after 65536 of 2073600 bytes the loop goes on with
            // the other 2008064. An interrupted call took nothing and is repeated.
            const ssize_t n = ::write(_fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    /// Ends the input and waits; "" when ffmpeg finished the file, else why not.
    std::string finish() {
        // Closing comes first: ffmpeg completes the file at the end of its input, so waiting with
        // the pipe open would hang both.
        closeInput();
        const int status = wait();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
        if (WIFEXITED(status)) return "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status));
        return "ffmpeg ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }

    /// Ends ffmpeg at once (a stop or a failure on our side).
    void stop() {
        closeInput();
        // The test matters: kill with -1 would signal every process we are allowed to signal.
        if (_pid > 0) ::kill(_pid, SIGTERM);
        wait();
    }

private:
    void closeInput() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }
    int wait() {
        int status = 0;
        if (_pid <= 0) return status;
        while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Once the child is reaped its id can pass to another process, so it is forgotten.
        _pid = -1;
        return status;
    }

    pid_t _pid = -1;
    int _fd = -1;
};

std::string checkOptions(const VideoOptions& o) {
    if (!endsWith(o.output, ".mp4") && !endsWith(o.output, ".webm"))
        return "the video needs a file name ending in .mp4 (H.264) or .webm (VP9): \"" + o.output + "\"";
    // The film is stored as 4:2:0, with colour at half the width and height; a width of 541 has no
    // whole half.
    if (o.width % 2 != 0 || o.height % 2 != 0 || o.width < 16 || o.height < 16)
        return "a video's width and height must be even and at least 16, not " + std::to_string(o.width) +
               "x" + std::to_string(o.height);
    if (o.fps < 1 || o.fps > 240) return "--fps: frames a second from 1 to 240, not " + std::to_string(o.fps);
    // NaN makes both comparisons false, so isfinite is what refuses it.
    if (!std::isfinite(o.stepMinutes) || o.stepMinutes <= 0.0 || o.stepMinutes > 525600.0)
        return "--step: sky minutes a frame, more than 0 and at most a year";
    const auto parent = std::filesystem::path(o.output).parent_path();
    std::error_code ec;
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
        return "no folder \"" + parent.string() + "\" for " + o.output;
    return "";
}

} // namespace

int64_t videoFrameCount(int64_t fromUtcMs, int64_t toUtcMs, double stepMinutes) {
    if (toUtcMs < fromUtcMs || stepMinutes <= 0.0) return 0;
    const double step = stepMinutes * 60000.0;
    // The steps that fit, rounded down, plus the frame at the start: 90 s at 1 minute gives 1.5,
    // so 2 frames, at 0 and 60 s. The small addition lets a quotient such as 2.9999999999 count as
    // 3. An empty span gives one frame.
    return static_cast<int64_t>(std::floor(static_cast<double>(toUtcMs - fromUtcMs) / step + 1e-9)) + 1;
}

std::vector<std::string> ffmpegArguments(const VideoOptions& o) {
    // Order matters: what stands before -i describes the input, what follows it the output. Raw
    // frames carry no header, so format, size and rate must be told and must match what the
    // surface delivers.
    std::vector<std::string> a{o.ffmpeg,
                               "-hide_banner",
                               "-loglevel",
                               "error",
                               "-y",
                               "-f",
                               "rawvideo",
                               "-pix_fmt",
                               "rgba",
                               "-video_size",
                               std::to_string(o.width) + "x" + std::to_string(o.height),
                               "-framerate",
                               std::to_string(o.fps),
                               "-i",
                               "pipe:0"};
    // For VP9 a bit rate of 0 lets -crf alone set the quality.
    if (endsWith(o.output, ".webm"))
        a.insert(a.end(), {"-c:v", "libvpx-vp9", "-crf", "32", "-b:v", "0", "-deadline", "realtime",
                           "-cpu-used", "8", "-row-mt", "1"});
    else
        a.insert(a.end(),
                 {"-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-movflags", "+faststart"});
    // 4:2:0 is what players and browsers take.
    a.insert(a.end(), {"-pix_fmt", "yuv420p", o.output});
    return a;
}

int renderVideo(const VideoOptions& o, std::ostream& out, std::ostream& err) {
    // Before the GL driver starts its threads, so that only this thread hears a stop.
    StopSignals stopSignals;
    if (std::string problem = checkOptions(o); !problem.empty()) {
        err << problem << "\n";
        return 2;
    }
    std::string error;
    auto zone = TimeZone::resolve(o.timeZone, error);
    // A zone the user named must resolve; otherwise the error is a warning and the zone returned
    // with it is used below.
    if (!error.empty()) {
        if (!o.timeZone.empty()) {
            err << error << "\n";
            return 2;
        }
        err << "warning: " << error << "\n";
    }
    // Both ends become UTC, so the frames count real time: a day of 23 hours at a minute a frame
    // gives 1381.
    const int64_t fromMs = zone->toUtc(o.from), toMs = zone->toUtc(o.to);
    const int64_t frames = videoFrameCount(fromMs, toMs, o.stepMinutes);
    if (frames < 1) {
        err << "the span ends before it starts: " << o.from.iso() << " to " << o.to.iso() << "\n";
        return 2;
    }
    auto context = render::HeadlessContext::create(error);
    if (!context) {
        err << "cannot render: " << error << "\n";
        return 1;
    }

    std::ostringstream quiet;
    SimRunner runner(quiet, err);
    runner.addSetup([&o](SimRunner& r, const SimOptions&) {
        setDeviceScreen(r.engine(), o.width, o.height);
        return o.hasPlace ? runSetupLines(r, placeLines(o.latitude, o.longitude)) : std::string();
    });
    if (const int status = runner.run(o.sim, o.script); status != 0) return status;
    Engine& engine = runner.engine();
    engine.setDeviceZone(zone);

    IgnorePipeSignal ignorePipe;
    Encoder encoder;
    if (std::string e = encoder.start(ffmpegArguments(o)); !e.empty()) {
        err << "cannot make the video: " << e << "\n";
        return 1;
    }
    auto fail = [&](const std::string& why, int status) {
        // ffmpeg is ended and waited for first, or it could still write the file after the
        // removal.
        encoder.stop();
        std::error_code ec;
        const bool removed = std::filesystem::remove(o.output, ec);
        err << why << (removed ? "; removed the partial " + o.output : "") << "\n";
        return status;
    };

    ManualClock clock(zone, fromMs);
    SceneDrawer drawer(SceneDrawer::Size::Surface);
    HeadlessSurface surface(drawer, o.width, o.height);
    FrameLoopDesc desc;
    desc.frameRate = o.fps;
    Progress progress(err, frames, {.what = "frames", .terminal = o.progressOnTerminal});
    {
        FrameLoop loop(engine, surface, clock, &drawer, desc);
        runner.ensureScene();
        const double frameSeconds = 1.0 / o.fps;
        const auto stepMs = o.stepMinutes * 60000.0;
        for (int64_t i = 0; i < frames; ++i) {
            if (stopSignals.raised()) {
                progress.finish();
                return fail("stopped", 130);
            }
            if (i > 0) clock.advance(frameSeconds);
            // Each instant is computed from the start, so rounding does not add up: with steps of
            // 100.4 ms, i = 5 stands at 502 ms, where adding a rounded 100 each time would give
            // 500.
            clock.set(fromMs + static_cast<int64_t>(std::llround(static_cast<double>(i) * stepMs)));
            // What step() returns is added to the clock while no frame has appeared, for three
            // steps at most, so a loop that does not draw cannot hold the film up forever.
            const int64_t before = loop.presented();
            // The loop paces to the film's rate, so one step of a frame's length runs one frame;
            // a rounding shortfall of the steady time is made up before it counts as missing.
            for (int tries = 0; loop.presented() == before && tries < 3; ++tries)
                if (const double wait = loop.step(); loop.presented() == before) clock.advance(wait);
            if (loop.presented() == before) {
                progress.finish();
                return fail("cannot make the video: frame " + std::to_string(i + 1) + " was not drawn", 1);
            }
            const std::vector<uint8_t>& pixels = surface.pixels();
            // ffmpeg cuts the stream by size alone, so each write must be one whole frame, 540 x
            // 960 x 4 = 2073600 bytes at the default size. It blocks while the pipe is full, which
            // holds the drawing to the encoder's pace.
            if (!encoder.write(pixels.data(), pixels.size())) {
                progress.finish();
                return fail("cannot make the video: " + encoder.finish(), 1);
            }
            progress.update(i + 1);
        }
    }
    progress.finish();
    // Having written every frame does not make the file whole; ffmpeg's exit status decides.
    if (std::string e = encoder.finish(); !e.empty()) return fail("cannot make the video: " + e, 1);
    out << o.output << "\n";
    err << "wrote " << o.output << " (" << frames << " frames, " << o.width << "x" << o.height << " at "
        << o.fps << " a second)\n";
    return 0;
}

} // namespace nimbrel::frontend
