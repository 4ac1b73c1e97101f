#include "frontend/Stills.h"

#include "frontend/HeapWarmer.h"
#include "frontend/SceneDrawer.h"
#include "frontend/SceneSetup.h"
#include "render/GlContext.h"
#include "render/Image.h"
#include "render/SceneRenderer.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <ostream>

namespace nimbrel::frontend {

namespace {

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
    std::error_code ec;
    if (parent.empty() || std::filesystem::is_directory(parent, ec)) return "";
    return "no folder \"" + parent.string() + "\" for " + path;
}

std::string checkSnapshotLines(std::string_view script) {
    int number = 0;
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
         std::shared_ptr<render::RendererStart> start)
        : width(options.width), height(options.height), drawer(SceneDrawer::Size::Surface, std::move(start)),
          surface(drawer, width, height), runner(out, err), sink(std::move(stillSink)) {}

    int width;
    int height;
    SceneDrawer drawer;
    HeadlessSurface surface;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> stills;
    SimRunner runner;
    StillSink sink;

    std::string snapshot(const SimLine& line) {
        if (std::string problem = snapshotProblem(line); !problem.empty()) return problem;
        const std::string& path = line.words[1];
        runner.ensureScene();
        drawer.draw(runner.engine(), surface);
        surface.present();
        std::vector<uint8_t> png = render::encodePng(surface.pixels(), width, height);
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
                           std::shared_ptr<render::RendererStart> start)
    : _impl(std::make_unique<Impl>(options, out, err, std::move(sink), std::move(start))) {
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
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(options.defaultOutput).parent_path(), ec);
    }
    // The landscape's data is worked out, and the heap the first frame's buffers will take is
    // touched, on other threads while the driver loads.
    HeapWarmer heap(stillWarmBytes(options.width, options.height));
    std::shared_ptr<render::RendererStart> start = render::startRenderer();
    std::string error;
    auto context = render::HeadlessContext::create(error);
    heap.finish();
    if (!context) {
        err << "cannot render: " << error << "\n";
        return 1;
    }
    // Writing fails only for a file system error: that is status 1, not the script's fault.
    bool writeFailed = false;
    StillSink write = [&writeFailed, files = writeStillFiles(err)](const std::string& path,
                                                                   const std::vector<uint8_t>& png) {
        std::string e = files(path, png);
        writeFailed = writeFailed || !e.empty();
        return e;
    };
    StillSession session(options, out, err, write, std::move(start));
    const int status = session.runner().run(options.sim, text);
    return writeFailed ? 1 : status;
}

} // namespace nimbrel::frontend
