// The one EGL context a desktop background draws all its outputs with: an OpenGL 3.3 core
// context on a platform display (X11 or Wayland) with a configuration for window surfaces,
// made current without a surface until the first output is bound. Main thread only.
#pragma once

#include <EGL/egl.h>

#include <string>

namespace nimbrel::frontend {

struct DesktopEgl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
};

/// Opens EGL on `platform`'s `native` display; false with `error` naming `where` (e.g.
/// "this X display") when it cannot. What was made before a failure is in `egl`, for
/// closeDesktopEgl. `visual`: only a configuration of that native visual (a window someone else
/// made has its visual already); 0: any.
bool openDesktopEgl(EGLenum platform, void* native, const char* where, DesktopEgl& egl, std::string& error,
                    EGLint visual = 0);
void closeDesktopEgl(DesktopEgl& egl);

} // namespace nimbrel::frontend
