// Subcommands of the nimbrel command. Each adds itself to the CLI11 app and sets the exit
// status when it runs.
#pragma once

#include <CLI/CLI.hpp>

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

/// Reads a whole file; false when it cannot be read.
bool readFile(const std::string& path, std::string& out);

/// Every subcommand, in the order `nimbrel --help` lists them.
std::vector<CommandSetup> commands();

} // namespace nimbrel::app
