#include "support/Png.h"

#include <png.h>

#include <fstream>
#include <iterator>

namespace nimbrel::test {

std::vector<uint8_t> decodePng(const std::vector<uint8_t>& file, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> pixels;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return pixels;
    image.format = PNG_FORMAT_RGBA;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    png_image_free(&image);
    return pixels;
}

std::vector<uint8_t> readPng(const std::string& path, int& width, int& height) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    return decodePng(bytes, width, height);
}

} // namespace nimbrel::test
