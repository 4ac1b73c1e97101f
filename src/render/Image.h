// PNG stills: encodes RGBA8 pixels (top row first) with libpng, tuned for speed, in memory or to a
// file. Used by `nimbrel render` and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel::render {

/// The PNG file of an image; empty on failure.
std::vector<uint8_t> encodePng(const std::vector<uint8_t>& rgba, int width, int height);

/// Writes bytes to a file, replacing it; false with `error` set when that fails.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

} // namespace nimbrel::render
