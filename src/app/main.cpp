// The nimbrel command: one binary, a subcommand per job.
#include "app/Commands.h"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
    CLI::App app{nimbrel::app::DESCRIPTION};
    int status = 0;
    nimbrel::app::buildApp(app, status);
    // CLI11 would answer a misspelt command with "A subcommand is required" (or the top help,
    // after --help); naming the word is what helps.
    if (const std::string unknown = nimbrel::app::unknownCommand(app, argc, argv); !unknown.empty()) {
        std::cerr << "nimbrel: " << unknown << "\n";
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    return status;
}
