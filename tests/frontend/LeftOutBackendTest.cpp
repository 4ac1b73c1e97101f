// A build may leave the window, the X11 or the Wayland background out: a run that would need
// one says that this nimbrel has none and exits.

#include "support/Backends.h"
#include "support/Processes.h"
#include "support/RunBinary.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace nimbrel {
namespace {

TEST(LeftOutBackend, ARunThatNeedsItSaysSoAndExitsWithOne) {
    struct Case {
        const char* backend;
        bool built;
        std::string args;
        std::string session; ///< the display variables of a session that would need it (no server answers)
        std::string says;
    };
    const Case cases[] = {
        {"window", test::HAVE_WINDOW, "run",
         "DISPLAY=:9999 WAYLAND_DISPLAY=", "this nimbrel was built without its window (NIMBREL_WINDOW=OFF)"},
        {"x11", test::HAVE_X11, "run --desktop", "DISPLAY=:9999 WAYLAND_DISPLAY=",
         "cannot make the desktop background: this nimbrel was built without the X11 background "
         "(NIMBREL_X11=OFF)"},
        {"wayland", test::HAVE_WAYLAND, "run --desktop", "DISPLAY=:9999 WAYLAND_DISPLAY=nimbrel-none",
         "cannot make the desktop background: this nimbrel was built without the Wayland background "
         "(NIMBREL_WAYLAND=OFF)"},
    };
    if (test::HAVE_WINDOW && test::HAVE_X11 && test::HAVE_WAYLAND)
        GTEST_SKIP() << "this build has every backend";
    for (const Case& c : cases) {
        if (c.built) continue;
        SCOPED_TRACE(c.backend);
        test::TempDir dir;
        const test::BinaryRun r =
            test::runBinary(c.args + " --prefs p.xml " + test::PINNED_NOW_LINE, dir.path(),
                            c.session + " XDG_CURRENT_DESKTOP= HOME='" + dir.path() + "' XDG_RUNTIME_DIR='" +
                                dir.path() + "'");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace nimbrel
