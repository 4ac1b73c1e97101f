#include "render/TargetStorage.h"

namespace nimbrel::render {

namespace {

void attach(GLuint fbo, GLenum attachment, bool texture, GLuint name) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (texture)
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, name, 0);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, name);
}

} // namespace

void TargetStorage::drop(Kept& k) {
    if (k.texture)
        glDeleteTextures(1, &k.name);
    else
        glDeleteRenderbuffers(1, &k.name);
    k = Kept{};
}

void TargetStorage::clear() {
    for (Kept& k : _kept)
        if (k.name) drop(k);
}

int TargetStorage::kept() const {
    int n = 0;
    for (const Kept& k : _kept)
        n += k.name != 0;
    return n;
}

bool TargetStorage::swap(GLuint fbo, GLenum attachment, bool texture, GLuint& name, GLenum format, int oldW,
                         int oldH, int w, int h) {
    ++_clock;
    Kept* match = nullptr;
    Kept* oldest = nullptr; // of this target, to make room
    Kept* free = nullptr;
    Kept* oldestAll = nullptr;
    int ofTarget = 0;
    for (Kept& k : _kept) {
        if (!k.name) {
            if (!free) free = &k;
            continue;
        }
        if (!oldestAll || k.used < oldestAll->used) oldestAll = &k;
        if (k.fbo != fbo || k.attachment != attachment || k.texture != texture) continue;
        ++ofTarget;
        if (!oldest || k.used < oldest->used) oldest = &k;
        if (k.format == format && k.w == w && k.h == h) match = &k;
    }
    const GLuint taken = match ? match->name : 0;
    if (match) {
        *match = Kept{}; // its slot now keeps the old storage
        free = match;
        --ofTarget;
    }
    if (name && oldW > 0 && oldH > 0) {
        // Room for the old storage: a free slot while this target keeps fewer than its share,
        // else in place of its own oldest, else of the oldest of all.
        Kept* slot = ofTarget >= SIZES_PER_TARGET ? oldest : (free ? free : oldestAll);
        if (slot && slot->name) drop(*slot);
        if (slot) {
            *slot = Kept{fbo, attachment, texture, name, format, oldW, oldH, _clock};
            name = 0;
        }
    }
    if (taken) {
        name = taken;
        return true;
    }
    ++_made;
    if (name == 0) {
        if (texture)
            glGenTextures(1, &name);
        else
            glGenRenderbuffers(1, &name);
    }
    return false;
}

void TargetStorage::sizeColor(GLuint fbo, GLuint& tex, GLenum format, int w, int h, int& curW, int& curH) {
    if (tex && curW == w && curH == h) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        return;
    }
    if (swap(fbo, GL_COLOR_ATTACHMENT0, true, tex, format, curW, curH, w, h))
        attach(fbo, GL_COLOR_ATTACHMENT0, true, tex);
    else
        colorTarget(fbo, tex, format, w, h);
    curW = w;
    curH = h;
}

void TargetStorage::sizeRenderbuffer(GLuint fbo, GLenum attachment, GLuint& rb, GLenum format, int w, int h,
                                     int& curW, int& curH) {
    if (rb && curW == w && curH == h) return;
    if (!swap(fbo, attachment, false, rb, format, curW, curH, w, h)) {
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
    }
    attach(fbo, attachment, false, rb);
    curW = w;
    curH = h;
}

void TargetStorage::sizeDepthTexture(GLuint fbo, GLuint& tex, int w, int h, int& curW, int& curH) {
    if (tex && curW == w && curH == h) return;
    if (swap(fbo, GL_DEPTH_ATTACHMENT, true, tex, GL_DEPTH_COMPONENT24, curW, curH, w, h))
        attach(fbo, GL_DEPTH_ATTACHMENT, true, tex);
    else
        depthTarget(fbo, tex, w, h);
    curW = w;
    curH = h;
}

} // namespace nimbrel::render
