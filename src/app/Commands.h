// Subcommands of the nimbrel command. Each adds itself to the CLI11 app and sets the exit
// status when it runs.
#pragma once

#include "weather/Geocoding.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace nimbrel::app {

using CommandSetup = std::function<void(CLI::App& app, int& status)>;

void addSim(CLI::App& app, int& status);
void addSky(CLI::App& app, int& status);
void addPrefs(CLI::App& app, int& status);
void addRender(CLI::App& app, int& status);
void addRun(CLI::App& app, int& status);
void addSaver(CLI::App& app, int& status);
void addWeather(CLI::App& app, int& status);
void addCtl(CLI::App& app, int& status);
void addSettings(CLI::App& app, int& status);

/// Adds `--seed`: a whole number from 0 to 2^64-1 ("-1" is refused rather than wrapped).
CLI::Option* addSeedOption(CLI::App* cmd, uint64_t& seed);

/// What a --place that takes a name or coordinates takes, for its help (weather, render).
extern const char* const PLACE_HELP;
/// The exit status of a place typed on the command line or in the configuration: 0 when one
/// was found, 2 for a name of no place or of several (a bad argument), 4 when the search could
/// not be reached, 5 when its reply was bad.
int placeStatus(const weather::ResolvedPlace& r);
/// "Paris, Île-de-France, France (48.8534,2.3488, Europe/Paris)": which place a name was taken for.
std::string describePlace(const weather::PlaceMatch& m);

/// The words of a `nimbrel saver` command line as CLI11 reads them: screen-saver daemons and
/// their users write a hack's long options with one dash (-window-id, -root), which become
/// two. Other commands' words stay as they are.
std::vector<std::string> hackOptionsSpelt(const std::string& commandPath, int argc, const char* const* argv);

/// Puts each command's examples under its --help (and so in the man page).
void addExamples(CLI::App& app);

/// The subcommand words of a command line ("prefs set"), the option values between them
/// skipped. A word that names no subcommand where one is wanted leaves its message in
/// `unknown` (naming the subcommands there are), the path stopping before it.
std::string commandPath(const CLI::App& app, int argc, const char* const* argv, std::string& unknown);

/// While it lives, every line written to std::cerr starts with `prefix` ("nimbrel prefs: "),
/// whichever layer writes it, so that a message says which command it comes from. Lines may
/// come from several threads: each write is whole under a lock.
class ErrorPrefix final : public std::streambuf {
public:
    explicit ErrorPrefix(std::string prefix);
    ~ErrorPrefix() override;
    ErrorPrefix(const ErrorPrefix&) = delete;
    ErrorPrefix& operator=(const ErrorPrefix&) = delete;

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void put(const char* s, std::streamsize n);
    std::string _prefix;
    std::streambuf* _target;
    std::ostream _unprefixed;
    std::mutex _mutex;
    bool _lineStart = true;
};

/// Standard error without the command's prefix, for output whose form is fixed by contract
/// (the sim's line-numbered script errors).
std::ostream& unprefixedErrors();

/// Reads a whole file; false when it cannot be read.
bool readFile(const std::string& path, std::string& out);

/// Reads the scene data file of --scene into `text` (an empty file is an empty scene, not the
/// built-in one); false after a message on stderr (not a regular file, too large, unreadable).
bool readSceneFile(const std::string& path, std::string& text);

/// How help shows the default files: by the variables that place them, not by this machine's
/// home folder (the man page says once what they stand for when unset).
inline constexpr const char* SHOWN_PREFERENCE_PATH =
    "$XDG_CONFIG_HOME/nimbrel/shared_prefs/nimbrel_preferences.xml";
inline constexpr const char* SHOWN_CONFIG_PATH = "$XDG_CONFIG_HOME/nimbrel/nimbrel.toml";
inline constexpr const char* SHOWN_CACHE_FOLDER = "$XDG_CACHE_HOME/nimbrel/weather";

/// Every subcommand, in the order `nimbrel --help` lists them.
std::vector<CommandSetup> commands();

/// The command's one-line description (its --help and man page).
inline constexpr const char* DESCRIPTION = "Nimbrel: a weather live wallpaper engine";

/// The whole command line: every subcommand with its examples. The binary and the generator of
/// the man page and the shell completions build it alike, so all three say the same.
void buildApp(CLI::App& app, int& status);

} // namespace nimbrel::app
