/*
 * Turns queued control requests into replies on the caller's thread and keeps the per-output frame
 * rates they report. ControlPanel::poll samples the rates, passes on the server's notice, then
 * runs each request line through answer and hands the bytes back under the client's id. A reply is
 * one JSON line, followed for a screenshot by the raw PNG bytes. What is shown comes through
 * ControlView, which SurfaceView implements for a single surface. openControl comes first, since
 * the panel holds a reference to the server it yields.
 */
#include "frontend/loop/Control.h"

#include "frontend/loop/FrameLoop.h"
#include "frontend/loop/SceneDrawer.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TimeZone.h"
#include "render/Image.h"
#include "render/SceneRenderer.h"
#include "scene/WeatherData.h"
#include "utils/Constants.h"
#include "weather/Refresher.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdlib>
#include <ostream>

#include <unistd.h>

namespace nimbrel::frontend {

namespace {

using Json = nlohmann::json;

// Works on its own copy of the reply. A null Json turns into an object at its first key, so
// okLine({}) gives {"ok":true}. dump() escapes newlines inside strings, so the one added here is
// the only one and ends the line for the reader.
std::string okLine(Json reply) {
    reply["ok"] = true;
    return reply.dump() + "\n";
}

// Zero or a negative time stands for "no such moment" and becomes JSON null instead of a date in
// 1970.
Json instantOrNull(int64_t utcMs) {
    return utcMs > 0 ? Json(isoUtc(utcMs)) : Json(nullptr);
}

// Shifts the instant by the zone's offset and formats the result as if it were UTC, then appends
// that offset. Without a zone the offset is 0 and the text ends in +00:00.
std::string isoLocal(int64_t utcMs, const TimeZone* zone) {
    const int64_t offsetMs = zone ? zone->offsetMs(utcMs) : 0;
    const DateTime wall = DateTime::fromUnixMilliseconds(utcMs + offsetMs);
    // The sign is split off so that division and remainder work on a positive number: -12,600,000
    // ms gives 210 minutes, printed as -03:30.
    const int64_t minutes = (offsetMs < 0 ? -offsetMs : offsetMs) / 60'000;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", wall.year(), wall.month(),
                       wall.day(), wall.hour(), wall.minute(), wall.second(), offsetMs < 0 ? '-' : '+',
                       minutes / 60, minutes % 60);
}

} // namespace

std::string isoUtc(int64_t utcMs) {
    const DateTime t = DateTime::fromUnixMilliseconds(utcMs);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", t.year(), t.month(), t.day(), t.hour(),
                       t.minute(), t.second());
}

std::string conditionName(int32_t code) {
    using C = Utils::Constants;
    // Ordered by code, as the lookup below is by position: an entry put in the middle would rename
    // every condition after it.
    static constexpr std::array<std::string_view, 65> NAMES{
        C::weather_1,  C::weather_2,  C::weather_3,  C::weather_4,  C::weather_5,  C::weather_6,
        C::weather_7,  C::weather_8,  C::weather_9,  C::weather_10, C::weather_11, C::weather_12,
        C::weather_13, C::weather_14, C::weather_15, C::weather_16, C::weather_17, C::weather_18,
        C::weather_19, C::weather_20, C::weather_21, C::weather_22, C::weather_23, C::weather_24,
        C::weather_25, C::weather_26, C::weather_27, C::weather_28, C::weather_29, C::weather_30,
        C::weather_31, C::weather_32, C::weather_33, C::weather_34, C::weather_35, C::weather_36,
        C::weather_37, C::weather_38, C::weather_39, C::weather_40, C::weather_41, C::weather_42,
        C::weather_43, C::weather_44, C::weather_45, C::weather_46, C::weather_47, C::weather_48,
        C::weather_49, C::weather_50, C::weather_51, C::weather_52, C::weather_53, C::weather_54,
        C::weather_55, C::weather_56, C::weather_57, C::weather_58, C::weather_59, C::weather_60,
        C::weather_61, C::weather_62, C::weather_63, C::weather_64, C::weather_65};
    // Codes start at 1, so 1 reads NAMES[0] and 65 reads NAMES[64]; 0, negative codes and 66 give
    // "".
    if (code < 1 || code > static_cast<int32_t>(NAMES.size())) return "";
    return std::string(NAMES[static_cast<size_t>(code - 1)]);
}

bool readRendered(const render::SceneRenderer* renderer, std::vector<uint8_t>& rgba, int& width, int& height,
                  std::string& error) {
    // The size is tested as well as the pointer, because SurfaceView::capture always passes a
    // renderer, even one that has no picture yet. On failure only `error` is written.
    if (!renderer || renderer->width() <= 0 || renderer->height() <= 0) {
        error = "nothing drawn there yet";
        return false;
    }
    renderer->readPixels(rgba);
    width = renderer->width();
    height = renderer->height();
    return true;
}

