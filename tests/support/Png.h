// Reading a PNG back, for tests that measure what a picture shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel::test {

/// The RGBA pixels libpng reads back from a file's bytes; empty when it refuses them.
std::vector<uint8_t> decodePng(const std::vector<uint8_t>& file, int& width, int& height);

/// The same from a file on disk; empty when it cannot be read.
std::vector<uint8_t> readPng(const std::string& path, int& width, int& height);

} // namespace nimbrel::test
