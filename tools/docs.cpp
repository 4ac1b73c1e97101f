// nimbrel-docs: writes nimbrel(1) and the shell completions from the command line's own tree.
// Usage: nimbrel-docs VERSION DATE MANPAGE BASH ZSH FISH (run by the build for the package).
#include "app/Docs.h"
#include "app/Commands.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::cerr << "usage: nimbrel-docs VERSION DATE MANPAGE BASH ZSH FISH\n";
        return 2;
    }
    CLI::App app{nimbrel::app::DESCRIPTION, "nimbrel"};
    int status = 0;
    nimbrel::app::buildApp(app, status);
    const std::string texts[] = {nimbrel::app::manPage(app, argv[1], argv[2]),
                                 nimbrel::app::bashCompletion(app), nimbrel::app::zshCompletion(app),
                                 nimbrel::app::fishCompletion(app)};
    for (int i = 0; i < 4; ++i) {
        std::ofstream f(argv[3 + i], std::ios::binary);
        f << texts[i];
        if (!f) {
            std::cerr << "cannot write " << argv[3 + i] << "\n";
            return 1;
        }
    }
    return 0;
}
