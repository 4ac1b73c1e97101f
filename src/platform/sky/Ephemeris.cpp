#include "platform/sky/Ephemeris.h"

#include <libnova/earth.h>
#include <libnova/jupiter.h>
#include <libnova/lunar.h>
#include <libnova/mars.h>
#include <libnova/mercury.h>
#include <libnova/nutation.h>
#include <libnova/saturn.h>
#include <libnova/venus.h>

#include <cmath>

namespace nimbrel {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double RAD = PI / 180.0;
constexpr double ARCSEC = RAD / 3600.0;
constexpr double J2000 = 2451545.0;
constexpr double UNIX_EPOCH_JD = 2440587.5;
constexpr double MS_PER_DAY = 86'400'000.0;
constexpr double KM_PER_AU = 149'597'870.7;
constexpr double ANCHORS_PER_DAY = 24.0;
// Light's time over one astronomical unit, in days.
constexpr double LIGHT_DAYS_PER_AU = 0.0057755183;
// The constant of aberration.
constexpr double KAPPA = 20.49552 * ARCSEC;

// libnova's series for each planet, in the order of Planet.
struct PlanetSeries {
    void (*helio)(double, ln_helio_posn*);
    double (*magnitude)(double);
};
constexpr PlanetSeries PLANET_SERIES[PLANET_COUNT] = {{ln_get_mercury_helio_coords, ln_get_mercury_magnitude},
                                                      {ln_get_venus_helio_coords, ln_get_venus_magnitude},
                                                      {ln_get_mars_helio_coords, ln_get_mars_magnitude},
                                                      {ln_get_jupiter_helio_coords, ln_get_jupiter_magnitude},
                                                      {ln_get_saturn_helio_coords, ln_get_saturn_magnitude}};

struct Rect {
    double x, y, z;
};
Rect rectangular(const ln_helio_posn& p) {
    const double l = p.L * RAD, b = p.B * RAD;
    return {p.R * std::cos(b) * std::cos(l), p.R * std::cos(b) * std::sin(l), p.R * std::sin(b)};
}

double wrap360(double d) {
    d = std::fmod(d, 360.0);
    return d < 0.0 ? d + 360.0 : d;
}

/// Shortest signed difference b - a of two angles in degrees, in (-180, 180].
double angleDelta(double a, double b) {
    double d = std::fmod(b - a, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
}

/// Ecliptic coordinates referred to the mean ecliptic and equinox of J2000 carried to those of
/// a date t Julian centuries after J2000 (Meeus, Astronomical Algorithms, eq. 21.5 and 21.6
/// with T = 0; Lieske's IAU 1976 precession). Radians in and out.
void precessEcliptic(double& lambda, double& beta, double t) {
    const double eta = (47.0029 * t - 0.03302 * t * t + 0.000060 * t * t * t) * ARCSEC;
    const double bigPi = 174.876384 * RAD + (-869.8089 * t + 0.03536 * t * t) * ARCSEC;
    const double p = (5029.0966 * t + 1.11113 * t * t - 0.000006 * t * t * t) * ARCSEC;
    const double a =
        std::cos(eta) * std::cos(beta) * std::sin(bigPi - lambda) - std::sin(eta) * std::sin(beta);
    const double b = std::cos(beta) * std::cos(bigPi - lambda);
    const double c =
        std::cos(eta) * std::sin(beta) + std::sin(eta) * std::cos(beta) * std::sin(bigPi - lambda);
    lambda = p + bigPi - std::atan2(a, b);
    beta = std::asin(c);
}

/// Ecliptic (radians) to equatorial (degrees) for an obliquity eps (radians) (Meeus 13.3, 13.4).
void eclipticToEquatorial(double lambda, double beta, double eps, double& ra, double& dec) {
    ra = wrap360(
        std::atan2(std::sin(lambda) * std::cos(eps) - std::tan(beta) * std::sin(eps), std::cos(lambda)) /
        RAD);
    dec = std::asin(std::sin(beta) * std::cos(eps) + std::cos(beta) * std::sin(eps) * std::sin(lambda)) / RAD;
}

struct Horizontal {
    double altitude, azimuth;
};

/// Geocentric apparent place (degrees, distance in au) to the refracted topocentric altitude
/// and compass azimuth of an observer at sea level: parallax in right ascension and
/// declination on the IAU 1976 ellipsoid (Meeus 11.1, 40.2, 40.3), then the spherical triangle
/// of the horizon (Meeus 13.5, 13.6, whose azimuth counts from the south).
Horizontal toHorizontal(double ra, double dec, double distanceAu, double lst, double latitude) {
    const double phi = latitude * RAD;
    const double u = std::atan(0.99664719 * std::tan(phi));
    const double rhoSin = 0.99664719 * std::sin(u);
    const double rhoCos = std::cos(u);
    const double sinPi = std::sin(8.794 * ARCSEC) / distanceAu;
    const double h = (lst - ra) * RAD;
    const double d = dec * RAD;
    const double denom = std::cos(d) - rhoCos * sinPi * std::cos(h);
    const double dAlpha = std::atan2(-rhoCos * sinPi * std::sin(h), denom);
    const double dTopo = std::atan2((std::sin(d) - rhoSin * sinPi) * std::cos(dAlpha), denom);
    const double hTopo = h - dAlpha;
    const double sinAlt = std::sin(phi) * std::sin(dTopo) + std::cos(phi) * std::cos(dTopo) * std::cos(hTopo);
    const double alt = std::asin(std::fmax(-1.0, std::fmin(1.0, sinAlt))) / RAD;
    const double fromSouth =
        std::atan2(std::sin(hTopo), std::cos(hTopo) * std::sin(phi) - std::tan(dTopo) * std::cos(phi)) / RAD;
    return {alt + refractionDegrees(alt), wrap360(fromSouth + 180.0)};
}

} // namespace

double deltaTSeconds(double y) {
    // Before 2005: Espenak and Meeus, "Five Millennium Canon of Solar Eclipses" (NASA
    // TP-2006-214141), section 2.6.
    if (y < 1800.0) {
        const double u = (y - 1820.0) / 100.0;
        return -20.0 + 32.0 * u * u;
    }
    if (y < 1860.0) {
        const double t = y - 1800.0;
        return 13.72 - 0.332447 * t + 0.0068612 * t * t + 0.0041116 * t * t * t -
               0.00037436 * std::pow(t, 4) + 0.0000121272 * std::pow(t, 5) - 0.0000001699 * std::pow(t, 6) +
               0.000000000875 * std::pow(t, 7);
    }
    if (y < 1900.0) {
        const double t = y - 1860.0;
        return 7.62 + 0.5737 * t - 0.251754 * t * t + 0.01680668 * t * t * t - 0.0004473624 * std::pow(t, 4) +
               std::pow(t, 5) / 233174.0;
    }
    if (y < 1920.0) {
        const double t = y - 1900.0;
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t * t * t - 0.000197 * std::pow(t, 4);
    }
    if (y < 1941.0) {
        const double t = y - 1920.0;
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t * t * t;
    }
    if (y < 1961.0) {
        const double t = y - 1950.0;
        return 29.07 + 0.407 * t - t * t / 233.0 + t * t * t / 2547.0;
    }
    if (y < 1986.0) {
        const double t = y - 1975.0;
        return 45.45 + 1.067 * t - t * t / 260.0 - t * t * t / 718.0;
    }
    if (y < 2005.0) {
        const double t = y - 2000.0;
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t + 0.000651814 * std::pow(t, 4) +
               0.00002373599 * std::pow(t, 5);
    }
    // From 2005 the observed values (IERS, TT - UT1 at the start of each year), which the
    // canon's forecast already overshoots by five seconds in 2025; after the last of them
    // Delta T is held, as the reference ephemeris does for times past its last leap second.
    // The Earth's future rotation cannot be forecast: a minute of error moves the moon by
    // 0.009 degree.
    static constexpr double OBSERVED[] = {64.69, 64.85, 65.15, 65.46, 65.78, 66.07, 66.32,
                                          66.60, 66.91, 67.28, 67.64, 68.10, 68.59, 68.97,
                                          69.22, 69.36, 69.36, 69.29, 69.20, 69.18, 69.14};
    constexpr int COUNT = static_cast<int>(sizeof OBSERVED / sizeof OBSERVED[0]);
    const double i = y - 2005.0;
    if (i >= COUNT - 1) return OBSERVED[COUNT - 1];
    const int k = static_cast<int>(i);
    return OBSERVED[k] + (OBSERVED[k + 1] - OBSERVED[k]) * (i - k);
}

double refractionDegrees(double h) {
    // Saemundsson, Sky and Telescope 72 (1986) 70: R = 1.02' / tan(h + 10.3 / (h + 5.11)) for a
    // true altitude h in degrees. It grows without bound below about -5 degrees, so it is used
    // down to -1 and then faded out, which keeps the apparent altitude rising with the true one.
    auto saemundsson = [](double alt) {
        const double r = 1.02 / std::tan((alt + 10.3 / (alt + 5.11)) * RAD) / 60.0;
        return r > 0.0 ? r : 0.0;
    };
    if (!(h > -2.0)) return 0.0;
    if (h >= -1.0) return saemundsson(h);
    return saemundsson(-1.0) * (h + 2.0);
}

Ephemeris::Geocentric Ephemeris::compute(double jde) {
    const double t = (jde - J2000) / 36525.0;
    ln_nutation nut;
    ln_get_nutation(jde, &nut); // degrees: nutation in longitude, in obliquity, mean obliquity
    const double dPsi = nut.longitude * RAD;
    const double eps = (nut.ecliptic + nut.obliquity) * RAD;

    Geocentric g;
    g.equationOfEquinoxes = nut.longitude * std::cos(eps);

    // Sun: the geocentric place is the heliocentric Earth turned round (VSOP87, mean ecliptic
    // and equinox of J2000), carried to the date, then nutation and the annual aberration
    // -20.4898" / R (Meeus 25.10).
    ln_helio_posn earth;
    ln_get_earth_helio_coords(jde, &earth);
    double lambda = (earth.L + 180.0) * RAD;
    double beta = -earth.B * RAD;
    precessEcliptic(lambda, beta, t);
    g.sunDistance = earth.R;
    const double sunLongitude = lambda;
    lambda += dPsi - 20.4898 * ARCSEC / earth.R;
    eclipticToEquatorial(lambda, beta, eps, g.sunRa, g.sunDec);

    // Planets: VSOP87 heliocentric places (mean ecliptic and equinox of J2000) seen from the
    // Earth as they were when their light left them (the light time of their geometric
    // distance), carried to the date, then nutation and the annual aberration (Meeus 33, 23.2,
    // the Earth's orbit taken as a circle: a third of an arc second). Magnitudes are libnova's.
    const Rect e = rectangular(earth);
    for (int i = 0; i < PLANET_COUNT; ++i) {
        double tau = 0.0, dx = 0.0, dy = 0.0, dz = 0.0;
        for (int round = 0; round < 2; ++round) {
            ln_helio_posn helio;
            PLANET_SERIES[i].helio(jde - tau, &helio);
            const Rect p = rectangular(helio);
            dx = p.x - e.x;
            dy = p.y - e.y;
            dz = p.z - e.z;
            tau = LIGHT_DAYS_PER_AU * std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        double pl = std::atan2(dy, dx);
        double pb = std::atan2(dz, std::sqrt(dx * dx + dy * dy));
        precessEcliptic(pl, pb, t);
        const double fromSun = sunLongitude - pl;
        pl += dPsi - KAPPA * std::cos(fromSun) / std::cos(pb);
        pb -= KAPPA * std::sin(pb) * std::sin(fromSun);
        g.planetDistance[i] = distance;
        eclipticToEquatorial(pl, pb, eps, g.planetRa[i], g.planetDec[i]);
        g.planetMagnitude[i] = PLANET_SERIES[i].magnitude(jde);
    }

    // Moon: ELP 2000-82B, geocentric rectangular on the mean ecliptic of J2000 in km; carried to
    // the date, then nutation. Its light time (1.3 s, under an arc second) is left out.
    ln_rect_posn moon;
    ln_get_lunar_geo_posn(jde, &moon, 0.0);
    const double km = std::sqrt(moon.X * moon.X + moon.Y * moon.Y + moon.Z * moon.Z);
    lambda = std::atan2(moon.Y, moon.X);
    beta = std::asin(moon.Z / km);
    precessEcliptic(lambda, beta, t);
    lambda += dPsi;
    g.moonDistance = km / KM_PER_AU;
    eclipticToEquatorial(lambda, beta, eps, g.moonRa, g.moonDec);
    return g;
}

Ephemeris::Geocentric Ephemeris::geocentricAt(double jde) {
    const double pos = jde * ANCHORS_PER_DAY;
    const auto anchor = static_cast<int64_t>(std::floor(pos));
    if (!_valid || anchor != _anchor) {
        if (_valid && anchor == _anchor + 1) {
            _first = _second;
        } else {
            _first = compute(static_cast<double>(anchor) / ANCHORS_PER_DAY);
            ++_anchorComputations;
        }
        _second = compute(static_cast<double>(anchor + 1) / ANCHORS_PER_DAY);
        ++_anchorComputations;
        _anchor = anchor;
        _valid = true;
    }
    // Linear interpolation over one hour: the moon's apparent path bends by at most about
    // 0.0003 degree from its chord in that time.
    const double f = pos - static_cast<double>(anchor);
    auto mix = [f](double a, double b) { return a + (b - a) * f; };
    Geocentric g;
    g.sunRa = wrap360(_first.sunRa + angleDelta(_first.sunRa, _second.sunRa) * f);
    g.sunDec = mix(_first.sunDec, _second.sunDec);
    g.sunDistance = mix(_first.sunDistance, _second.sunDistance);
    g.moonRa = wrap360(_first.moonRa + angleDelta(_first.moonRa, _second.moonRa) * f);
    g.moonDec = mix(_first.moonDec, _second.moonDec);
    g.moonDistance = mix(_first.moonDistance, _second.moonDistance);
    g.equationOfEquinoxes = mix(_first.equationOfEquinoxes, _second.equationOfEquinoxes);
    for (int i = 0; i < PLANET_COUNT; ++i) {
        g.planetRa[i] = wrap360(_first.planetRa[i] + angleDelta(_first.planetRa[i], _second.planetRa[i]) * f);
        g.planetDec[i] = mix(_first.planetDec[i], _second.planetDec[i]);
        g.planetDistance[i] = mix(_first.planetDistance[i], _second.planetDistance[i]);
        g.planetMagnitude[i] = mix(_first.planetMagnitude[i], _second.planetMagnitude[i]);
    }
    return g;
}

SkyPositions Ephemeris::at(int64_t utcMilliseconds, double latitude, double longitude) {
    // Julian day in UT (taken as UT1: the half second between UTC and UT1 turns the sky by
    // under 0.004 degree), and in TT for the bodies' motion.
    const double jdUt = static_cast<double>(utcMilliseconds) / MS_PER_DAY + UNIX_EPOCH_JD;
    const double year = 2000.0 + (jdUt - 2451544.5) / 365.2425;
    const double jde = jdUt + deltaTSeconds(year) / 86400.0;
    const Geocentric g = geocentricAt(jde);

    // Greenwich mean sidereal time (IAU 1982, Meeus 12.4) plus the equation of the equinoxes.
    const double d = jdUt - J2000;
    const double t = d / 36525.0;
    const double gmst = 280.46061837 + 360.98564736629 * d + 0.000387933 * t * t - t * t * t / 38710000.0;
    const double lst = wrap360(gmst + g.equationOfEquinoxes + longitude);

    SkyPositions p;
    p.localSiderealTime = lst;
    const Horizontal sun = toHorizontal(g.sunRa, g.sunDec, g.sunDistance, lst, latitude);
    const Horizontal moon = toHorizontal(g.moonRa, g.moonDec, g.moonDistance, lst, latitude);
    p.sunAltitude = sun.altitude;
    p.sunAzimuth = sun.azimuth;
    p.moonAltitude = moon.altitude;
    p.moonAzimuth = moon.azimuth;
    for (int i = 0; i < PLANET_COUNT; ++i) {
        const Horizontal h = toHorizontal(g.planetRa[i], g.planetDec[i], g.planetDistance[i], lst, latitude);
        p.planets[i] = {h.altitude, h.azimuth, g.planetMagnitude[i]};
    }

    // Phase and bright limb from the geocentric places (Meeus 48.2, 48.3, 48.1, 48.5).
    const double a0 = g.sunRa * RAD, d0 = g.sunDec * RAD, a = g.moonRa * RAD, dm = g.moonDec * RAD;
    const double cosPsi = std::sin(d0) * std::sin(dm) + std::cos(d0) * std::cos(dm) * std::cos(a0 - a);
    const double psi = std::acos(std::fmax(-1.0, std::fmin(1.0, cosPsi)));
    const double phase =
        std::atan2(g.sunDistance * std::sin(psi), g.moonDistance - g.sunDistance * std::cos(psi));
    p.moonIlluminatedFraction = (1.0 + std::cos(phase)) / 2.0;
    p.moonBrightLimbAngle =
        wrap360(std::atan2(std::cos(d0) * std::sin(a0 - a),
                           std::sin(d0) * std::cos(dm) - std::cos(d0) * std::sin(dm) * std::cos(a0 - a)) /
                RAD);
    return p;
}

} // namespace nimbrel
