// Subcommands of the nimbrel command. Each adds itself to the CLI11 app and sets the exit
// status when it runs.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nimbrel::app {

using CommandSetup = std::function<void(CLI::App& app, int& status)>;

void addSim(CLI::App& app, int& status);
void addSky(CLI::App& app, int& status);
void addPrefs(CLI::App& app, int& status);
void addRender(CLI::App& app, int& status);
void addRun(CLI::App& app, int& status);
void addWeather(CLI::App& app, int& status);
void addSettings(CLI::App& app, int& status);

/// Adds `--seed`: a whole number from 0 to 2^64-1 ("-1" is refused rather than wrapped).
CLI::Option* addSeedOption(CLI::App* cmd, uint64_t& seed);

/// Puts each command's examples under its --help (and so in the man page).
void addExamples(CLI::App& app);

/// The message for a first argument that names no subcommand, or "" when it names one (or
/// there is none).
std::string unknownCommand(const CLI::App& app, int argc, const char* const* argv);

/// Reads a whole file; false when it cannot be read.
bool readFile(const std::string& path, std::string& out);

/// Reads the scene data file of --scene into `text` (an empty file is an empty scene, not the
/// built-in one); false after a message on stderr (not a regular file, too large, unreadable).
bool readSceneFile(const std::string& path, std::string& text);

/// Every subcommand, in the order `nimbrel --help` lists them.
std::vector<CommandSetup> commands();

/// The command's one-line description (its --help and man page).
inline constexpr const char* DESCRIPTION = "Nimbrel: a weather live wallpaper engine";

/// The whole command line: every subcommand with its examples. The binary and the generator of
/// the man page and the shell completions build it alike, so all three say the same.
void buildApp(CLI::App& app, int& status);

} // namespace nimbrel::app
