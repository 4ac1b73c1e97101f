// `nimbrel ctl`: the client of a running wallpaper's control socket (frontend/loop/ControlSocket.h).
// Built only with the renderer, as `run` is.
#ifdef NIMBREL_HAVE_RENDER
#include "app/Commands.h"
#include "frontend/loop/ControlSocket.h"
#include "render/Image.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace nimbrel::app {

namespace {

using Json = nlohmann::json;

// This list appears in the message for a missing or unknown command and is kept by hand, so a
// subcommand added in addCtl needs its name here too.
constexpr const char* SUBCOMMANDS = "status, pause, resume, refresh, reload, screenshot";

// One request and its reply; the exit status (0, or 1 after a message).
int ask(const Json& request, Json& reply, std::string& picture, double timeoutSeconds) {
    // One error string serves the three calls that can fail: finding the path, connecting and the
    // exchange. Each failure is printed and returned as 1 before the next call can overwrite the
    // text.
    std::string error;
    const std::string path = frontend::controlSocketPath(error);
    if (path.empty()) {
        std::cerr << error << "\n";
        return 1;
    }
    bool refused = false;
    const int fd = frontend::connectControl(path, refused, error);
    if (fd < 0) {
        std::cerr << "no running wallpaper (nothing answers at " << path << ")\n";
        return 1;
    }
    // Whoever listens there must be this user: another's socket could answer anything.
    ucred peer{};
    socklen_t length = sizeof peer;
    // SO_PEERCRED returns the credentials the kernel holds for the other end, which the listening
    // program cannot make up. The comparison uses the effective uid, so a client run as root (0)
    // does not ask a wallpaper run by uid 1000. This check has to come before exchange, or the
    // request would already have been sent.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        std::cerr << "the program at " << path << " runs as uid " << peer.uid << ", not as you: not asked\n";
        ::close(fd);
        return 1;
    }
    std::string line;
    // The result is kept in a variable so that the descriptor is closed before either outcome is
    // handled. Bytes that belong to the reply but are not JSON go to picture, which the screenshot
    // command writes out.
    const bool exchanged = frontend::exchange(fd, request.dump(), line, picture, timeoutSeconds, error);
    ::close(fd);
    if (!exchanged) {
        std::cerr << error << "\n";
        return 1;
    }
    // With the third argument false, a syntax error yields a discarded value instead of an
    // exception. That value is not an object, so one test covers broken text as well as valid JSON
    // of another kind, such as 42 or a list.
    reply = Json::parse(line, nullptr, false);
    if (!reply.is_object()) {
        // At most 200 bytes of an unreadable reply are shown, which keeps a long one from flooding
        // the terminal.
        std::cerr << "the wallpaper's reply does not read: " << line.substr(0, 200) << "\n";
        return 1;
    }
    // A reply without "ok" counts as a failure, so success has to be stated outright.
    if (!reply.value("ok", false)) {
        std::cerr << reply.value("error", std::string("the request failed")) << "\n";
        return 1;
    }
    return 0;
}

// Gives a field as table text: "-" when the parent is not an object or the key is absent or null,
// a string without its JSON quotes, and any other value as JSON writes it, so 12.5 stays 12.5. The
// contains test must come before j[key], because operator[] on a const object requires the key to
// exist.
std::string text(const Json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || j[key].is_null()) return "-";
    return j[key].is_string() ? j[key].get<std::string>() : j[key].dump();
}

void printTable(const Json& s) {
    // The column widths here must match those of the row format below, or the headings drift away
    // from their values.
    std::cout << fmt::format("{:<12} {:>11} {:>6} {:>6}  {}\n", "OUTPUT", "SIZE", "SCALE", "FPS", "STATE");
    for (const Json& o : s.value("outputs", Json::array())) {
        // An output that is both paused and covered shows as paused, because that flag is tested
        // first.
        const std::string state = o.value("paused", false)    ? "paused"
                                  : o.value("covered", false) ? "covered"
                                                              : "drawing";
        // Width and height are joined into one string first, so that the pair is right-aligned as
        // a unit: "1920x1080" takes 9 of the 11 columns.
        std::cout << fmt::format("{:<12} {:>11} {:>6.2f} {:>6.1f}  {}\n", o.value("name", ""),
                                 fmt::format("{}x{}", o.value("width", 0), o.value("height", 0)),
                                 o.value("scale", 1.0), o.value("fps", 0.0), state);
    }
    // A section absent from the reply becomes an empty object, so its fields print as "-" and the
    // rest of the table still appears.
    const Json place = s.value("place", Json::object()), weather = s.value("weather", Json::object()),
               refresh = s.value("refresh", Json::object()), sky = s.value("sky", Json::object());
    std::cout << "\nplace        " << text(place, "latitude") << ", " << text(place, "longitude") << "\n";
    std::cout << "weather      " << text(weather, "condition_name") << " (" << text(weather, "condition")
              << "), " << text(weather, "temperature") << " °C, clouds " << text(weather, "clouds")
              << " %, wind " << text(weather, "wind_speed") << " m/s from " << text(weather, "wind_degrees")
              << "°\n";
    if (refresh.value("live", false)) {
        std::cout << "fetched      " << text(refresh, "fetched") << "\nnext         " << text(refresh, "next")
                  << "\n";
        if (!refresh["error"].is_null()) std::cout << "last error   " << text(refresh, "error") << "\n";
    } else {
        std::cout << "live weather off (no [weather] place in the configuration)\n";
    }
    std::cout << "sky          " << text(sky, "utc") << " = " << text(sky, "local") << " "
              << text(sky, "zone") << "\n";
}

} // namespace

