// The Debian package as `cpack -G DEB` makes it from this build tree: lintian accepts it, its
// fields name what it needs, and what it installs runs (the binary, its man page, the bash
// and fish completions). Skipped where the Debian tools are missing.
#include "support/Backends.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <utility>

namespace {

namespace fs = std::filesystem;

struct Shell {
    int status = -1;
    std::string out; ///< standard output and error
};

Shell shell(const std::string& cmd) {
    Shell r;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

bool have(const char* program) {
    return shell(std::string("command -v ") + program).status == 0;
}

TEST(Package, BuildsPassesLintianAndRuns) {
    if (!have("dpkg-deb") || !have("cpack") || !have("dpkg-shlibdeps"))
        GTEST_SKIP() << "dpkg-deb, dpkg-shlibdeps or cpack is missing: the Debian package is not built here";
    const char* binary = std::getenv("NIMBREL_BINARY");
    ASSERT_NE(binary, nullptr);
    const fs::path build = fs::path(binary).parent_path();
    nimbrel::test::TempDir dir;
    const Shell pack = shell("cd '" + dir.path() + "' && cpack -G DEB --config '" +
                             (build / "CPackConfig.cmake").string() + "' -B '" + dir.path() + "'");
    ASSERT_EQ(pack.status, 0) << pack.out;
    const std::string deb = dir.file("nimbrel_0.1.0-1_amd64.deb");
    ASSERT_TRUE(fs::exists(deb)) << pack.out;

    if (have("lintian")) {
        const Shell lint =
            shell("lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs '" + deb + "'");
        EXPECT_EQ(lint.status, 0) << lint.out;
        EXPECT_EQ(lint.out.find("E: "), std::string::npos) << lint.out;
    } else {
        std::fprintf(stderr, "note: lintian is not installed; the package was built but not checked\n");
    }

    const Shell fields = shell("dpkg-deb -f '" + deb + "' Depends Recommends Suggests");
    const std::string depends = fields.out.substr(0, fields.out.find('\n'));
    for (const char* library : {"libc6 (>=", "libpng16-16", "libcurl4 (>="})
        EXPECT_NE(depends.find(library), std::string::npos) << "found by dpkg-shlibdeps\n" << fields.out;
    // A backend's libraries come with the backend, and a build that leaves it out needs none of them.
    const std::pair<const char*, bool> backends[] = {{"libglfw3", nimbrel::test::HAVE_WINDOW},
                                                     {"libx11-6", nimbrel::test::HAVE_X11},
                                                     {"libwayland-client0", nimbrel::test::HAVE_WAYLAND}};
    for (const auto& [library, built] : backends)
        EXPECT_EQ(depends.find(library) != std::string::npos, built) << library << "\n" << fields.out;
    EXPECT_NE(fields.out.find("Recommends: libgl1-mesa-dri"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Suggests: ffmpeg"), std::string::npos) << fields.out;

    const std::string root = dir.file("root");
    ASSERT_EQ(shell("dpkg-deb -x '" + deb + "' '" + root + "'").status, 0);
    for (const char* file :
         {"usr/bin/nimbrel", "usr/share/man/man1/nimbrel.1.gz",
          "usr/share/bash-completion/completions/nimbrel", "usr/share/zsh/vendor-completions/_nimbrel",
          "usr/share/fish/vendor_completions.d/nimbrel.fish", "usr/share/doc/nimbrel/copyright",
          "usr/share/doc/nimbrel/changelog.Debian.gz"})
        EXPECT_TRUE(fs::exists(fs::path(root) / file)) << file;
    const Shell help = shell("'" + root + "/usr/bin/nimbrel' --help");
    EXPECT_EQ(help.status, 0) << help.out;

    // The man page says what --help says, command by command.
    const std::string man = shell("gzip -dc '" + root + "/usr/share/man/man1/nimbrel.1.gz'").out;
    for (const char* text :
         {".TH NIMBREL 1", ".SS \"nimbrel render [OPTIONS] [SCRIPT]\"", "\\fB\\-\\-video\\fR",
          "Write a time\\-lapse video instead", ".SS \"nimbrel prefs set", "nimbrel sky \\-\\-lat"})
        EXPECT_NE(man.find(text), std::string::npos) << text;
    // The bash completion completes the commands and their options.
    const std::string complete = "source '" + root +
                                 "/usr/share/bash-completion/completions/nimbrel'; COMP_WORDS=(nimbrel %s); "
                                 "COMP_CWORD=%d; _nimbrel; echo \"${COMPREPLY[*]}\"";
    auto completions = [&](const std::string& words, int cword) {
        char script[1024];
        std::snprintf(script, sizeof script, complete.c_str(), words.c_str(), cword);
        return shell("bash -c '" + std::string(script) + "'").out;
    };
    EXPECT_EQ(completions("ren", 1), "render\n");
    EXPECT_EQ(completions("render --vi", 2), "--video\n");
    EXPECT_EQ(completions("prefs s", 2), "set\n");

    // So does the fish one, where fish is installed: the candidates, without their descriptions.
    if (!have("fish")) {
        std::fprintf(stderr, "note: fish is not installed; its completion was not checked\n");
        return;
    }
    const std::string fish = root + "/usr/share/fish/vendor_completions.d/nimbrel.fish";
    const Shell syntax = shell("fish -n '" + fish + "'");
    EXPECT_EQ(syntax.status, 0) << syntax.out;
    auto fishCompletions = [&](const std::string& line) {
        return shell("fish --no-config -c 'source \"" + fish + "\"; complete -C \"" + line + "\"' | cut -f1")
            .out;
    };
    EXPECT_EQ(fishCompletions("nimbrel ren"), "render\n");
    EXPECT_EQ(fishCompletions("nimbrel render --vi"), "--video\n");
    EXPECT_EQ(fishCompletions("nimbrel prefs s"), "set\n");
    EXPECT_EQ(fishCompletions("nimbrel prefs set --ty"), "--type\n");
    EXPECT_EQ(fishCompletions("nimbrel prefs --fi"), "--file\n");
}

} // namespace

namespace {

// `cpack` run in the source tree (as the README's command does from the top) leaves nothing
// for git to show.
TEST(Package, WhatCpackLeavesIsIgnoredByGit) {
    const char* source = std::getenv("NIMBREL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    if (!have("git") || shell("git -C '" + std::string(source) + "' rev-parse").status != 0)
        GTEST_SKIP() << "not a git checkout";
    for (const char* path : {"_CPack_Packages/Linux/DEB/nimbrel_0.1.0-1_amd64/usr/bin/nimbrel",
                             "nimbrel_0.1.0-1_amd64.deb", "nimbrel-dbgsym_0.1.0-1_amd64.ddeb",
                             "CPackConfig.cmake", "CPackSourceConfig.cmake", "install_manifest.txt"})
        EXPECT_EQ(
            shell("git -C '" + std::string(source) + "' check-ignore -q --no-index '" + path + "'").status, 0)
            << path;
}

} // namespace
