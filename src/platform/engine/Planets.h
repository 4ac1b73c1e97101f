// The bright planets the sky shows, in one order shared by the ephemeris, the sky's values and
// the frame's inputs. Plain constants, any thread.
#pragma once

namespace nimbrel {

enum class Planet : int { Mercury = 0, Venus, Mars, Jupiter, Saturn };
inline constexpr int PLANET_COUNT = 5;

} // namespace nimbrel
