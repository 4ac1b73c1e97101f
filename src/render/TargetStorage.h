// Storage for render targets whose size changes while the program runs: the adaptive render
// scale steps between a few sizes, and the debug menu's resolution goes back and forth. Given
// back and taken anew at each change, the driver's texture memory (plain heap memory under a
// software rasteriser) fragments the process for good, by megabytes a change. A target's storage
// of an earlier size is kept instead and taken back when that size returns.
#pragma once

#include "render/Gl.h"

#include <array>
#include <cstdint>

namespace nimbrel::render {

class TargetStorage {
public:
    TargetStorage() = default;
    TargetStorage(const TargetStorage&) = delete;
    TargetStorage& operator=(const TargetStorage&) = delete;
    /// Deletes the kept storage; the GL context must be current.
    ~TargetStorage() { clear(); }

    /// Gives colour target `fbo` the texture `tex` of `w` x `h` in `format`, attached and left
    /// bound: the one it has when the size is the same, one kept from an earlier time at that
    /// size, or a new one. `tex`, `curW` and `curH` are the target's, updated.
    void sizeColor(GLuint fbo, GLuint& tex, GLenum format, int w, int h, int& curW, int& curH);
    /// The same for a renderbuffer attached to `fbo` at `attachment`.
    void sizeRenderbuffer(GLuint fbo, GLenum attachment, GLuint& rb, GLenum format, int w, int h, int& curW,
                          int& curH);
    /// The same for a depth texture (one that a later pass samples) attached to `fbo`.
    void sizeDepthTexture(GLuint fbo, GLuint& tex, int w, int h, int& curW, int& curH);
    /// Deletes every kept storage now.
    void clear();
    /// How many storages are kept, and how many were made new (for tests).
    int kept() const;
    int made() const { return _made; }

    /// Kept sizes per target beyond the one in use: the scale steps between neighbours, and each
    /// kept size holds memory that the one in use does not need.
    static constexpr int SIZES_PER_TARGET = 1;

private:
    struct Kept {
        GLuint fbo = 0;
        GLenum attachment = 0;
        bool texture = false; ///< a texture, else a renderbuffer
        GLuint name = 0;      ///< 0: a free slot
        GLenum format = 0;
        int w = 0, h = 0;
        uint64_t used = 0;
    };
    /// Swaps `name` (of the old size) for a kept one of the new size, or gives it new storage.
    /// True when a kept one was taken (already of that size).
    bool swap(GLuint fbo, GLenum attachment, bool texture, GLuint& name, GLenum format, int oldW, int oldH,
              int w, int h);
    void drop(Kept& k);

    // Fixed, so that a size change allocates nothing on the host side.
    std::array<Kept, 24> _kept{};
    uint64_t _clock = 0;
    int _made = 0;
};

} // namespace nimbrel::render
