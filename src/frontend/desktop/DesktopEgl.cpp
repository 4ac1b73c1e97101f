#include "frontend/desktop/DesktopEgl.h"

namespace nimbrel::frontend {

bool openDesktopEgl(EGLenum platform, void* native, const char* where, DesktopEgl& egl, std::string& error,
                    EGLint visual) {
    egl.display = eglGetPlatformDisplay(platform, native, nullptr);
    if (egl.display == EGL_NO_DISPLAY || !eglInitialize(egl.display, nullptr, nullptr) ||
        !eglBindAPI(EGL_OPENGL_API)) {
        error = std::string("no EGL on ") + where;
        return false;
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_WINDOW_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_NONE};
    EGLint count = 0;
    EGLConfig configs[64];
    if (!eglChooseConfig(egl.display, configAttribs, configs, 64, &count)) count = 0;
    egl.config = nullptr;
    for (EGLint i = 0; i < count && !egl.config; ++i) {
        EGLint id = 0;
        if (visual == 0 ||
            (eglGetConfigAttrib(egl.display, configs[i], EGL_NATIVE_VISUAL_ID, &id) && id == visual))
            egl.config = configs[i];
    }
    if (!egl.config) {
        error = std::string("no EGL configuration for windows on ") + where;
        if (visual != 0) error += " with the window's visual";
        return false;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    egl.context = eglCreateContext(egl.display, egl.config, EGL_NO_CONTEXT, contextAttribs);
    if (egl.context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl.context)) {
        error = std::string("cannot make an OpenGL 3.3 core context on ") + where;
        return false;
    }
    return true;
}

void closeDesktopEgl(DesktopEgl& egl) {
    if (egl.display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (egl.context != EGL_NO_CONTEXT) eglDestroyContext(egl.display, egl.context);
    eglTerminate(egl.display);
    egl = {};
}

} // namespace nimbrel::frontend
