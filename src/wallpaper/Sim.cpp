#include "wallpaper/Sim.h"

#include "platform/engine/FieldCodecs.h"
#include "platform/engine/TimeZone.h"
#include "wallpaper/Dump.h"

#include <charconv>
#include <cmath>
#include <ostream>

namespace nimbrel {

namespace {

bool parseFloat(const std::string& s, float& out) {
    const char* b = s.data();
    const char* e = s.data() + s.size();
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}
bool parseInt(const std::string& s, int64_t& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string wrongWords(const SimLine& l, const char* usage) {
    return "wrong number of words for " + l.words[0] + " (usage: " + usage + ")";
}

/// The component a `set`, `enable` or `disable` names: "Class" for the wallpaper's own
/// components, "Kind.Object" for the platform kinds kept per object.
Component* findComponent(Engine& e, const std::string& name, std::string& error) {
    const auto dot = name.find('.');
    const std::string cls = name.substr(0, dot);
    const std::string objectName = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (const auto& o : e.scene().objects())
        for (const auto& c : o->components())
            if (c->type().name == cls && (objectName.empty() || o->name() == objectName)) return c.get();
    error = "unknown component \"" + name + "\"";
    return nullptr;
}

std::string cmdClock(SimRunner& r, const SimLine& l) {
    if (l.words.size() != 2) return wrongWords(l, "clock YYYY-MM-DDTHH:MM:SS[.mmm]");
    auto t = DateTime::parse(l.words[1]);
    if (!t) return "not a date-time: \"" + l.words[1] + "\"";
    r.engine().setNow(*t);
    return "";
}

// The device's zone: the clock is read in it and the sky computes from that instant. The wall
// clock keeps its reading; it now stands for the instant it shows in the new zone.
std::string cmdZone(SimRunner& r, const SimLine& l) {
    if (l.words.size() != 2) return wrongWords(l, "zone ZONE|none");
    if (l.words[1] == "none") {
        r.engine().setDeviceZone(nullptr);
        return "";
    }
    std::string error;
    auto zone = TimeZone::create(l.words[1], error);
    if (!zone) return error;
    r.engine().setDeviceZone(std::move(zone));
    return "";
}

std::string cmdScreen(SimRunner& r, const SimLine& l) {
    if (l.words.size() != 4) return wrongWords(l, "screen W H ORIENTATION");
    int64_t w, h;
    if (!parseInt(l.words[1], w) || !parseInt(l.words[2], h) || w <= 0 || h <= 0 || w > 65535 || h > 65535)
        return "screen size must be two positive integers";
    ScreenOrientation o;
    if (!parseOrientation(l.words[3], o)) return "unknown orientation \"" + l.words[3] + "\"";
    r.engine().screen().setDevice(static_cast<int>(w), static_cast<int>(h), o);
    return "";
}

std::string cmdSet(SimRunner& r, const SimLine& l) {
    if (l.words.size() < 3) return wrongWords(l, "set COMPONENT.FIELD VALUE");
    const std::string& path = l.words[1];
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) return "expected COMPONENT.FIELD, got \"" + path + "\"";
    std::string error;
    Component* c = findComponent(r.engine(), path.substr(0, dot), error);
    if (!c) return error;
    const FieldInfo* f = c->type().fields->find(path.substr(dot + 1));
    if (!f) return "unknown field \"" + path + "\"";
    if (!f->set) return "field \"" + path + "\" cannot be set";
    // The value is the rest of the line: JSON when it reads as JSON, otherwise plain text.
    std::string text;
    for (size_t i = 2; i < l.words.size(); ++i)
        text += (i > 2 ? " " : "") + l.words[i];
    FieldValue v;
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        v = FieldValue::ofString(text);
    else if (!fromJson(parsed, v, error))
        return "cannot set \"" + path + "\": " + error;
    if (!f->set(*c, v, r.engine().scene(), error)) return "cannot set \"" + path + "\": " + error;
    return "";
}

std::string cmdStart(SimRunner& r, const SimLine& l) {
    if (l.words.size() != 1) return wrongWords(l, "start");
    r.ensureScene();
    return "";
}

std::string cmdFrame(SimRunner& r, const SimLine& l) {
    if (l.words.size() > 3) return wrongWords(l, "frame [DT [N]]");
    float dt = 0.05f;
    int64_t n = 1;
    if (l.words.size() >= 2 && (!parseFloat(l.words[1], dt) || dt < 0.0f))
        return "not a frame time: \"" + l.words[1] + "\"";
    if (l.words.size() == 3 && (!parseInt(l.words[2], n) || n < 0))
        return "not a frame count: \"" + l.words[2] + "\"";
    r.ensureScene();
    for (int64_t i = 0; i < n; ++i)
        r.engine().frame(dt);
    return "";
}

std::string cmdEnable(SimRunner& r, const SimLine& l) {
    if (l.words.size() != 2) return wrongWords(l, "enable|disable COMPONENT");
    std::string error;
    Component* c = findComponent(r.engine(), l.words[1], error);
    if (!c) return error;
    c->setEnabled(l.words[0] == "enable");
    return "";
}

std::string cmdDump(SimRunner& r, const SimLine& l) {
    Json out;
    if (l.words.size() == 1) {
        out = dumpAll(r.wallpaper());
    } else {
        std::string error;
        if (!dumpSelect(r.wallpaper(), {l.words.begin() + 1, l.words.end()}, out, error)) return error;
    }
    r.out() << out.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace) << "\n";
    return "";
}

std::string cmdLog(SimRunner& r, const SimLine& l) {
    if (l.words.size() != 1) return wrongWords(l, "log");
    Json lines = Json::array();
    for (const LogLine& line : r.engine().log().take())
        lines.push_back(Json{{"level", std::string(logLevelName(line.level))}, {"text", line.text}});
    r.out() << Json{{"log", lines}}.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace) << "\n";
    return "";
}

} // namespace

