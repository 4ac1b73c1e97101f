// Runs the nimbrel binary (NIMBREL_BINARY) as a user does: in a folder, with an environment,
// its standard output and error kept apart; or on a pseudo-terminal, as at a shell prompt.
#pragma once

#include <string>

namespace nimbrel::test {

struct BinaryRun {
    int status = -1; ///< the exit status; 128 + N for a signal N; -1 when it could not run
    std::string out;
    std::string err;
};

/// `args` as a shell would split them (quote with '...'); `env` is prefixed ("PATH=/x").
BinaryRun runBinary(const std::string& args, const std::string& dir, const std::string& env = "");

/// On a pseudo-terminal: standard output and error together, as the terminal shows them.
BinaryRun runBinaryOnTerminal(const std::string& args, const std::string& dir);

/// Whether a program is on PATH.
bool haveProgram(const std::string& name);

} // namespace nimbrel::test
