#include "render/Image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

#include <csetjmp>
#include <png.h>
#include <zlib.h>

namespace nimbrel::render {

namespace {

// Rows below which a strip of its own costs more in a thread's start than it saves.
constexpr int MIN_STRIP_ROWS = 96;
constexpr int MAX_STRIPS = 12;

// One strip of the image's rows, "sub" filtered and deflated as a part of the one zlib stream
// every IDAT chunk together holds: a strip that is not the last ends on a byte boundary with
// a sync flush, so that the next one's blocks simply follow; the last one ends the stream.
struct Strip {
    int firstRow = 0;
    int rows = 0;
    bool last = false;
    std::vector<uint8_t> deflated;
    uLong adler = 0;
    uLong filteredBytes = 0;
    bool ok = false;
};

void appendBytes(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void noFlush(png_structp) {}

// Deflates what `z` has in with `flush`, growing `out` while deflate fills it.
bool deflateInto(z_stream& z, int flush, std::vector<uint8_t>& out, size_t header) {
    for (;;) {
        const size_t used = header + z.total_out;
        if (out.size() - used < 64) out.resize(out.size() * 2);
        z.next_out = out.data() + used;
        z.avail_out = static_cast<uInt>(out.size() - used);
        const int rc = deflate(&z, flush);
        if (rc == Z_STREAM_END) return true;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
        // Done when deflate left room: it has taken all the input and flushed what was asked.
        if (z.avail_out != 0 && z.avail_in == 0 && flush != Z_FINISH) return true;
    }
}

void deflateStrip(const uint8_t* rgba, int width, Strip& strip) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    z_stream z{};
    // Raw deflate: the stream's header and its check are written once, around all the strips.
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return;
    // Room for the stream's header before the first strip; a sky deflates to a fifth or less.
    const size_t header = strip.firstRow == 0 ? 2 : 0;
    strip.deflated.resize(header + (rowBytes + 1) * static_cast<size_t>(strip.rows) / 4 + 256);
    std::vector<uint8_t> row(rowBytes + 1);
    row[0] = PNG_FILTER_VALUE_SUB;
    strip.adler = adler32(0L, Z_NULL, 0);
    bool ok = true;
    for (int y = 0; y < strip.rows && ok; ++y) {
        const uint8_t* in = rgba + static_cast<size_t>(strip.firstRow + y) * rowBytes;
        std::memcpy(row.data() + 1, in, std::min<size_t>(rowBytes, 4));
        for (size_t i = 4; i < rowBytes; ++i)
            row[1 + i] = static_cast<uint8_t>(in[i] - in[i - 4]);
        strip.adler = adler32(strip.adler, row.data(), static_cast<uInt>(row.size()));
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(row.size());
        ok = deflateInto(z, Z_NO_FLUSH, strip.deflated, header);
    }
    strip.filteredBytes = static_cast<uLong>(row.size() * static_cast<size_t>(strip.rows));
    strip.ok = ok && deflateInto(z, strip.last ? Z_FINISH : Z_SYNC_FLUSH, strip.deflated, header);
    strip.deflated.resize(header + z.total_out);
    deflateEnd(&z);
}

} // namespace

// Deflate's fastest level with its run-length strategy (matches of the byte before only) and
// the "sub" filter on every row: a sky's rows change slowly from left to right, so the filtered
// rows are mostly runs of small steps, and this is several times faster than a full search
// with a file no larger. The rows are deflated in strips on threads of their own: the same
// pixels, a few bytes more per strip (each starts without the last one's bytes before it).
std::vector<uint8_t> encodePng(const std::vector<uint8_t>& rgba, int width, int height) {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 ||
        rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return out;
    // A strip's filtered rows stay under a gigabyte, as zlib counts them in 32 bits and PNG
    // limits a chunk (a strip's part of the stream) to 2^31 bytes.
    const size_t filteredRow = static_cast<size_t>(width) * 4 + 1;
    const auto rowsAtMost = static_cast<int>(
        std::min<size_t>(static_cast<size_t>(height), std::max<size_t>((1u << 30) / filteredRow, 1)));
    const int cores = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
    const int count = std::max(
        {std::min({height / MIN_STRIP_ROWS, MAX_STRIPS, cores}), 1, (height + rowsAtMost - 1) / rowsAtMost});
    std::vector<Strip> strips(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Strip& s = strips[static_cast<size_t>(i)];
        s.firstRow = static_cast<int>(static_cast<int64_t>(height) * i / count);
        s.rows = static_cast<int>(static_cast<int64_t>(height) * (i + 1) / count) - s.firstRow;
        s.last = i == count - 1;
    }
    {
        std::vector<std::future<void>> others;
        for (int i = 1; i < count; ++i)
            others.push_back(std::async(std::launch::async, deflateStrip, rgba.data(), width,
                                        std::ref(strips[static_cast<size_t>(i)])));
        deflateStrip(rgba.data(), width, strips[0]);
    }
    uLong adler = strips[0].adler;
    for (const Strip& s : strips) {
        if (!s.ok) return out;
        if (&s != &strips[0]) adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.filteredBytes));
    }
    // The zlib header of a 32 KB window at the fastest level, and the check of all the rows.
    std::vector<uint8_t>& first = strips.front().deflated;
    first[0] = 0x78;
    first[1] = 0x01;
    std::vector<uint8_t>& lastPart = strips.back().deflated;
    for (int shift = 24; shift >= 0; shift -= 8)
        lastPart.push_back(static_cast<uint8_t>(adler >> shift));

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    // libpng reports errors by a long jump back here; nothing between owns a resource.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    size_t total = 64;
    for (const Strip& s : strips)
        total += s.deflated.size() + 12;
    out.reserve(total);
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The stream deflated here goes in as chunks of its own, the first part holding the stream's
    // header: libpng writes each with its length and CRC, as it does its own IDAT chunks.
    const png_byte idat[5] = "IDAT", iend[5] = "IEND";
    for (const Strip& s : strips)
        png_write_chunk(png, idat, s.deflated.data(), s.deflated.size());
    png_write_chunk(png, iend, nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

} // namespace nimbrel::render
