// The ephemeris against the JPL Horizons system (DE431): topocentric apparent azimuth and
// elevation, refracted where the body is up and airless where it is well below the horizon.
#include "platform/sky/Ephemeris.h"
#include "platform/engine/DateTime.h"

#include <gtest/gtest.h>
#include <libnova/libnova.h>

#include <cmath>
#include <string>

using namespace nimbrel;

namespace {

enum class Body { Sun, Moon };

struct Reference {
    const char* utc; ///< UT, YYYY-MM-DDTHH:MM:SS
    double latitude, longitude;
    Body body;
    double azimuth, elevation; ///< Horizons, degrees
};

// Sites: 29 N 81 W (Florida) and 30 S 150 E (New South Wales).
const Reference REFERENCES[] = {
    // The sun over two centuries, low in the west on summer evenings; two within a degree of
    // the horizon, where refraction is half a degree.
    {"1900-05-11T00:00:00", 29, -81, Body::Sun, 290.2237, 0.6626},
    {"1900-06-20T00:00:00", 29, -81, Body::Sun, 294.6100, 4.2616},
    {"1950-06-18T00:00:00", 29, -81, Body::Sun, 294.6078, 4.1773},
    {"1952-07-17T00:00:00", 29, -81, Body::Sun, 292.1480, 4.1602},
    {"1954-08-16T00:00:00", 29, -81, Body::Sun, 286.0254, 0.5044},
    {"2098-07-01T00:00:00", 29, -81, Body::Sun, 293.9451, 4.6619},
    {"2099-06-16T00:00:00", 29, -81, Body::Sun, 294.5532, 4.1705},
    {"2099-08-15T00:00:00", 29, -81, Body::Sun, 285.9992, 0.5555},
    // The moon rising, high in the south and in the north, and setting, in both hemispheres.
    {"2018-12-02T07:35:00", 29, -81, Body::Moon, 90.9136, 2.3915},
    {"2018-12-02T09:00:00", 29, -81, Body::Moon, 101.6465, 19.9285},
    {"2018-12-02T13:30:00", 29, -81, Body::Moon, 178.0133, 59.9835},
    {"2018-12-02T18:15:00", -30, 150, Body::Moon, 75.9261, 24.7920},
    {"2018-12-02T22:30:00", -30, 150, Body::Moon, 358.5485, 61.9339},
    {"2018-12-03T03:00:00", -30, 150, Body::Moon, 279.5292, 21.5052},
    {"2018-12-03T04:30:00", -30, 150, Body::Moon, 267.9806, 2.9991},
    // The moon below the horizon (airless: no refraction there), early and late in the span.
    {"1900-01-01T00:00:00", 29, -81, Body::Moon, 257.0312, -25.4125},
    {"1900-02-20T00:00:00", 29, -81, Body::Moon, 79.1280, -49.6437},
    {"1901-02-05T00:00:00", 29, -81, Body::Moon, 80.5162, -4.8498},
    {"1903-06-15T00:00:00", 29, -81, Body::Moon, 76.5001, -46.6044},
    {"1904-01-11T00:00:00", 29, -81, Body::Moon, 348.7458, -70.9781},
    {"2097-11-03T00:00:00", 29, -81, Body::Moon, 272.8361, -28.0108},
    {"2098-05-22T00:00:00", 29, -81, Body::Moon, 66.0638, -71.6190},
    {"2099-07-16T00:00:00", 29, -81, Body::Moon, 313.5416, -14.0902},
    {"2099-12-13T00:00:00", 29, -81, Body::Moon, 243.1286, -10.8684},
};

int64_t utcMs(const char* text) {
    return DateTime::parse(text)->unixMilliseconds();
}

double azimuthError(double a, double b) {
    double d = std::fmod(a - b + 540.0, 360.0) - 180.0;
    return std::abs(d);
}

} // namespace