// The index is ignored here and in the methods below: outputCount is 1, so there is one surface to
// ask.
int SurfaceView::outputWidth(size_t) const {
    return _surface.width();
}
int SurfaceView::outputHeight(size_t) const {
    return _surface.height();
}
int64_t SurfaceView::outputPresented(size_t) const {
    return _loop.presented();
}
bool SurfaceView::outputCovered(size_t) const {
    return !_surface.visible();
}
float SurfaceView::renderScale() const {
    return _loop.renderScale();
}
// The size returned is the renderer's, which can differ from outputWidth and outputHeight.
bool SurfaceView::capture(size_t, std::vector<uint8_t>& rgba, int& width, int& height, std::string& error) {
    return readRendered(&_drawer.renderer(), rgba, width, height, error);
}

// Three results: a server; null with `otherPid` set and nothing printed, which leaves the message
// to the caller; or null with a warning on `err` and `otherPid` 0.
std::unique_ptr<ControlServer> openControl(const std::string& mode, std::ostream& err, pid_t& otherPid,
                                           std::string& otherMode) {
    // Cleared before the first early return, so a caller that tests it never reads a stale value.
    otherPid = 0;
    std::string error;
    const std::string path = controlSocketPath(error);
    if (path.empty()) {
        err << "warning: " << error << "\n";
        return nullptr;
    }
    auto server = ControlServer::open(path, mode, error, otherPid, otherMode);
    if (!server && otherPid == 0) err << "warning: " << error << " (nimbrel ctl cannot reach this run)\n";
    return server;
}

ControlPanel::ControlPanel(ControlServer& server, Engine& engine, DeviceClock& clock, FrameLoop& loop,
                           ControlView& view, ControlHooks hooks, std::string mode, std::ostream& err)
    : _server(server), _engine(engine), _clock(clock), _loop(loop), _view(view), _hooks(std::move(hooks)),
      _mode(std::move(mode)), _err(err) {
    _request.line.reserve(MAX_REQUEST);
}

// A paused loop would otherwise stay held with no panel left to resume it.
ControlPanel::~ControlPanel() {
    _loop.setHeld(false);
}

void ControlPanel::poll() {
    sampleRates();
    if (const std::string notice = _server.takeNotice(); !notice.empty()) _err << notice << "\n";
    // Empties the queue in one go. Every request gets a reply, errors included, since its client
    // stays connected waiting for one.
    while (_server.next(_request))
        _server.reply(_request.client, answer(_request.line));
}

// Takes a sample at most once a second, however often poll runs. A rate is the frames presented
// between two samples over the time between them: 120 frames at 10.0 s and 180 at 11.2 s give 60 /
// 1.2 = 50.
void ControlPanel::sampleRates() {
    const double now = _clock.read().steadySeconds;
    if (_sampled >= 0.0 && now - _sampled < 1.0) return;
    const size_t n = _view.outputCount();
    // Resized only when monitors come or go.
    if (_rates.size() != n) {
        // The indices may now mean other outputs, so all counts start over. The -1 marks an output
        // without a baseline, and the loop below then only records one.
        _rates.assign(n, 0.0);
        _presentedAtSample.assign(n, -1);
        _measured = false;
    } else {
        // `_sampled` is negative until the first sample, so a whole interval exists from the
        // second one on.
        _measured = _sampled >= 0.0;
    }
    for (size_t i = 0; i < n; ++i) {
        const int64_t presented = _view.outputPresented(i);
        if (_presentedAtSample[i] >= 0 && now > _sampled)
            _rates[i] = static_cast<double>(presented - _presentedAtSample[i]) / (now - _sampled);
        _presentedAtSample[i] = presented;
    }
    _sampled = now;
}

// Within the first second there is no whole sample yet: the frames since the first one then.
double ControlPanel::rate(size_t i, double now) const {
    // An output added since the last sample has no slot yet and counts as 0.
    if (i >= _rates.size()) return 0.0;
    if (_measured) return _rates[i];
    // Under a tenth of a second, a frame or two would swing the quotient wildly, so 0 is given
    // instead.
    if (_presentedAtSample[i] < 0 || now - _sampled < 0.1) return 0.0;
    return static_cast<double>(_view.outputPresented(i) - _presentedAtSample[i]) / (now - _sampled);
}

