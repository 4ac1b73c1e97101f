// Touched heap for a run that makes its stills and exits. Its large buffers (the render
// targets the GL driver makes at the first frame, the pixels read back) each cost the CPU a
// page fault per 4 KB the first time they are written: at 1080 x 1920 on a software rasteriser,
// a sixth of the time to the first still. A HeapWarmer writes that much of the heap on threads
// of its own while the driver loads, and has the heap keep it when freed, so that those buffers
// get pages already touched. Freed memory stays with the process for the rest of its life
// instead of going back to the system, which suits a run that exits after its stills and not a
// long one. glibc's heap only; elsewhere it does nothing. `nimbrel render` makes one before its
// GL context. Main thread.
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

namespace nimbrel::frontend {

class HeapWarmer {
public:
    /// Starts touching about `bytes` of the heap; below 16 MB it does nothing.
    explicit HeapWarmer(size_t bytes);
    /// finish()
    ~HeapWarmer();
    HeapWarmer(const HeapWarmer&) = delete;
    HeapWarmer& operator=(const HeapWarmer&) = delete;

    /// Waits for the threads and gives the touched memory back to the heap.
    void finish();

private:
    char* _pool = nullptr;
    std::vector<std::thread> _threads;
};

/// What a still of this size warms: its targets and read-back, about 56 bytes a pixel, at
/// most 256 MB.
size_t stillWarmBytes(int width, int height);

} // namespace nimbrel::frontend
