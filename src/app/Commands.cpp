#include "app/Commands.h"

#include "utils/TomlInput.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>

namespace nimbrel::app {

bool readFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return !f.bad();
}

bool readSceneFile(const std::string& path, std::string& text) {
    if (std::string error = readTomlFile(path, text); !error.empty()) {
        std::cerr << "cannot read scene file " << error << "\n";
        return false;
    }
    if (text.empty()) text = " ";
    return true;
}

CLI::Option* addSeedOption(CLI::App* cmd, uint64_t& seed) {
    auto whole = CLI::Validator(
        [](std::string& text) -> std::string {
            const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
                                text.size() <= 20;
            if (digits && (text.size() < 20 || text <= "18446744073709551615")) return "";
            return "the seed is a whole number from 0 to 18446744073709551615, not \"" + text + "\"";
        },
        "");
    return cmd->add_option("--seed", seed, "Seed of the engine's random numbers")
        ->default_val(1)
        ->check(whole);
}

namespace {

struct Examples {
    const char* path; ///< the command's words after "nimbrel"; "" for nimbrel itself
    std::vector<const char*> lines;
};

// Each a command line that works as written on a fresh machine (files named are made first).
const Examples EXAMPLES[] = {
    {"",
     {"nimbrel render --video day.mp4 --place 48.85,2.35 --date 2026-06-21 --size 540x960",
      "nimbrel run --timezone Europe/Paris", "nimbrel sky --lat 48.85 --lon 2.35 --date 2026-06-21"}},
    {"run",
     {"nimbrel run", "nimbrel run --timezone Asia/Kolkata --prefs my-prefs.xml",
      "nimbrel run --at 2026-12-21T16:00 --timezone Europe/Stockholm"}},
    {"render",
     {"nimbrel render --size 540x960 --out sky.png",
      "printf 'frame\\nsnapshot a.png\\nclock 2026-06-21T21:00:00\\nframe\\nsnapshot b.png\\n' | nimbrel "
      "render -",
      "nimbrel render --sheet sheet.png --place 59.33,18.07 --date 2026-12-21",
      "nimbrel render --sheet paris.png --place \"Paris, France\" --date 2026-06-21",
      "nimbrel render --video day.mp4 --place 48.85,2.35 --date 2026-06-21 --size 540x960",
      "nimbrel render --video dusk.webm --from 2026-06-21T20:00 --to 2026-06-21T23:00 --step 0.5 --timezone "
      "Europe/Paris"}},
    {"sim", {"printf 'frame 0.05 10\\ndump frame time\\n' | nimbrel sim --seed 3"}},
    {"sky", {"nimbrel sky --lat 48.85 --lon 2.35 --date 2026-06-21 --utc-offset 2 --json"}},
    {"weather",
     {"nimbrel weather --place 59.33,18.07 --once",
      "nimbrel weather --place 59.91,10.75 --source met-no --print",
      "nimbrel weather --place 59.65,17.92 --source metar --station ESSA --once"}},
    {"prefs", {"nimbrel prefs set weather_clouds_amount_float=40", "nimbrel prefs list"}},
    {"prefs list", {"nimbrel prefs --file prefs.xml list"}},
    {"prefs get", {"nimbrel prefs get weather_clouds_amount_float"}},
    {"prefs set",
     {"nimbrel prefs set weather_clouds_amount_float=40 general_debug_mode_bool=true",
      "nimbrel prefs set --type string my_note=hello"}},
    {"prefs unset", {"nimbrel prefs unset weather_clouds_amount_float"}},
    {"ctl", {"nimbrel ctl status", "nimbrel ctl pause", "nimbrel ctl screenshot now.png"}},
    {"ctl status", {"nimbrel ctl status", "nimbrel ctl status --json"}},
    {"ctl pause", {"nimbrel ctl pause"}},
    {"ctl resume", {"nimbrel ctl resume"}},
    {"ctl refresh", {"nimbrel ctl refresh"}},
    {"ctl reload", {"nimbrel ctl reload"}},
    {"ctl screenshot", {"nimbrel ctl screenshot now.png", "nimbrel ctl screenshot HDMI-1 hdmi.png"}},
    {"saver", {"nimbrel saver -root", "nimbrel saver -window-id 0x1a00007 --fps 20"}},
    {"settings", {"nimbrel settings", "nimbrel settings --prefs my-prefs.xml --config my-nimbrel.toml"}},
};

} // namespace

void addExamples(CLI::App& app) {
    for (const Examples& e : EXAMPLES) {
        CLI::App* cmd = &app;
        std::string_view path = e.path;
        while (cmd && !path.empty()) {
            const size_t space = path.find(' ');
            const std::string word(path.substr(0, space));
            path = space == std::string_view::npos ? "" : path.substr(space + 1);
            const auto found =
                cmd->get_subcommands([&word](CLI::App* sub) { return sub->get_name() == word; });
            cmd = found.empty() ? nullptr : found.front();
        }
        if (!cmd) continue; // a command this build leaves out (no renderer)
        std::string text = e.lines.size() > 1 ? "Examples:" : "Example:";
        for (const char* l : e.lines)
            text += std::string("\n  ") + l;
        // Examples come last, after what a command says of itself (weather's exit statuses).
        const std::string own = cmd->get_footer();
        cmd->footer(own.empty() ? text : own + "\n\n" + text);
    }
}

