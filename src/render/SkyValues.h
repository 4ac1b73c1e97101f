// Directions on the sky for the renderer: celestial north and east at a point of the sky (for
// the moon's bright limb); a compass azimuth and an altitude as a world direction is
// directionOf (platform/engine/Math.h). The values themselves (positions, the moon's phase,
// sidereal time) come from the frame's inputs.
// Pure functions, any thread.
#pragma once

#include "platform/engine/Math.h"

namespace nimbrel::render {

/// On the sky at direction `toBody`: unit vectors toward celestial north and east.
void skyNorthEast(Vec3 toBody, float latitudeDeg, Vec3& north, Vec3& east);

} // namespace nimbrel::render
