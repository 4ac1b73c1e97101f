// Where the sun, the moon and the bright planets stand for an observer: topocentric apparent
// altitude (with standard refraction) and compass azimuth, the moon's phase and bright limb,
// the planets' visual magnitudes, and the local sidereal time that turns the stars.
//
// The slowly moving geocentric part (the sun's, the moon's and the planets' apparent equatorial
// places and distances, the planets' magnitudes, the equation of the equinoxes) is computed
// from libnova's VSOP87 and ELP 2000-82B Moon series at anchors one hour of Terrestrial Time
// apart and interpolated between them; the Earth's rotation, the parallax and the refraction
// are computed exactly at every call. So a call costs a microsecond or two while the clock moves
// smoothly, and about four milliseconds when it jumps to another hour. It does not know about the scene:
// SkySystem owns one and asks it whenever its clock or place changed. Single-threaded.
#pragma once

#include "platform/engine/Planets.h"

#include <cstdint>

namespace nimbrel {

/// Where a planet stands and how bright it shines. Angles in degrees.
struct PlanetPosition {
    double altitude = -90.0; ///< apparent (refracted), topocentric
    double azimuth = 0.0;    ///< compass
    double magnitude = 99.0; ///< visual, as libnova gives it
};

/// One observer's sky at one instant. Angles in degrees.
struct SkyPositions {
    double sunAltitude = 0.0;  ///< apparent (refracted), topocentric
    double sunAzimuth = 0.0;   ///< compass: 0 north, 90 east, [0, 360)
    double moonAltitude = 0.0; ///< apparent (refracted), topocentric
    double moonAzimuth = 0.0;
    double moonIlluminatedFraction = 0.0; ///< 0 new moon .. 1 full moon (geocentric)
    double moonBrightLimbAngle =
        0.0;                        ///< position angle of the bright limb, from north through east, [0, 360)
    double localSiderealTime = 0.0; ///< apparent local sidereal time as an angle, [0, 360)
    PlanetPosition planets[PLANET_COUNT]; ///< by Planet
};

/// TT - UT in seconds for a decimal year: Espenak and Meeus polynomials from 1800 to 2005
/// (the long-term parabola before), observed values to 2025, held after that.
double deltaTSeconds(double year);

/// Standard refraction in degrees for a true (airless) altitude in degrees: Saemundsson's
/// formula at 1010 hPa and 10 C, faded to 0 between -1 and -2 degrees.
double refractionDegrees(double trueAltitude);

class Ephemeris {
public:
    /// The sky at an instant (milliseconds since 1970-01-01 00:00 UTC) seen from a place
    /// (degrees, north and east positive) at sea level.
    SkyPositions at(int64_t utcMilliseconds, double latitude, double longitude);

    /// How many geocentric anchors have been computed so far (the costly part).
    int anchorComputations() const { return _anchorComputations; }

private:
    struct Geocentric {
        double sunRa = 0, sunDec = 0, sunDistance = 1;                    ///< degrees, degrees, au
        double moonRa = 0, moonDec = 0, moonDistance = 1;                 ///< degrees, degrees, au
        double equationOfEquinoxes = 0;                                   ///< degrees
        double planetRa[PLANET_COUNT] = {}, planetDec[PLANET_COUNT] = {}; ///< degrees
        double planetDistance[PLANET_COUNT] = {1, 1, 1, 1, 1};            ///< au
        double planetMagnitude[PLANET_COUNT] = {};
    };
    Geocentric geocentricAt(double jde);
    static Geocentric compute(double jde);

    Geocentric _first, _second; ///< at _anchor and _anchor + 1 hours (TT)
    int64_t _anchor = 0;
    bool _valid = false;
    int _anchorComputations = 0;
};

} // namespace nimbrel
