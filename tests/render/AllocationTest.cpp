// Steady-state frames allocate nothing: counts every operator new of this test program
// while a frame renders (the driver's own C allocations are not ours and are not counted).
#include "RenderFixture.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

// The replacements below pair operator new with free on purpose: GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};
} // namespace

// Every form is replaced, so that whatever the driver's libraries allocate with one of them
// they free with the matching one.
namespace {
void* allocate(std::size_t size, std::size_t align = 0) noexcept {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    if (align <= alignof(std::max_align_t)) return std::malloc(size);
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}
void* allocateOrThrow(std::size_t size, std::size_t align = 0) {
    if (void* p = allocate(size, align)) return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t n) {
    return allocateOrThrow(n);
}
void* operator new[](std::size_t n) {
    return allocateOrThrow(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return allocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return allocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace nimbrel::render::test {

TEST_F(RenderTest, SteadyFramesAllocateNothing) {
    SceneRenderer& r = renderer();
    const Engine& engine = scene().engine();
    auto frame = std::make_unique<FrameInputs>();
    auto draw = [&] {
        gatherFrame(engine, *frame);
        r.render(*frame, W, H);
    };
    // The first frames may size the targets, build the tables and the driver's variants of
    // the passes that a steady view spreads over several frames (the god rays').
    for (int i = 0; i < 4; ++i)
        draw();
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 6; ++i)
        draw();
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
}

} // namespace nimbrel::render::test
