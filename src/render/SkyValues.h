// Values of the sky for the renderer: celestial north and east at a point of the sky (for the
// moon's bright limb and markings); how bright the sky is at a time of day and night, as the
// light of the sun through twilight, of the moon by its phase and of the night itself; the
// exposure that adapts to it and the faintest star it lets show; the turn from the stars'
// catalogue places (J2000) to the local sky. A compass azimuth and an altitude as a world
// direction is directionOf (platform/engine/Math.h). The positions, the moon's phase and the
// sidereal time come from the frame's inputs.
// Pure functions, any thread.
#pragma once

#include "platform/engine/Math.h"

namespace nimbrel::render {

/// On the sky at direction `toBody`: unit vectors toward celestial north and east.
void skyNorthEast(Vec3 toBody, float latitudeDeg, Vec3& north, Vec3& east);

/// The clear sky's brightness over a clear day's, lit by the sun at this altitude (degrees):
/// 1 by day, about 10^-3.5 at the end of civil twilight, 10^-6 at the end of nautical.
float sunSkyBrightness(float sunAltitudeDeg);
/// The moon's light over the sun's (illuminance on the ground): about 2.4e-6 for a full moon
/// high up, less by its phase (Allen's law) and by the air it shines through; 0 below.
float moonLightShare(float moonAltitudeDeg, float moonFraction);
/// The moonless night's own brightness (airglow and starlight) on the same scale.
inline constexpr float NIGHT_BRIGHTNESS = 6.0e-8f;
/// Sky brightness of sun, moon and night together, on the scale of sunSkyBrightness.
float skyBrightness(float sunAltitudeDeg, float moonAltitudeDeg, float moonFraction);
/// The exposure's gain over the day's for a sky of this brightness: the eye and the camera
/// open up in the dark, but only partly, so twilight still darkens and night stays night.
float exposureGain(float brightness);
/// The faintest magnitude that shows against a sky of this brightness: 6.3 in a dark night,
/// about 0 with the sun two degrees down, about -4 by day. The stars and the planets alike.
float starMagnitudeLimit(float brightness);

/// A star's colour as the eye sees it, from its B-V colour index: linear RGB of luminance 1,
/// white for a star of about B-V 0.3 (the eye adapted to the night's grey), red for a cool giant,
/// blue for a hot star; the eye's weak colour vision at these brightness levels keeps the
/// colours pale. NaN (a colour not measured) gives the white.
Vec3 starColor(float colorIndex);

/// The rotation from a star's J2000 equatorial unit vector (x toward the equinox, z toward
/// the pole) to the world (x east, y up, z north): precession to the date (IAU 1976, as in
/// Meeus, Astronomical Algorithms, 21), then the local sidereal time and the latitude.
glm::mat3 starsToWorld(float localSiderealTimeDeg, float latitudeDeg, float yearsSinceJ2000);

/// The galaxy's axes as J2000 equatorial unit vectors, the columns of the matrix: x toward the
/// galactic centre (RA 266.405, Dec -28.936), z toward the north galactic pole (RA 192.859,
/// Dec +27.128), y completing them (toward l = 90, in Cygnus).
glm::mat3 galacticToJ2000();

/// How much of the Milky Way shows against a sky of this faintest magnitude
/// (starMagnitudeLimit): all of it under a dark sky, fading as the stars of the fifth and
/// sixth magnitude do, none under a high full moon, in twilight or by day.
float milkyWayVisibility(float magnitudeLimit);

} // namespace nimbrel::render