SimRunner::SimRunner(std::ostream& out, std::ostream& err) : _out(out), _err(err) {
    addCommand("clock", cmdClock);
    addCommand("zone", cmdZone);
    addCommand("screen", cmdScreen);
    addCommand("set", cmdSet);
    addCommand("start", cmdStart);
    addCommand("frame", cmdFrame);
    addCommand("enable", cmdEnable);
    addCommand("disable", cmdEnable);
    addCommand("dump", cmdDump);
    addCommand("log", cmdLog);
    addSubsystemCommands(*this);
}

void SimRunner::addCommand(std::string name, SimCommand command) {
    _commands.insert_or_assign(std::move(name), std::move(command));
}

void SimRunner::addSetup(SimSetup setup) {
    _setups.push_back(std::move(setup));
}

SimLine splitSimLine(int number, std::string_view raw) {
    SimLine l;
    l.number = number;
    l.raw = std::string(raw);
    std::string_view text = raw;
    if (auto hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
            ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\r')
            ++j;
        if (j > i) l.words.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return l;
}

void SimRunner::ensureScene() {
    if (!_wallpaper->engine().sceneStarted()) _wallpaper->engine().startScene();
}

std::string SimRunner::runCommand(std::string_view text) {
    const SimLine line = splitSimLine(0, text);
    if (line.words.empty() || !_wallpaper) return "";
    return runLine(line);
}

std::string SimRunner::runLine(const SimLine& line) {
    auto it = _commands.find(line.words[0]);
    if (it == _commands.end()) return "unknown command \"" + line.words[0] + "\"";
    return it->second(*this, line);
}

int SimRunner::run(const SimOptions& options, std::string_view script) {
    WallpaperDesc desc;
    desc.engine.seed = options.seed;
    desc.engine.logCapacity = options.logCapacity;
    desc.sceneText = options.sceneText;
    desc.sceneName = options.sceneName;
    std::string error;
    _wallpaper = Wallpaper::create(desc, error);
    if (!_wallpaper) {
        _err << error << "\n";
        return 2;
    }
    // By index: a hook may add commands or further hooks.
    for (size_t i = 0; i < _setups.size(); ++i) {
        const std::string e = _setups[i](*this, options);
        if (!e.empty()) {
            _err << e << "\n";
            return 2;
        }
    }
    int number = 0;
    size_t pos = 0;
    while (pos <= script.size()) {
        const size_t end = script.find('\n', pos);
        const std::string_view raw =
            script.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? script.size() + 1 : end + 1;
        ++number;
        SimLine line = splitSimLine(number, raw);
        if (line.words.empty()) continue;
        const std::string e = runLine(line);
        if (!e.empty()) {
            _out.flush();
            _err << "line " << number << ": " << e << "\n";
            return 2;
        }
    }
    _out.flush();
    return 0;
}

} // namespace nimbrel
