// `nimbrel sim`: runs the wallpaper headless from a script and prints JSON lines. The script
// language and the JSON layout are a contract with scene authors and bug reports; keep both
// stable. Each runner looks its commands up in its own table: the built-in ones and the
// wallpaper's subsystems' are there from the start, and a front end adds its own (the stills'
// `snapshot`) to the runner it drives, so runners in one process never see each other's.
#pragma once

#include "wallpaper/Wallpaper.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

struct SimOptions {
    std::string sceneText; ///< empty: the default scene
    std::string sceneName = "scene.toml";
    std::string prefsPath; ///< empty: an empty store in memory
    uint64_t seed = 1;
    /// Lines the engine log keeps (0: every line, as a replayed run wants; a long-running
    /// window keeps a bounded tail).
    size_t logCapacity = 0;
};

/// One script line, cut into words ('#' comments removed), with its raw text kept.
struct SimLine {
    int number = 0;
    std::string raw;                ///< the whole line as written
    std::vector<std::string> words; ///< blank-separated, comment removed
};

class SimRunner;

/// A command handler: returns an error text for a line that cannot be run, or "" when it ran.
using SimCommand = std::function<std::string(SimRunner&, const SimLine&)>;

/// A hook run when a runner has built its wallpaper, before the script (the host reads
/// --prefs); returns an error text that stops the run, or "".
using SimSetup = std::function<std::string(SimRunner&, const SimOptions&)>;

class SimRunner {
public:
    /// A runner with the built-in commands and those of the wallpaper's subsystems.
    SimRunner(std::ostream& out, std::ostream& err);

    /// Adds a command to this runner, replacing one of the same name.
    void addCommand(std::string name, SimCommand command);
    /// Adds a set-up hook to this runner; hooks run in the order they were added.
    void addSetup(SimSetup setup);

    /// Runs a whole script; returns the exit status (0, or 2 for a script or start-up error).
    int run(const SimOptions& options, std::string_view script);

    Wallpaper& wallpaper() { return *_wallpaper; }
    Engine& engine() { return _wallpaper->engine(); }
    std::ostream& out() { return _out; }
    /// Whether the scene has been created (`start` or the first `frame`).
    bool sceneExists() const { return _wallpaper && _wallpaper->engine().sceneStarted(); }
    /// Creates the scene if it does not exist yet.
    void ensureScene();
    /// Runs one script line now (a live front end feeding host events); "" or the error.
    std::string runCommand(std::string_view text);

private:
    std::string runLine(const SimLine& line);
    std::ostream& _out;
    std::ostream& _err;
    std::map<std::string, SimCommand, std::less<>> _commands;
    std::vector<SimSetup> _setups;
    std::unique_ptr<Wallpaper> _wallpaper;
};

/// Adds the commands and set-up hooks of the wallpaper's subsystems (the host, the UI) to a
/// runner; every runner gets them when it is made. Defined with the component list.
void addSubsystemCommands(SimRunner& runner);

/// Splits a script line into words, dropping a '#' comment.
SimLine splitSimLine(int number, std::string_view raw);

} // namespace nimbrel
