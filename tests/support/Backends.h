// Which front-end backends this build has (NIMBREL_WINDOW, NIMBREL_X11, NIMBREL_WAYLAND), so that
// a test of one left out skips.
#pragma once

namespace nimbrel::test {

#ifdef NIMBREL_HAVE_WINDOW
inline constexpr bool HAVE_WINDOW = true;
#else
inline constexpr bool HAVE_WINDOW = false;
#endif
#ifdef NIMBREL_HAVE_X11
inline constexpr bool HAVE_X11 = true;
#else
inline constexpr bool HAVE_X11 = false;
#endif
#ifdef NIMBREL_HAVE_WAYLAND
inline constexpr bool HAVE_WAYLAND = true;
#else
inline constexpr bool HAVE_WAYLAND = false;
#endif

} // namespace nimbrel::test