// The callbacks run during parsing, after this function has returned. They therefore hold their
// option values through shared pointers or copies, while status is held by reference and must
// outlive the parse.
void addCtl(CLI::App& app, int& status) {
    CLI::App* cmd =
        app.add_subcommand("ctl", "Steer the running wallpaper (nimbrel run) through its control socket");
    // Unknown words are collected instead of making the parser throw, which lets the callback at
    // the end name the word and list the valid commands.
    cmd->allow_extras();
    auto json = std::make_shared<bool>(false);
    CLI::App* statusCmd = cmd->add_subcommand(
        "status",
        "What it shows: each output's size, scale, frames a second and state, the place, the weather, "
        "when it was fetched and the sky's time");
    statusCmd->add_flag("--json", *json, "JSON even on a terminal (a pipe always gets JSON)");
    statusCmd->callback([json, &status] {
        Json reply;
        std::string picture;
        // The nested braces build the object {"cmd": "status"}: a list made up of pairs that start
        // with a string becomes a JSON object.
        status = ask({{"cmd", "status"}}, reply, picture, 10.0);
        if (status != 0) return;
        // By now "ok" is known to be true, so it is dropped and the printed JSON holds just the
        // wallpaper's state.
        reply.erase("ok");
        if (*json || !::isatty(STDOUT_FILENO))
            std::cout << reply.dump(2) << "\n";
        else
            printTable(reply);
    });
    struct Simple {
        const char* name;
        const char* help;
        const char* done;
    };
    for (const Simple& s : {
             Simple{"pause", "Hold every output: nothing is drawn, the process sleeps, until resume",
                    "paused"},
             Simple{"resume", "Draw again after pause", "drawing again"},
             Simple{"refresh", "Fetch the weather now instead of at the next refresh",
                    "fetching the weather now"},
             Simple{"reload", "Read the preference file and the configuration file again", "reloaded"},
         }) {
        // The lambda captures these copies by value, since the loop variable is gone by the time
        // the command runs.
        const std::string name = s.name, done = s.done;
        cmd->add_subcommand(name, s.help)->callback([name, done, &status] {
            Json reply;
            std::string picture;
            status = ask({{"cmd", name}}, reply, picture, 10.0);
            if (status == 0) std::cout << done << "\n";
        });
    }
    auto words = std::make_shared<std::vector<std::string>>();
    CLI::App* shot = cmd->add_subcommand(
        "screenshot", "Write a PNG of an output's current picture to FILE (default output: the first)");
    shot->add_option("FILE", *words,
                     "[OUTPUT] FILE: the output (default: the first) and the PNG file to write")
        ->required()
        ->expected(1, 2);
    shot->callback([words, &status] {
        // The file is the last word in both forms: "ctl screenshot out.png" gives one word, "ctl
        // screenshot DP-1 out.png" puts the output first. The limit of one to two words guarantees
        // that back() has an element.
        const std::string file = words->back();
        const std::string output = words->size() == 2 ? words->front() : "";
        Json reply;
        std::string picture;
        status = ask({{"cmd", "screenshot"}, {"output", output}}, reply, picture, 30.0);
        if (status != 0) return;
        std::string error;
        // The picture travels over the socket and is written by this process, so a relative FILE
        // is resolved against the directory where the command was typed.
        if (!render::writeFile(file, std::vector<uint8_t>(picture.begin(), picture.end()), error)) {
            std::cerr << error << "\n";
            status = 1;
            return;
        }
        std::cout << "wrote " << file << " (" << reply.value("output", "") << ", " << reply.value("width", 0)
                  << "x" << reply.value("height", 0) << ")\n";
    });
    // CLI11 runs this parent callback after a chosen subcommand's own. Without the early return, a
    // successful "ctl pause" would end with the error message and status 2.
    cmd->callback([cmd, &status] {
        if (!cmd->get_subcommands().empty()) return;
        const auto extras = cmd->remaining();
        std::cerr << (extras.empty() ? std::string("which command?")
                                     : "unknown command \"" + extras.front() + "\"")
                  << " (the ctl commands: " << SUBCOMMANDS << "; see nimbrel ctl --help)\n";
        // A mistake on the command line gives 2, which scripts can tell apart from the 1 of a
        // request that failed.
        status = 2;
    });
}

} // namespace nimbrel::app
#endif