TEST(Ephemeris, AgreesWithTheReferenceEphemeris) {
    for (const Reference& r : REFERENCES) {
        Ephemeris e;
        const SkyPositions p = e.at(utcMs(r.utc), r.latitude, r.longitude);
        const bool sun = r.body == Body::Sun;
        const double alt = sun ? p.sunAltitude : p.moonAltitude;
        const double az = sun ? p.sunAzimuth : p.moonAzimuth;
        const double tolerance = sun ? 0.01 : 0.03;
        SCOPED_TRACE(std::string(r.utc) + (sun ? " sun" : " moon"));
        EXPECT_NEAR(alt, r.elevation, tolerance);
        // An azimuth error counts on the sky as much as its arc along the altitude circle.
        EXPECT_LT(azimuthError(az, r.azimuth) * std::cos(r.elevation * 3.14159265358979 / 180.0), tolerance);
    }
}

TEST(Ephemeris, MoonPhaseAndBrightLimb) {
    Ephemeris e;
    // Meeus, Astronomical Algorithms, example 48.a: 1992 April 12, 0h TD (58 s of Delta T
    // earlier in UT): k = 0.6786, bright limb at 285.0 degrees.
    SkyPositions p = e.at(utcMs("1992-04-11T23:59:02"), 0, 0);
    EXPECT_NEAR(p.moonIlluminatedFraction, 0.6786, 0.001);
    EXPECT_NEAR(p.moonBrightLimbAngle, 285.0, 0.2);
    // The total solar eclipse of 2017 August 21 (new moon) and the total lunar eclipse of
    // 2022 November 8 (full moon).
    EXPECT_LT(e.at(utcMs("2017-08-21T18:26:00"), 0, 0).moonIlluminatedFraction, 0.001);
    EXPECT_GT(e.at(utcMs("2022-11-08T11:00:00"), 0, 0).moonIlluminatedFraction, 0.999);
}

TEST(Ephemeris, LocalSiderealTime) {
    Ephemeris e;
    // Meeus example 12.a: 1987 April 10, 0h UT, apparent sidereal time at Greenwich
    // 13h 10m 46.1351s.
    const double gast = (13.0 + 10.0 / 60.0 + 46.1351 / 3600.0) * 15.0;
    EXPECT_NEAR(e.at(utcMs("1987-04-10T00:00:00"), 51.5, 0).localSiderealTime, gast, 0.0005);
    // Longitude east adds to it.
    EXPECT_NEAR(e.at(utcMs("1987-04-10T00:00:00"), 51.5, 90).localSiderealTime, gast + 90.0, 0.0005);
}

TEST(Ephemeris, RecomputesTheSlowPartOnlyWhenTheClockLeavesItsHour) {
    Ephemeris e;
    const int64_t start = utcMs("2026-06-21T12:00:10");
    SkyPositions last = e.at(start, 59, 17);
    const int first = e.anchorComputations();
    // Half an hour of frames at 30 per second stays within one pair of anchors.
    for (int i = 1; i <= 30 * 60 * 30; i += 7)
        last = e.at(start + i * 33, 59, 17);
    EXPECT_EQ(e.anchorComputations(), first);
    // Into the next hour: one new anchor; a jump of a day: two.
    e.at(start + 3'600'000, 59, 17);
    EXPECT_EQ(e.anchorComputations(), first + 1);
    e.at(start + 86'400'000, 59, 17);
    EXPECT_EQ(e.anchorComputations(), first + 3);
    // The interpolated places agree with freshly computed ones.
    Ephemeris fresh;
    const SkyPositions a = e.at(start + 86'400'000 + 1'800'000, 59, 17);
    const SkyPositions b = fresh.at(start + 86'400'000 + 1'800'000, 59, 17);
    EXPECT_NEAR(a.moonAltitude, b.moonAltitude, 1e-9);
    EXPECT_NEAR(a.sunAzimuth, b.sunAzimuth, 1e-9);
}

