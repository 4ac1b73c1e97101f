#include "frontend/Stills.h"

#include "frontend/SceneDrawer.h"
#include "render/GlContext.h"
#include "render/Image.h"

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

std::string folderProblem(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (parent.empty() || std::filesystem::is_directory(parent, ec)) return "";
    return "no folder \"" + parent.string() + "\" for " + path;
}

} // namespace

struct StillSession::Impl {
    Impl(const StillOptions& options, std::ostream& out, std::ostream& err)
        : width(options.width), height(options.height), surface(drawer, width, height), runner(out, err) {}

    int width;
    int height;
    SceneDrawer drawer{SceneDrawer::Size::Surface};
    HeadlessSurface surface;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> stills;
    SimRunner runner;

    std::string snapshot(const SimLine& line) {
        if (line.words.size() != 2) return "wrong number of words for snapshot (usage: snapshot FILE.png)";
        const std::string& path = line.words[1];
        if (!endsWithPng(path)) return "snapshot needs a file name ending in .png: \"" + path + "\"";
        if (std::string problem = folderProblem(path); !problem.empty()) return problem;
        runner.ensureScene();
        drawer.draw(runner.engine(), surface);
        surface.present();
        std::vector<uint8_t> png = render::encodePng(surface.pixels(), width, height);
        if (png.empty()) return "cannot encode the still for " + path;
        for (auto& s : stills)
            if (s.first == path) {
                s.second = std::move(png);
                return "";
            }
        stills.emplace_back(path, std::move(png));
        return "";
    }

    // The device screen takes the still's size before the script, so the scene sees it.
    void screenOfStill() {
        runner.engine().screen().setDevice(
            width, height, height >= width ? ScreenOrientation::Portrait : ScreenOrientation::LandscapeLeft);
    }
};

StillSession::StillSession(const StillOptions& options, std::ostream& out, std::ostream& err)
    : _impl(std::make_unique<Impl>(options, out, err)) {
    Impl& session = *_impl;
    session.runner.addCommand("snapshot",
                              [&session](SimRunner&, const SimLine& line) { return session.snapshot(line); });
    session.runner.addSetup([&session](SimRunner&, const SimOptions&) {
        session.screenOfStill();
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
    std::string error;
    auto context = render::HeadlessContext::create(error);
    if (!context) {
        err << "cannot render: " << error << "\n";
        return 1;
    }
    StillSession session(options, out, err);
    std::string text = script ? *script : "frame\nsnapshot " + options.defaultOutput + "\n";
    if (!script) {
        std::error_code ec;
        const auto folder = std::filesystem::path(options.defaultOutput).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    }
    if (const int status = session.runner().run(options.sim, text); status != 0) return status;
    return session.write(err) ? 0 : 1;
}

} // namespace nimbrel::frontend
