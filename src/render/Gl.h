// The OpenGL 3.3 core API as the renderer uses it. Every file of src/render that calls GL
// includes this and nothing else of OpenGL; the rest of Nimbrel never sees GL.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace nimbrel::render {

/// Gives `tex` storage of w x h as `attachment` of `fbo` (left bound), clamped at its edges.
inline void textureTarget(GLuint fbo, GLenum attachment, GLuint tex, GLenum internalFormat, GLenum format,
                          GLenum type, GLint filter, int w, int h) {
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, tex, 0);
}

/// Gives `tex` storage for a colour target of w x h in `format`, filtered and clamped as the
/// passes that read it back expect, and attaches it to `fbo` (left bound).
inline void colorTarget(GLuint fbo, GLuint tex, GLenum format, int w, int h) {
    textureTarget(fbo, GL_COLOR_ATTACHMENT0, tex, format, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, w, h);
}

/// Gives `tex` storage for a depth target of w x h that a later pass samples texel by texel,
/// and attaches it to `fbo` (left bound).
inline void depthTarget(GLuint fbo, GLuint tex, int w, int h) {
    textureTarget(fbo, GL_DEPTH_ATTACHMENT, tex, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                  GL_NEAREST, w, h);
}

} // namespace nimbrel::render
