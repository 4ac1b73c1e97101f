#include "settings/Preview.h"

#include "platform/engine/DateTime.h"
#include "platform/engine/TimeZone.h"
#include "platform/host/PreferenceXml.h"

#include <cmath>
#include <filesystem>

namespace nimbrel::settingsui {

int placeUtcOffsetHours(const ChosenPlace& place, int64_t utcMs) {
    std::string error;
    if (!place.timeZone.empty())
        if (auto zone = TimeZone::create(place.timeZone, error))
            return static_cast<int>(std::lround(static_cast<double>(zone->offsetMs(utcMs)) / 3'600'000.0));
    return static_cast<int>(std::lround(place.place.longitude / 15.0));
}

std::string previewScript(const PreviewRequest& r, std::string& script) {
    if (std::string e = checkChoices(r.choices); !e.empty()) return e;
    if (!r.snapshotPath.ends_with(".png") || r.snapshotPath.find('\n') != std::string::npos)
        return "the preview's file must be a .png";
    PreferenceMap keys;
    putChoices(r.choices, keys);
    std::shared_ptr<const TimeZone> zone;
    if (r.hasPlace) {
        const int offset = placeUtcOffsetHours(r.place, r.nowUtcMs);
        putPlace(r.place, offset, keys);
        std::string error;
        if (!r.place.timeZone.empty()) zone = TimeZone::create(r.place.timeZone, error);
    }
    script.clear();
    for (const auto& [key, value] : keys) {
        script += "pref " + key + " " + std::string(preferenceTypeName(typeOf(value))) + " ";
        if (const auto* b = std::get_if<bool>(&value))
            script += *b ? "true" : "false";
        else if (const auto* f = std::get_if<float>(&value))
            script += formatJavaFloat(*f);
        else if (const auto* i = std::get_if<int32_t>(&value))
            script += std::to_string(*i);
        else
            script += std::get<std::string>(value);
        script += "\n";
    }
    // With the place's zone the sky reads the true instant; without one it reads the wall clock
    // at the place's whole-hour offset, so the clock is set on that offset.
    int64_t wallMs = r.nowUtcMs;
    if (zone) {
        script += "zone " + zone->id() + "\n";
        wallMs = zone->toWall(r.nowUtcMs).unixMilliseconds();
    } else if (r.hasPlace) {
        wallMs += int64_t{placeUtcOffsetHours(r.place, r.nowUtcMs)} * 3'600'000;
    }
    std::string wall = DateTime::fromUnixMilliseconds(wallMs).iso();
    script += "clock " + wall.substr(0, 19) + "\n";
    // Long enough for the weather in the store to fade in.
    script += "frame 0.5 24\n";
    script += "snapshot " + r.snapshotPath + "\n";
    return "";
}

std::vector<std::string> previewCommand(const std::string& binary, const std::string& storePath,
                                        const std::string& scriptPath, int width, int height) {
    std::vector<std::string> args = {binary, "render", "--size",
                                     std::to_string(width) + "x" + std::to_string(height)};
    std::error_code ec;
    if (!storePath.empty() && std::filesystem::is_regular_file(storePath, ec)) {
        args.push_back("--prefs");
        args.push_back(storePath);
    }
    args.push_back(scriptPath);
    return args;
}

} // namespace nimbrel::settingsui
