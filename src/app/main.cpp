// The nimbrel command: one binary, a subcommand per job.
#include "app/Commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>

int main(int argc, char** argv) {
    // Named, so that help says "nimbrel" rather than the path it was started by.
    CLI::App app{nimbrel::app::DESCRIPTION, "nimbrel"};
    int status = 0;
    nimbrel::app::buildApp(app, status);
    // CLI11 would answer a misspelt command with "A subcommand is required" (or the top help,
    // after --help); naming the word and the commands there are is what helps.
    std::string unknown;
    const std::string path = nimbrel::app::commandPath(app, argc, argv, unknown);
    const std::string command = path.substr(0, path.find(' '));
    nimbrel::app::ErrorPrefix prefix(command.empty() ? "nimbrel: " : "nimbrel " + command + ": ");
    if (!unknown.empty()) {
        std::cerr << unknown << "\n";
        return 2;
    }
    std::vector<std::string> words = nimbrel::app::hackOptionsSpelt(path, argc, argv);
    try {
        // CLI11 takes a list of words in reverse, without the program's name.
        words.erase(words.begin());
        std::reverse(words.begin(), words.end());
        app.parse(words);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    return status;
}
