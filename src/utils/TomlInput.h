// What a TOML file must pass before toml++ parses it (the scene data and the weather
// configuration alike). toml++ recurses once per level of tables, dotted keys, arrays and
// inline tables, and a file of tens of thousands of levels overflows the stack; a file that
// is a FIFO or a device would block the reader. Both are refused here with a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nimbrel {

/// Far above any scene (the built-in one is 16 KB) or configuration, low enough to bound memory.
constexpr size_t TOML_FILE_LIMIT = size_t{4} << 20;
/// Levels of nesting a file may reach: table headers, dotted keys, arrays and inline tables
/// counted together. The scene data uses three or four.
constexpr int TOML_NESTING_LIMIT = 128;

/// Reads a TOML file whole into `out`: a regular file only, of at most TOML_FILE_LIMIT bytes.
/// "" or why not, naming the path.
std::string readTomlFile(const std::string& path, std::string& out);

/// "" when toml++ may parse `text`; else why not, as "SOURCE:LINE: ..." (too large, nested
/// deeper than TOML_NESTING_LIMIT). Strings and comments hold no nesting.
std::string tomlInputFault(std::string_view text, std::string_view sourceName);

} // namespace nimbrel
