// The man page nimbrel(1) and the bash, zsh and fish completions, written from the command line's
// own tree (its options, descriptions, defaults and examples), so that they say what --help
// says. A build step runs them (the nimbrel-docs program) for the package.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace nimbrel::app {

/// nimbrel(1) in roff; `date` is "YYYY-MM-DD" for its header.
std::string manPage(const CLI::App& app, const std::string& version, const std::string& date);
/// A bash completion script (for /usr/share/bash-completion/completions/nimbrel).
std::string bashCompletion(const CLI::App& app);
/// A zsh completion function (for /usr/share/zsh/vendor-completions/_nimbrel).
std::string zshCompletion(const CLI::App& app);
/// A fish completion script (for /usr/share/fish/vendor_completions.d/nimbrel.fish).
std::string fishCompletion(const CLI::App& app);

} // namespace nimbrel::app
