#include "frontend/offline/HeapWarmer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace nimbrel::frontend {

namespace {

constexpr int THREADS = 6;
constexpr size_t BYTES_PER_PIXEL = 56;
constexpr size_t MOST_BYTES = size_t{256} << 20;
constexpr size_t LEAST_BYTES = size_t{16} << 20;

} // namespace

HeapWarmer::HeapWarmer(size_t bytes) {
#ifdef __GLIBC__
    // A small still's buffers fault little, and the heap is best left as it is.
    if (bytes < LEAST_BYTES) return;
    // Buffers up to this size come from the heap instead of a mapping of their own (which
    // would be new, untouched pages each time), and freeing never gives the heap's top back.
    const int limit = static_cast<int>(std::min(bytes * 2, size_t{1} << 30));
    if (!mallopt(M_MMAP_THRESHOLD, limit) || !mallopt(M_TRIM_THRESHOLD, limit * 2)) return;
    _pool = static_cast<char*>(std::malloc(bytes));
    if (!_pool) return;
    const size_t part = bytes / THREADS;
    for (int i = 0; i < THREADS; ++i) {
        const size_t from = part * static_cast<size_t>(i), size = i == THREADS - 1 ? bytes - from : part;
        _threads.emplace_back([p = _pool + from, size] { std::memset(p, 0, size); });
    }
#else
    (void)bytes;
#endif
}

HeapWarmer::~HeapWarmer() {
    finish();
}

void HeapWarmer::finish() {
    for (std::thread& t : _threads)
        t.join();
    _threads.clear();
    std::free(_pool);
    _pool = nullptr;
}

size_t stillWarmBytes(int width, int height) {
    const size_t pixels = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    return std::min(pixels * BYTES_PER_PIXEL, MOST_BYTES);
}

} // namespace nimbrel::frontend
