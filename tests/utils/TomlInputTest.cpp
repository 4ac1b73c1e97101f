// The check a TOML file passes before toml++ parses it: nesting toml++ would recurse through
// to a stack overflow is refused with the line; nesting inside strings and comments is text.
#include "utils/TomlInput.h"

#include "support/TempDir.h"
#include "wallpaper/Wallpaper.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace nimbrel;

namespace {

std::string repeat(std::string_view part, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += part;
    return out;
}

/// [a.a. ... .a] of `levels` parts.
std::string header(int levels) {
    return "[" + repeat("a.", levels - 1) + "a]\n";
}

} // namespace

TEST(TomlInput, NestingBeyondTheLimitIsRefusedWithItsLine) {
    const int most = TOML_NESTING_LIMIT;
    struct Case {
        std::string text;
        int line; ///< of the refusal; 0 when the text passes
    };
    const Case cases[] = {
        // Each kind at the limit passes, one more level is refused.
        {header(most), 0},
        {header(most + 1), 1},
        {"[[" + repeat("a.", most) + "a]]\n", 1},
        {repeat("a.", most) + "a = 1\n", 0},
        {repeat("a.", most + 1) + "a = 1\n", 1},
        {"a = " + repeat("[", most) + repeat("]", most) + "\n", 0},
        {"a = " + repeat("[", most + 1) + repeat("]", most + 1) + "\n", 1},
        {"a = " + repeat("{a=", most) + "1" + repeat("}", most) + "\n", 0},
        {"a = " + repeat("{a=", most + 1) + "1" + repeat("}", most + 1) + "\n", 1},
        // The kinds add up: a header's parts, a key's parts, arrays and inline tables.
        {"x = 1\n" + header(most - 3) + "b.c = [{d = 1}]\n", 0},
        {"x = 1\n" + header(most - 3) + "b.c = [{d = [1]}]\n", 3},
        {"x = 1\n" + header(most - 3) + "b.c = [{d.e.f = 1}]\n", 3},
        {"a = [\n  [\n" + repeat("[", most) + "\n", 3},
        // An array that closes gives its levels back.
        {repeat("a = " + repeat("[", most) + repeat("]", most) + "\n", 3), 0},
        {"a = [" + repeat("[],", 3 * most) + "]\n", 0},
        // A header of 50,000 levels, the size that overflowed the parser's stack.
        {header(50'000), 1},
        {"a = " + repeat("[", 50'000) + "\n", 1},
    };
    for (const Case& c : cases) {
        const std::string fault = tomlInputFault(c.text, "f.toml");
        if (c.line == 0)
            EXPECT_EQ(fault, "") << c.text.substr(0, 80);
        else
            EXPECT_EQ(fault, "f.toml:" + std::to_string(c.line) + ": nested deeper than " +
                                 std::to_string(most) +
                                 " levels (table headers, dotted keys, arrays and inline tables together)")
                << c.text.substr(0, 80);
    }
}

TEST(TomlInput, StringsAndCommentsHoldNoNesting) {
    const std::string deep = repeat("[{", 200);
    const std::string texts[] = {
        "a = \"" + deep + "\"\n",
        "a = '" + deep + "'\n",
        "a = \"\\\"" + deep + "\"\n",
        "a = \"\"\"\n" + deep + "\n\"\"\"\n",
        "a = \"\"\"\"\"" + deep + "\"\"\"\"\"\n",
        "a = '''\n'" + deep + "\n'''''\n",
        "a = 1 # " + deep + "\n",
        "# " + deep + "\n",
        "[\"a." + repeat("a.", 200) + "\"]\n",
        "['" + repeat("]", 200) + "'.b]\n" + "c = \"" + deep + "\"\n",
        "a = [\"" + deep + "\", '" + deep + "']\n",
        "a = {b = \"" + deep + "\", c = 1}\n",
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(tomlInputFault(text, "f.toml"), "") << text;
        // Each is TOML the parser reads.
        EXPECT_NO_THROW(toml::parse(text)) << text;
    }
    // A string's end is found, so nesting after it counts.
    EXPECT_NE(tomlInputFault("a = \"\"\"x\"\"\"\"\"\nb = " + repeat("[", 200) + "\n", "f.toml"), "");
    EXPECT_NE(tomlInputFault("a = 'x' # [\nb = " + repeat("[", 200) + "\n", "f.toml"), "");
}

TEST(TomlInput, TheBuiltInSceneAndAConfigurationPass) {
    EXPECT_EQ(tomlInputFault(defaultSceneText(), "scene.toml"), "");
    const std::string config =
        "[weather]\nplace = \"59.33,18.07\" # Stockholm\nsource = 'met-no'\n"
        "user_agent = \"\"\"me@example.invalid\"\"\"\n[a.b]\nc.d = [[1, 2], {e = 3}]\n";
    EXPECT_EQ(tomlInputFault(config, "nimbrel.toml"), "");
}

TEST(TomlInput, TooLargeIsRefused) {
    const std::string text(TOML_FILE_LIMIT + 1, '#');
    EXPECT_EQ(tomlInputFault(text, "f.toml"),
              "f.toml is larger than " + std::to_string(TOML_FILE_LIMIT) + " bytes");
    EXPECT_EQ(tomlInputFault(std::string_view(text).substr(0, TOML_FILE_LIMIT), "f.toml"), "");
}

TEST(TomlInput, OnlyARegularFileIsRead) {
    test::TempDir dir;
    const std::string fifo = dir.file("fifo.toml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = dir.file("large.toml");
    test::writeText(large, "");
    ASSERT_EQ(::truncate(large.c_str(), static_cast<off_t>(TOML_FILE_LIMIT + 1)), 0);
    test::writeText(dir.file("good.toml"), "a = 1\n");
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {fifo, fifo + " is not a regular file (a FIFO)"},
        {dir.path(), dir.path() + " is not a regular file (a folder)"},
        {"/dev/null", "/dev/null is not a regular file (a device)"},
        {large, large + " is larger than " + std::to_string(TOML_FILE_LIMIT) + " bytes"},
        {dir.file("none.toml"), dir.file("none.toml") + ": No such file or directory"},
        {dir.file("good.toml"), ""},
    };
    for (const Case& c : cases) {
        std::string text;
        // A FIFO without a writer would block a reader that opened it to read.
        EXPECT_EQ(readTomlFile(c.path, text), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(text, "a = 1\n");
        }
    }
}
