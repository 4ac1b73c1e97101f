#include "wallpaper/Host.h"

#include "platform/host/PreferenceXml.h"
#include "platform/host/WallpaperHost.h"
#include "wallpaper/Sim.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace nimbrel {

namespace {

WallpaperHost& hostOf(SimRunner& r) {
    return *r.engine().service<WallpaperHost>();
}

template <class T>
bool parseWhole(const std::string& s, T& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parseBool(const std::string& s, bool& out) {
    if (s != "true" && s != "false") return false;
    out = s == "true";
    return true;
}

bool parseSimFloat(const std::string& s, float& out) {
    // Java's suffixes (1.5f, 2d) and blanks are the XML's business; "Infinity" is a float the
    // Android side writes.
    return parseJavaFloat(s, out) && s.find_first_of(" \t") == std::string::npos &&
           (s.empty() || !std::strchr("fFdD", s.back()) || s.ends_with("Infinity"));
}

/// An offset or step of the host's events: a fraction, so never NaN or infinite (an
/// overflowing number such as 1e39 would be one), which would leave both cameras lost.
std::string parseOffset(const std::string& s, float& out) {
    float f;
    if (!parseSimFloat(s, f)) return "not a number: \"" + s + "\"";
    if (!std::isfinite(f)) return "not a finite number: \"" + s + "\"";
    out = f;
    return "";
}

/// The text after the `skip`-th word of a raw line and the single blank that follows it.
std::string restAfterWords(const std::string& raw, int skip) {
    size_t i = 0;
    for (int w = 0; w < skip; ++w) {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'))
            ++i;
        while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t')
            ++i;
    }
    if (i < raw.size()) ++i; // the single blank after the last skipped word
    std::string rest = raw.substr(std::min(i, raw.size()));
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    return rest;
}

std::string cmdPref(SimRunner& r, const SimLine& l) {
    const char* usage = "pref KEY TYPE VALUE";
    if (l.words.size() < 3) return "wrong number of words for pref (usage: " + std::string(usage) + ")";
    const std::string& key = l.words[1];
    const std::string& type = l.words[2];
    PreferenceValue value;
    if (type == "string") {
        value = restAfterWords(l.raw, 3);
    } else {
        if (l.words.size() != 4) return "wrong number of words for pref (usage: " + std::string(usage) + ")";
        const std::string& text = l.words[3];
        bool b;
        int32_t i;
        int64_t n;
        float f;
        if (type == "bool") {
            if (!parseBool(text, b)) return "not a bool: \"" + text + "\"";
            value = b;
        } else if (type == "int") {
            if (!parseWhole(text, i)) return "not a 32-bit integer: \"" + text + "\"";
            value = i;
        } else if (type == "long") {
            if (!parseWhole(text, n)) return "not a 64-bit integer: \"" + text + "\"";
            value = n;
        } else if (type == "float") {
            if (!parseSimFloat(text, f)) return "not a float: \"" + text + "\"";
            value = f;
        } else {
            return "unknown preference type \"" + type + "\" (bool, int, long, float or string)";
        }
    }
    hostOf(r).put(key, std::move(value), r.sceneExists());
    return "";
}

std::string cmdUnpref(SimRunner& r, const SimLine& l) {
    if (l.words.size() != 2) return "wrong number of words for unpref (usage: unpref KEY)";
    hostOf(r).remove(l.words[1], r.sceneExists());
    return "";
}

std::string cmdOffset(SimRunner& r, const SimLine& l) {
    if (l.words.size() != 2 && l.words.size() != 3)
        return "wrong number of words for offset (usage: offset X [Y])";
    Vec2 o = hostOf(r).offset();
    for (size_t k = 1; k < l.words.size(); ++k)
        if (std::string e = parseOffset(l.words[k], o[static_cast<int>(k - 1)]); !e.empty()) return e;
    hostOf(r).setOffset(o);
    return "";
}

std::string cmdHost(SimRunner& r, const SimLine& l) {
    const char* usage = "host visibility BOOL | offsets X Y STEPX STEPY PX PY | preview BOOL | size W H | "
                        "activity | custom NAME DATA";
    auto wrong = [&] { return "wrong words for host (usage: " + std::string(usage) + ")"; };
    if (l.words.size() < 2) return wrong();
    WallpaperHost& h = hostOf(r);
    const std::string& ev = l.words[1];
    const size_t n = l.words.size();
    bool b;
    if (ev == "visibility" || ev == "preview") {
        if (n != 3) return wrong();
        if (!parseBool(l.words[2], b)) return "not a bool: \"" + l.words[2] + "\"";
        if (ev == "visibility")
            h.postVisibilityChanged(b);
        else
            h.postIsPreviewChanged(b);
    } else if (ev == "offsets") {
        if (n != 8) return wrong();
        float f[4];
        int32_t p[2];
        for (size_t k = 0; k < 4; ++k)
            if (std::string e = parseOffset(l.words[2 + k], f[k]); !e.empty()) return e;
        for (size_t k = 0; k < 2; ++k)
            if (!parseWhole(l.words[6 + k], p[k])) return "not a 32-bit integer: \"" + l.words[6 + k] + "\"";
        h.postOffsetsChanged({f[0], f[1]}, {f[2], f[3]}, {p[0], p[1]});
    } else if (ev == "size") {
        if (n != 4) return wrong();
        int32_t w, hh;
        if (!parseWhole(l.words[2], w) || !parseWhole(l.words[3], hh))
            return "size must be two 32-bit integers";
        h.postDesiredSizeChanged(w, hh);
    } else if (ev == "activity") {
        if (n != 2) return wrong();
        h.postPreferencesActivityTriggered();
    } else if (ev == "custom") {
        if (n < 3) return wrong();
        std::string data;
        for (size_t k = 3; k < n; ++k)
            data += (k > 3 ? " " : "") + l.words[k];
        h.postCustomEvent(l.words[2], data);
    } else {
        return "unknown host event \"" + ev + "\"";
    }
    return "";
}

std::string loadPrefsOption(SimRunner& r, const SimOptions& o) {
    if (o.prefsPath.empty()) return "";
    PreferenceMap contents;
    std::string error;
    switch (loadPreferenceFile(o.prefsPath, contents, error)) {
    case PreferenceLoad::Loaded:
        hostOf(r).replaceStore(std::move(contents));
        return "";
    case PreferenceLoad::Missing:
        return "no preference file " + o.prefsPath;
    case PreferenceLoad::Failed:
        break;
    }
    return "cannot load preferences: " + error;
}

} // namespace

void setUpHost(Wallpaper& w) {
    auto host = std::make_shared<WallpaperHost>();
    host->attach(w.engine());
    WallpaperHost* h = host.get();
    w.keep(std::move(host));
    w.addDumpSection("host", [h] {
        Json j = Json::object();
        j["preferences"] = preferencesJson(h->preferences());
        j["offset"] = Json::array({floatJson(h->offset().x), floatJson(h->offset().y)});
        return j;
    });
}

Json preferencesJson(const PreferenceMap& map) {
    Json out = Json::object();
    for (const auto& [key, value] : map) {
        Json v;
        switch (typeOf(value)) {
        case PreferenceType::Bool:
            v = std::get<bool>(value);
            break;
        case PreferenceType::Int:
            v = std::get<int32_t>(value);
            break;
        case PreferenceType::Long:
            v = std::get<int64_t>(value);
            break;
        case PreferenceType::Float:
            v = floatJson(std::get<float>(value));
            break;
        case PreferenceType::String:
            v = std::get<std::string>(value);
            break;
        case PreferenceType::StringSet:
            v = std::get<StringSet>(value);
            break;
        }
        out[key] = Json{{"type", std::string(preferenceTypeName(typeOf(value)))}, {"value", v}};
    }
    return out;
}

void addHostCommands(SimRunner& runner) {
    runner.addSetup(&loadPrefsOption);
    runner.addCommand("pref", &cmdPref);
    runner.addCommand("unpref", &cmdUnpref);
    runner.addCommand("offset", &cmdOffset);
    runner.addCommand("host", &cmdHost);
}

} // namespace nimbrel
