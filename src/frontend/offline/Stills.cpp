/*
 * Turns the `snapshot` lines of a sim script into PNG stills, drawn offscreen from the runner's
 * engine. renderStills starts the renderer's data and the GL context in the background, then runs
 * the script in a StillSession whose first snapshot joins that work. A snapshot draws, encodes and
 * gives the bytes to a sink, or keeps them in memory when the session has none. The context and
 * the flags the callbacks set live in renderStills, so they must outlast the session.
 */
#include "frontend/offline/Stills.h"

#include "frontend/loop/SceneDrawer.h"
#include "frontend/offline/HeapWarmer.h"
#include "frontend/offline/SceneSetup.h"
#include "render/GlContext.h"
#include "render/Image.h"
#include "render/SceneRenderer.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <future>
#include <ostream>

namespace nimbrel::frontend {

namespace {

// Ignores case, so "A.PNG" passes. The least length of 5 asks for something before the ending:
// ".png" alone has 4 characters and is refused.
bool endsWithPng(const std::string& path) {
    if (path.size() < 5) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
}

std::string snapshotProblem(const SimLine& line) {
    if (line.words.size() != 2) return "wrong number of words for snapshot (usage: snapshot FILE.png)";
    return stillPathProblem(line.words[1], "snapshot");
}

} // namespace

std::string stillPathProblem(const std::string& path, std::string_view what) {
    if (!endsWithPng(path)) return std::string(what) + " needs a file name ending in .png: \"" + path + "\"";
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // With an error code the test does not throw: a folder that cannot be examined counts as
    // missing. A bare "a.png" has no parent and means the current folder.
    std::error_code ec;
    if (parent.empty() || std::filesystem::is_directory(parent, ec)) return "";
    return "no folder \"" + parent.string() + "\" for " + path;
}

std::string checkSnapshotLines(std::string_view script) {
    int number = 0;
    // pos runs up to and including size, so what follows the last newline, even nothing, is a line
    // too; size + 1 ends the loop. For a letter, a newline and a letter, pos goes 0, 2, 4.
    for (size_t pos = 0; pos <= script.size();) {
        const size_t end = script.find('\n', pos);
        const std::string_view raw =
            script.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? script.size() + 1 : end + 1;
        const SimLine line = splitSimLine(++number, raw);
        if (line.words.empty() || line.words[0] != "snapshot") continue;
        if (std::string problem = snapshotProblem(line); !problem.empty())
            return "line " + std::to_string(number) + ": " + problem;
    }
    return "";
}

StillSink writeStillFiles(std::ostream& err) {
    return [&err](const std::string& path, const std::vector<uint8_t>& png) {
        std::string error;
        if (!render::writeFile(path, png, error)) return error;
        err << "wrote " << path << "\n";
        return std::string();
    };
}

struct StillSession::Impl {
    Impl(const StillOptions& options, std::ostream& out, std::ostream& err, StillSink stillSink,
         StillStart stillStart)
        : width(options.width), height(options.height), start(std::move(stillStart)), runner(out, err),
          sink(std::move(stillSink)) {}

    int width;
    int height;
    StillStart start;
    // Members are destroyed in reverse order: the surface goes before the drawer it was built on.
    std::unique_ptr<SceneDrawer> drawer;
    std::unique_ptr<HeadlessSurface> surface;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> stills;
    SimRunner runner;
    StillSink sink;

