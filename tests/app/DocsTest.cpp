// nimbrel(1) as the build writes it: complete where a user looks things up (what each exit
// status means, which files the program reads and writes), and the same on any machine.
#include "app/Docs.h"
#include "app/Commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string manPage() {
    CLI::App app{nimbrel::app::DESCRIPTION, "nimbrel"};
    int status = 0;
    nimbrel::app::buildApp(app, status);
    return nimbrel::app::manPage(app, "0.1.0", "2026-06-21");
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(ManPage, NamesEveryExitStatusAndFile) {
    const std::string man = manPage();
    const size_t exit = man.find(".SH EXIT STATUS"), files = man.find(".SH FILES");
    ASSERT_NE(exit, std::string::npos);
    ASSERT_NE(files, std::string::npos);
    const std::string statuses = man.substr(exit, files - exit);
    for (const char* status : {".TP\n0\n", ".TP\n1\n", ".TP\n2\n", ".TP\n4\n", ".TP\n5\n", ".TP\n130\n"})
        EXPECT_NE(statuses.find(status), std::string::npos) << status << "\n" << statuses;
    const std::string named = man.substr(files);
    for (const char* file : {"$XDG_CONFIG_HOME/nimbrel/shared_prefs/nimbrel_preferences.xml",
                             "$XDG_CONFIG_HOME/nimbrel/nimbrel.toml", "$XDG_CACHE_HOME/nimbrel/weather/",
                             "/usr/lib/systemd/user/nimbrel.service", "~/.local/share/systemd/user/"})
        EXPECT_NE(named.find(file), std::string::npos) << file << "\n" << named;
    // What the variables stand for when unset is said once, and the store's phone layout once.
    EXPECT_EQ(count(man, "\\fI~/.config\\fR"), 1u) << man;
    EXPECT_EQ(count(man, "Android"), 1u) << man;
    EXPECT_EQ(count(man, "launcher"), 0u) << man;
}

TEST(ManPage, NamesNoFolderOfTheMachineThatBuiltIt) {
    const char* home = std::getenv("HOME");
    const std::string saved = home ? home : "";
    setenv("HOME", "/home/builder-of-nimbrel", 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CACHE_HOME");
    const std::string man = manPage();
    if (home) setenv("HOME", saved.c_str(), 1);
    EXPECT_EQ(man.find("builder-of-nimbrel"), std::string::npos) << man;
    EXPECT_NE(man.find("(default: $XDG_CONFIG_HOME/nimbrel/shared_prefs/nimbrel_preferences.xml)"),
              std::string::npos);
    EXPECT_NE(man.find("(default: $XDG_CACHE_HOME/nimbrel/weather)"), std::string::npos);
}

} // namespace
