// GL objects owned by the type that holds them: made by create(), deleted with their holder (or
// by reset()), moved but never copied, so that no pass has to list its names again to delete
// them. They read as the name they hold wherever GL takes one. The holder's context must be
// current when it goes.
#pragma once

#include "render/Gl.h"

#include <utility>

namespace nimbrel::render {

template <void (*Make)(GLsizei, GLuint*), void (*Delete)(GLsizei, const GLuint*)>
class GlName {
public:
    GlName() = default;
    ~GlName() { reset(); }
    GlName(GlName&& o) noexcept : _id(std::exchange(o._id, 0)) {}
    GlName& operator=(GlName&& o) noexcept {
        if (this != &o) {
            reset();
            _id = std::exchange(o._id, 0);
        }
        return *this;
    }
    GlName(const GlName&) = delete;
    GlName& operator=(const GlName&) = delete;

    /// Makes the object when it has none yet.
    void create() {
        if (!_id) Make(1, &_id);
    }
    void reset() {
        if (_id) Delete(1, &_id);
        _id = 0;
    }
    operator GLuint() const { return _id; }
    /// The name itself, for what trades it for another (TargetStorage's kept sizes).
    GLuint& name() { return _id; }

private:
    GLuint _id = 0;
};

using GlBuffer = GlName<glGenBuffers, glDeleteBuffers>;
using GlVertexArray = GlName<glGenVertexArrays, glDeleteVertexArrays>;
using GlTexture = GlName<glGenTextures, glDeleteTextures>;
using GlFramebuffer = GlName<glGenFramebuffers, glDeleteFramebuffers>;
using GlRenderbuffer = GlName<glGenRenderbuffers, glDeleteRenderbuffers>;
using GlSampler = GlName<glGenSamplers, glDeleteSamplers>;

} // namespace nimbrel::render