std::string ControlPanel::answer(const std::string& line) {
    // Parsing with exceptions off yields a discarded value for broken JSON. That value is no
    // object, so the test below catches it together with arrays and plain numbers.
    const Json request = Json::parse(line, nullptr, false);
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string())
        return errorReply(
            "not a request: one JSON object a line with a \"cmd\", such as {\"cmd\":\"status\"}");
    const std::string cmd = request["cmd"].get<std::string>();
    if (cmd == "status") return status();
    if (cmd == "pause" || cmd == "resume") {
        // Sets the state rather than toggling it, so a second "pause" changes nothing and still
        // succeeds.
        _paused = cmd == "pause";
        _loop.setHeld(_paused);
        return okLine({{"paused", _paused}});
    }
    if (cmd == "refresh") {
        // Both an empty hook and a hook that returns null mean no live weather; calling an empty
        // std::function would throw.
        weather::WeatherRefresher* refresher = _hooks.refresher ? _hooks.refresher() : nullptr;
        if (!refresher) return errorReply("no live weather: the configuration names no [weather] place");
        refresher->refreshNow();
        return okLine({});
    }
    if (cmd == "reload") {
        // Without a reload hook the command succeeds and does nothing.
        const std::string problem = _hooks.reload ? _hooks.reload() : "";
        if (!problem.empty()) return errorReply(problem);
        return okLine({});
    }
    if (cmd == "screenshot") {
        // Fetched as Json, not as a string, because value() throws when the stored type does not
        // convert. Left out, it becomes "", which picks the first output.
        const Json output = request.value("output", Json(""));
        if (!output.is_string()) return errorReply("\"output\" is an output's name");
        return screenshot(output.get<std::string>());
    }
    return errorReply("unknown command \"" + cmd + "\" (status, pause, resume, refresh, reload, screenshot)");
}

std::string ControlPanel::status() {
    // One reading serves the rates and the sky times, so they describe the same moment.
    const ClockReading now = _clock.read();
    Json outputs = Json::array();
    for (size_t i = 0; i < _view.outputCount(); ++i)
        outputs.push_back({{"name", _view.outputName(i)},
                           {"width", _view.outputWidth(i)},
                           {"height", _view.outputHeight(i)},
                           {"scale", _view.renderScale()},
                           {"fps", std::round(rate(i, now.steadySeconds) * 10.0) / 10.0},
                           {"covered", _view.outputCovered(i)},
                           {"paused", _paused}});
    Json reply{{"pid", ::getpid()}, {"mode", _mode}, {"paused", _paused}, {"outputs", outputs}};
    // Without a weather record in the scene the "place" and "weather" keys are absent, not null.
    if (const auto* record = _engine.scene().findFirst<Nimbrel::WeatherData>()) {
        reply["place"] = {{"latitude", record->latitude}, {"longitude", record->longitude}};
        reply["weather"] = {{"condition", record->weatherCondition},
                            {"condition_name", conditionName(record->weatherCondition)},
                            {"precipitation", record->precipitationValue},
                            {"temperature", record->temperature},
                            {"clouds", record->cloudsAmount},
                            {"wind_speed", record->windspeed},
                            {"wind_degrees", record->winddegrees}};
    }
    // Replaced as a whole when there is a refresher, so a reader should test "live" before using
    // the other keys.
    Json live{{"live", false}};
    if (weather::WeatherRefresher* refresher = _hooks.refresher ? _hooks.refresher() : nullptr) {
        const weather::RefreshStatus s = refresher->status();
        live = {{"live", true},
                {"place", s.place},
                {"fetched", instantOrNull(s.lastSuccessMs)},
                {"next", instantOrNull(s.nextAttemptMs)},
                {"error", s.lastError.empty() ? Json(nullptr) : Json(s.lastError)}};
    }
    reply["refresh"] = live;
    const auto zone = _clock.zone();
    reply["sky"] = {{"utc", isoUtc(now.utcMs)},
                    {"local", isoLocal(now.utcMs, zone.get())},
                    {"zone", zone ? zone->id() : std::string("UTC")}};
    return okLine(reply);
}

std::string ControlPanel::screenshot(const std::string& output) {
    if (_view.outputCount() == 0) return errorReply("no output to take a picture of");
    size_t index = 0;
    if (!output.empty()) {
        // The count is no valid index and so marks "not found". The loop runs on after a match to
        // collect the names for the error text; of two outputs with one name the last is taken.
        index = _view.outputCount();
        std::string names;
        for (size_t i = 0; i < _view.outputCount(); ++i) {
            if (_view.outputName(i) == output) index = i;
            names += (names.empty() ? "" : ", ") + _view.outputName(i);
        }
        if (index == _view.outputCount())
            return errorReply("no output \"" + output + "\" (the outputs: " + names + ")");
    }
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    std::string error;
    if (!_view.capture(index, rgba, width, height, error)) return errorReply("no picture: " + error);
    const std::vector<uint8_t> png = render::encodePng(rgba, width, height);
    if (png.empty()) return errorReply("the picture could not be encoded as PNG");
    // "png" announces how many raw bytes follow the line. exchange() reads exactly that many, so
    // the key and the count must stay in step with what is appended.
    std::string bytes = okLine(
        {{"output", _view.outputName(index)}, {"width", width}, {"height", height}, {"png", png.size()}});
    bytes.append(png.begin(), png.end());
    return bytes;
}

} // namespace nimbrel::frontend
