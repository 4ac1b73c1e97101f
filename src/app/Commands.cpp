#include "app/Commands.h"

#include "utils/TomlInput.h"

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
      "nimbrel render --video day.mp4 --place 48.85,2.35 --date 2026-06-21 --size 540x960",
      "nimbrel render --video dusk.webm --from 2026-06-21T20:00 --to 2026-06-21T23:00 --step 0.5 --timezone "
      "Europe/Paris"}},
    {"sim", {"printf 'frame 0.05 10\\ndump frame time\\n' | nimbrel sim --seed 3"}},
    {"sky", {"nimbrel sky --lat 48.85 --lon 2.35 --date 2026-06-21 --utc-offset 2 --json"}},
    {"prefs", {"nimbrel prefs set weather_clouds_amount_float=40", "nimbrel prefs list"}},
    {"prefs list", {"nimbrel prefs --file prefs.xml list"}},
    {"prefs get", {"nimbrel prefs get weather_clouds_amount_float"}},
    {"prefs set",
     {"nimbrel prefs set weather_clouds_amount_float=40 general_debug_mode_bool=true",
      "nimbrel prefs set --type string my_note=hello"}},
    {"prefs unset", {"nimbrel prefs unset weather_clouds_amount_float"}},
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
        cmd->footer(text);
    }
}

std::string unknownCommand(const CLI::App& app, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a.empty() || a[0] == '-') continue;
        std::string names;
        for (const CLI::App* sub : app.get_subcommands({})) {
            if (sub->get_name() == a) return "";
            names += (names.empty() ? "" : ", ") + sub->get_name();
        }
        return "unknown command \"" + std::string(a) + "\" (the commands: " + names + "; see nimbrel --help)";
    }
    return "";
}

void buildApp(CLI::App& app, int& status) {
    app.require_subcommand(1);
    for (auto& setup : commands())
        setup(app, status);
    addExamples(app);
}

std::vector<CommandSetup> commands() {
#ifdef NIMBREL_HAVE_RENDER
    return {addRun, addRender, addSim, addSky, addPrefs, addWeather, addSettings};
#else
    return {addSim, addSky, addPrefs, addWeather, addSettings};
#endif
}

} // namespace nimbrel::app
