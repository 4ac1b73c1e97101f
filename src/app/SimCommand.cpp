#include "app/Commands.h"

#include "wallpaper/Sim.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

namespace nimbrel::app {

void addSim(CLI::App& app, int& status) {
    auto opts = std::make_shared<SimOptions>();
    auto scenePath = std::make_shared<std::string>();
    auto script = std::make_shared<std::string>("-");
    CLI::App* sim =
        app.add_subcommand("sim", "Run the wallpaper headless from a script and print JSON lines");
    sim->add_option("--scene", *scenePath, "Scene data file (default: the built-in scene)");
    sim->add_option("--prefs", opts->prefsPath, "Preference file to start from (default: an empty store)");
    addSeedOption(sim, opts->seed);
    sim->add_option("SCRIPT", *script, "Script file, or - for standard input")->default_val("-");
    sim->callback([opts, scenePath, script, &status] {
        if (!scenePath->empty()) {
            if (!readSceneFile(*scenePath, opts->sceneText)) {
                status = 2;
                return;
            }
            opts->sceneName = *scenePath;
        }
        std::string text;
        if (*script == "-") {
            text.assign(std::istreambuf_iterator<char>(std::cin), {});
        } else if (!readFile(*script, text)) {
            std::cerr << "cannot read script " << *script << "\n";
            status = 2;
            return;
        }
        // The script's errors keep the sim's own form ("line N: ..."), which scripts rely on.
        SimRunner runner(std::cout, unprefixedErrors());
        status = runner.run(*opts, text);
    });
}

} // namespace nimbrel::app