    std::string snapshot(const SimLine& line) {
        // The folder may have gone since the script was checked, and lines fed straight to the
        // runner may have had no check.
        if (std::string problem = snapshotProblem(line); !problem.empty()) return problem;
        const std::string& path = line.words[1];
        runner.ensureScene();
        // Made once, at the first snapshot. The context comes first because the renderer needs it
        // current; when that fails, drawer stays null and nothing is drawn.
        if (!drawer) {
            if (start.context)
                if (std::string problem = start.context(); !problem.empty()) return problem;
            drawer = std::make_unique<SceneDrawer>(SceneDrawer::Size::Surface, std::move(start.renderer));
            surface = std::make_unique<HeadlessSurface>(*drawer, width, height);
        }
        drawer->draw(runner.engine(), *surface);
        surface->present();
        std::vector<uint8_t> png = render::encodePng(surface->pixels(), width, height);
        if (png.empty()) return "cannot encode the still for " + path;
        if (sink) return sink(path, png);
        for (auto& s : stills)
            if (s.first == path) {
                s.second = std::move(png);
                return "";
            }
        stills.emplace_back(path, std::move(png));
        return "";
    }
};

StillSession::StillSession(const StillOptions& options, std::ostream& out, std::ostream& err, StillSink sink,
                           StillStart start)
    : _impl(std::make_unique<Impl>(options, out, err, std::move(sink), std::move(start))) {
    // The callbacks refer to the Impl, not to this object: it sits on the heap and owns the runner
    // that holds them, so the reference lasts as long as they do.
    Impl& session = *_impl;
    session.runner.addCommand("snapshot",
                              [&session](SimRunner&, const SimLine& line) { return session.snapshot(line); });
    session.runner.addSetup([&session](SimRunner&, const SimOptions&) {
        setDeviceScreen(session.runner.engine(), session.width, session.height);
        return std::string();
    });
}

StillSession::~StillSession() = default;

SimRunner& StillSession::runner() {
    return _impl->runner;
}

const std::vector<std::pair<std::string, std::vector<uint8_t>>>& StillSession::stills() const {
    return _impl->stills;
}

bool StillSession::write(std::ostream& err) const {
    std::string error;
    for (const auto& [path, png] : _impl->stills) {
        if (!render::writeFile(path, png, error)) {
            err << error << "\n";
            return false;
        }
        err << "wrote " << path << "\n";
    }
    return true;
}

bool parseSize(const std::string& text, int& width, int& height, std::string& error) {
    const size_t x = text.find_first_of("xX");
    auto number = [](std::string_view s, int& v) {
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        // from_chars stops at the first character that is no digit, so the end test refuses "12a"
        // and the second x of "1x2x3". The value is stored before its range is tested: "100x9000"
        // fails but leaves 100 and 9000 in the outputs, so use them only on true.
        return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && v >= 1 && v <= 8192;
    };
    if (x == std::string::npos || !number(std::string_view(text).substr(0, x), width) ||
        !number(std::string_view(text).substr(x + 1), height)) {
        error = "not a size: \"" + text + "\" (want WIDTHxHEIGHT, each 1 to 8192, like 1080x1920)";
        return false;
    }
    return true;
}

int renderStills(const StillOptions& options, const std::string* script, std::ostream& out,
                 std::ostream& err) {
    const bool defaultOutput = options.defaultOutput == StillOptions().defaultOutput;
    const std::string text = script ? *script : "frame\nsnapshot " + options.defaultOutput + "\n";
    const std::string problem = script           ? checkSnapshotLines(text)
                                : !defaultOutput ? stillPathProblem(options.defaultOutput, "--out")
                                                 : "";
    if (!problem.empty()) {
        err << problem << "\n";
        return 2;
    }
    // The default's folder is made (a first run has none); a folder the user names must exist.
    if (!script && defaultOutput) {
        // A failure here is left to the snapshot's own folder check, which then reports it.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(options.defaultOutput).parent_path(), ec);
    }
    // The driver loads on a thread of its own while the script sets up the scene here, and the
    // landscape's data is worked out and the heap the first frame's buffers will take touched
    // on others; the first snapshot waits for them.
    HeapWarmer heap(stillWarmBytes(options.width, options.height));
    StillStart start;
    start.renderer = render::startRenderer();
    // Declared before contextJob: the job writes to it, and the future from std::async waits for
    // its thread when destroyed, so a script with no snapshot still ends the job while this string
    // lives.
    std::string error;
    auto contextJob = std::async(std::launch::async, [&error] {
        auto made = render::HeadlessContext::create(error);
        // A GL context can be current on one thread at a time; it is released here so that the
        // main thread can take it.
        if (made) made->release();
        return made;
    });
    std::unique_ptr<render::HeadlessContext> context; // outlives the session's renderer
    bool noContext = false;
    start.context = [&]() -> std::string {
        // get() waits for the job, so `error` is complete before it is read below.
        context = contextJob.get();
        heap.finish();
        if (context && context->makeCurrent()) return "";
        noContext = true;
        return "cannot render: " + (context ? std::string("the context cannot be made current") : error);
    };
    // Writing fails only for a file system error: that is status 1, not the script's fault.
    bool writeFailed = false;
    StillSink write = [&writeFailed, files = writeStillFiles(err)](const std::string& path,
                                                                   const std::vector<uint8_t>& png) {
        std::string e = files(path, png);
        // The session keeps its own copy of this function, but the flag is shared by reference and
        // can be read after the run.
        writeFailed = writeFailed || !e.empty();
        return e;
    };
    StillSession session(options, out, err, write, std::move(start));
    const int status = session.runner().run(options.sim, text);
    // A failed write or context also fails its script line; the flags turn that status into 1.
    return writeFailed || noContext ? 1 : status;
}

} // namespace nimbrel::frontend