namespace {

// "(the prefs commands: list, get, set, unset; see nimbrel prefs --help)"
std::string theCommands(const CLI::App& cmd, const std::string& path) {
    std::string names;
    for (const CLI::App* sub : cmd.get_subcommands({}))
        names += (names.empty() ? "" : ", ") + sub->get_name();
    const std::string at = path.empty() ? "" : path + " ";
    return "(the " + at + "commands: " + names + "; see nimbrel " + at + "--help)";
}

} // namespace

std::string commandPath(const CLI::App& app, int argc, const char* const* argv, std::string& unknown) {
    unknown.clear();
    const CLI::App* cmd = &app;
    std::string path;
    bool helpOrVersion = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") break;
        if (a.size() > 1 && a[0] == '-') {
            helpOrVersion = helpOrVersion || a == "-h" || a == "--help" || a == "-V" || a == "--version";
            // An option's value is the next word, unless it came glued on with "=".
            const CLI::Option* o =
                a.find('=') == std::string_view::npos ? cmd->get_option_no_throw(std::string(a)) : nullptr;
            if (o && o->get_expected_max() > 0) ++i;
            continue;
        }
        const auto subs = cmd->get_subcommands({});
        if (subs.empty()) break; // the words from here are the command's arguments
        const auto found =
            std::find_if(subs.begin(), subs.end(), [a](const CLI::App* s) { return s->get_name() == a; });
        if (found == subs.end()) {
            unknown = "unknown command \"" + std::string(a) + "\" " + theCommands(*cmd, path);
            break;
        }
        cmd = *found;
        path += (path.empty() ? "" : " ") + cmd->get_name();
    }
    // Without its command, CLI11 would only say that one is required.
    if (i >= argc && !helpOrVersion && cmd->get_require_subcommand_min() > 0)
        unknown = "which command? " + theCommands(*cmd, path);
    return path;
}

std::vector<std::string> hackOptionsSpelt(const std::string& commandPath, int argc, const char* const* argv) {
    std::vector<std::string> words(argv, argv + argc);
    if (commandPath != "saver") return words;
    for (size_t i = 1; i < words.size() && words[i] != "--"; ++i)
        if (words[i].size() > 2 && words[i][0] == '-' && words[i][1] != '-') words[i].insert(0, 1, '-');
    return words;
}

namespace {

std::ostream* unprefixed = nullptr;

} // namespace

ErrorPrefix::ErrorPrefix(std::string prefix)
    : _prefix(std::move(prefix)), _target(std::cerr.rdbuf()), _unprefixed(_target) {
    unprefixed = &_unprefixed;
    std::cerr.rdbuf(this);
}

ErrorPrefix::~ErrorPrefix() {
    std::cerr.flush();
    std::cerr.rdbuf(_target);
    unprefixed = nullptr;
}

void ErrorPrefix::put(const char* s, std::streamsize n) {
    std::streamsize i = 0;
    while (i < n) {
        // A blank line gets none, nor does a progress bar, which redraws itself in place from a
        // carriage return on: it is no message.
        if (_lineStart && s[i] != '\n' && s[i] != '\r')
            _target->sputn(_prefix.data(), static_cast<std::streamsize>(_prefix.size()));
        std::streamsize j = i;
        while (j < n && s[j] != '\n')
            ++j;
        _lineStart = j < n;
        if (j < n) ++j;
        _target->sputn(s + i, j - i);
        i = j;
    }
}

int ErrorPrefix::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    std::lock_guard lock(_mutex);
    put(&ch, 1);
    return c;
}

std::streamsize ErrorPrefix::xsputn(const char* s, std::streamsize n) {
    std::lock_guard lock(_mutex);
    put(s, n);
    return n;
}

int ErrorPrefix::sync() {
    std::lock_guard lock(_mutex);
    return _target->pubsync();
}

std::ostream& unprefixedErrors() {
    return unprefixed ? *unprefixed : std::cerr;
}

void buildApp(CLI::App& app, int& status) {
    app.require_subcommand(1);
    app.set_version_flag("-V,--version", std::string("nimbrel ") + NIMBREL_VERSION,
                         "Print the version and exit");
    for (auto& setup : commands())
        setup(app, status);
    addExamples(app);
}

std::vector<CommandSetup> commands() {
#ifdef NIMBREL_HAVE_RENDER
    return {addRun, addRender, addSim, addSky, addPrefs, addWeather, addCtl, addSaver, addSettings};
#else
    return {addSim, addSky, addPrefs, addWeather, addSettings};
#endif
}

} // namespace nimbrel::app