TEST(Ephemeris, PolarDayAndNight) {
    Ephemeris e;
    // Midsummer at the North Pole: the sun circles at 23.4 degrees (plus refraction);
    // midwinter at the South Pole, the same below.
    const SkyPositions north = e.at(utcMs("2026-06-21T00:00:00"), 90, 0);
    EXPECT_NEAR(north.sunAltitude, 23.44, 0.05);
    const SkyPositions south = e.at(utcMs("2026-06-21T12:00:00"), -90, 0);
    EXPECT_NEAR(south.sunAltitude, -23.44, 0.05);
}

TEST(Ephemeris, RefractionFadesOutBelowTheHorizon) {
    EXPECT_NEAR(refractionDegrees(0.0), 0.483, 0.01); // the standard 29 arc minutes at the horizon
    EXPECT_NEAR(refractionDegrees(90.0), 0.0, 1e-4);
    EXPECT_EQ(refractionDegrees(-2.0), 0.0);
    EXPECT_EQ(refractionDegrees(-30.0), 0.0);
    // The apparent altitude keeps rising with the true one through the fade.
    double previous = -3.0;
    for (double h = -3.0; h <= 2.0; h += 0.01) {
        const double apparent = h + refractionDegrees(h);
        EXPECT_GE(apparent, previous);
        previous = apparent;
    }
}

// The planets against libnova's own places (its J2000 place carried to the date, with its
// magnitude), seen from two sites over the years: the light time, precession, nutation and
// aberration applied here agree with it to a few thousandths of a degree, between the hourly
// anchors too.
TEST(Ephemeris, PlanetsStandWhereTheEphemerisLibraryPutsThem) {
    struct Series {
        Planet planet;
        void (*equ)(double, ln_equ_posn*);
        double (*magnitude)(double);
    };
    const Series series[] = {{Planet::Mercury, ln_get_mercury_equ_coords, ln_get_mercury_magnitude},
                             {Planet::Venus, ln_get_venus_equ_coords, ln_get_venus_magnitude},
                             {Planet::Mars, ln_get_mars_equ_coords, ln_get_mars_magnitude},
                             {Planet::Jupiter, ln_get_jupiter_equ_coords, ln_get_jupiter_magnitude},
                             {Planet::Saturn, ln_get_saturn_equ_coords, ln_get_saturn_magnitude}};
    const char* instants[] = {"1990-03-01T04:10:00", "2026-06-09T20:30:00", "2026-12-23T22:47:30",
                              "2061-07-28T12:00:00"};
    const double sites[][2] = {{48.8566, 2.3522}, {-33.87, 151.21}};
    for (const char* instant : instants)
        for (const auto& site : sites) {
            Ephemeris e;
            const int64_t ms = utcMs(instant);
            const SkyPositions p = e.at(ms, site[0], site[1]);
            const double jd = static_cast<double>(ms) / 86'400'000.0 + 2440587.5;
            ln_lnlat_posn observer{site[1], site[0]};
            for (const Series& s : series) {
                ln_equ_posn j2000, ofDate;
                s.equ(jd, &j2000);
                ln_get_equ_prec(&j2000, jd, &ofDate);
                ln_hrz_posn h;
                ln_get_hrz_from_equ(&ofDate, &observer, jd, &h);
                const PlanetPosition& got = p.planets[static_cast<int>(s.planet)];
                const double altitude = h.alt + refractionDegrees(h.alt);
                const double azimuth = std::fmod(h.az + 180.0, 360.0);
                const std::string what =
                    std::string(instant) + " planet " + std::to_string(static_cast<int>(s.planet));
                EXPECT_NEAR(got.altitude, altitude, 0.008) << what;
                EXPECT_LT(azimuthError(got.azimuth, azimuth) * std::cos(altitude * 3.14159265358979 / 180.0),
                          0.008)
                    << what;
                EXPECT_NEAR(got.magnitude, s.magnitude(jd), 0.01) << what;
            }
        }
}
