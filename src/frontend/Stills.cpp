#include "frontend/Stills.h"

#include "render/GlContext.h"
#include "render/Image.h"
#include "render/SceneRenderer.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <ostream>
#include <utility>
#include <vector>

namespace nimbrel::frontend {

namespace {

struct Session {
    render::SceneRenderer* renderer = nullptr;
    int width = 0;
    int height = 0;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> stills;
    std::vector<uint8_t> pixels;
};
Session* current = nullptr; // the running `nimbrel render`, for its snapshot command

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

std::string snapshot(SimRunner& runner, const SimLine& line) {
    if (line.words.size() != 2) return "wrong number of words for snapshot (usage: snapshot FILE.png)";
    if (!current) return "snapshot draws only under nimbrel render";
    const std::string& path = line.words[1];
    if (!endsWithPng(path)) return "snapshot needs a file name ending in .png: \"" + path + "\"";
    if (std::string problem = folderProblem(path); !problem.empty()) return problem;
    runner.ensureScene();
    current->renderer->render(runner.engine(), current->width, current->height);
    current->renderer->readPixels(current->pixels);
    std::vector<uint8_t> png = render::encodePng(current->pixels, current->width, current->height);
    if (png.empty()) return "cannot encode the still for " + path;
    for (auto& s : current->stills)
        if (s.first == path) {
            s.second = std::move(png);
            return "";
        }
    current->stills.emplace_back(path, std::move(png));
    return "";
}

// Sets the device screen to the still's size before the script, so the scene sees it.
std::string screenOfStill(SimRunner& runner, const SimOptions&) {
    if (current)
        runner.engine().screen().setDevice(current->width, current->height,
                                           current->height >= current->width
                                               ? ScreenOrientation::Portrait
                                               : ScreenOrientation::LandscapeLeft);
    return "";
}

} // namespace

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
    static bool registered = false;
    if (!registered) {
        registered = true;
        addSimCommand("snapshot", snapshot);
        addSimSetup(screenOfStill);
    }
    std::string error;
    auto context = render::HeadlessContext::create(error);
    if (!context) {
        err << "cannot render: " << error << "\n";
        return 1;
    }
    render::SceneRenderer renderer;
    Session session;
    session.renderer = &renderer;
    session.width = options.width;
    session.height = options.height;
    current = &session;
    std::string text = script ? *script : "frame\nsnapshot " + options.defaultOutput + "\n";
    if (!script) {
        std::error_code ec;
        const auto folder = std::filesystem::path(options.defaultOutput).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    }
    SimRunner runner(out, err);
    const int status = runner.run(options.sim, text);
    current = nullptr;
    if (status != 0) return status;
    for (const auto& [path, png] : session.stills) {
        if (!render::writeFile(path, png, error)) {
            err << error << "\n";
            return 1;
        }
        err << "wrote " << path << "\n";
    }
    return 0;
}

} // namespace nimbrel::frontend
