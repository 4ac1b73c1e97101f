#pragma once
#include <cstdio>
#include <cstdlib>
#include <time.h>
inline void traceMark(const char* what, bool finish = false);
#include "render/Gl.h"
inline void traceMark(const char* what, bool finish) {
    static const bool on = std::getenv("NIMBREL_TRACE") != nullptr;
    if (!on) return;
    if (finish) glFinish();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::fprintf(stderr, "T %.2f %s\n",
                 static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6, what);
}
