// The sky through the sim with and without the device's time zone, against a reference
// computed here from libnova's solar series at the true instant.
#include "platform/engine/DateTime.h"
#include "wallpaper/Json.h"
#include "wallpaper/Sim.h"

#include <gtest/gtest.h>

#include <libnova/precession.h>
#include <libnova/solar.h>
#include <libnova/transform.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>

using namespace nimbrel;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int64_t HOUR = 3'600'000;
/// One frame of the sim's default 0.05 s passes before the dump.
constexpr int64_t ONE_FRAME = 50;
/// The sky's own series (interpolated anchors, ΔT, parallax, its refraction formula) and this
/// reference (libnova's sun at the UT day, Bennett's refraction) differ by about 0.01 degree.
constexpr double TOLERANCE = 0.05;

struct Sun {
    double altitude, azimuth;
};

/// Where the sun stands at an instant (compass azimuth, apparent altitude).
Sun referenceSun(int64_t utcMs, double latitude, double longitude) {
    const double jd = static_cast<double>(utcMs) / 86'400'000.0 + 2440587.5;
    // libnova's solar series place the sun on the equinox of J2000 (off by 0.36 degree of
    // precession in 2026); carried to the equinox of the date.
    ln_equ_posn j2000{}, ofDate{};
    ln_get_solar_equ_coords(jd, &j2000);
    ln_get_equ_prec(&j2000, jd, &ofDate);
    ln_lnlat_posn observer{longitude, latitude};
    ln_hrz_posn hrz{};
    ln_get_hrz_from_equ(&ofDate, &observer, jd, &hrz);
    // libnova measures azimuth from the south, westward.
    const double azimuth = std::fmod(hrz.az + 180.0, 360.0);
    // Bennett's refraction is given for the apparent altitude: solve h = true + R(h).
    double apparent = hrz.alt;
    if (hrz.alt > -1.0)
        for (int i = 0; i < 8; ++i)
            apparent = hrz.alt + 1.0 / std::tan((apparent + 7.31 / (apparent + 4.4)) * PI / 180.0) / 60.0;
    return {apparent, azimuth};
}

double angleDiff(double a, double b) {
    return std::remainder(a - b, 360.0);
}

/// The sky's sun (a dump's SkySystem) is where the reference says: its altitude, and its
/// azimuth as an arc on the sky (near the zenith a small step moves the azimuth a long way).
void expectSun(const Json& sky, const Sun& want) {
    const double alt = sky["sunAltitude"].get<double>(), az = sky["sunAzimuth"].get<double>();
    EXPECT_NEAR(alt, want.altitude, TOLERANCE);
    EXPECT_NEAR(angleDiff(az, want.azimuth) * std::cos(want.altitude * PI / 180.0), 0.0, TOLERANCE)
        << "azimuth " << az << ", expected " << want.azimuth;
}

struct Place {
    double latitude, longitude;
    std::optional<int> gmtOffset; ///< nothing: not in the store
};

/// A script that sets the device and the place, runs one frame and dumps the sun.
std::string script(const char* zone, const char* clock, const std::optional<Place>& place) {
    std::string s;
    if (zone) s += std::string("zone ") + zone + "\n";
    s += std::string("clock ") + clock + "\n";
    if (place) {
        s += "pref weather_position_latitude_float float " + std::to_string(place->latitude) + "\n";
        s += "pref weather_position_longitude_float float " + std::to_string(place->longitude) + "\n";
        if (place->gmtOffset) s += "pref time_gmtoffset_int int " + std::to_string(*place->gmtOffset) + "\n";
    }
    return s + "frame\ndump SkySystem.sunAltitude SkySystem.sunAzimuth SkySystem.utcOffset\n";
}

Json runSim(const std::string& text) {
    std::ostringstream out, err;
    SimRunner runner(out, err);
    EXPECT_EQ(runner.run(SimOptions{}, text), 0) << err.str();
    return Json::parse(out.str());
}

int64_t at(int y, int mo, int d, int h, int mi = 0) {
    return DateTime::fromFields(y, mo, d, h, mi).unixMilliseconds();
}

} // namespace

TEST(DeviceZoneSim, TheSkyComputesFromTheDevicesTrueInstant) {
    struct Case {
        const char* name;
        const char* zone;
        const char* clock;
        std::optional<Place> place; ///< nothing: an empty store (the settings' default place)
        int64_t trueUtc;            ///< the instant the device's clock shows
        std::optional<Sun> about;   ///< where the sun is known to stand, roughly
    };
    const Case cases[] = {
        {"Delhi at noon", "Asia/Kolkata", "2026-06-21T12:00:00", Place{28.61, 77.21, 5},
         at(2026, 6, 21, 6, 30), Sun{82.7, 134.0}},
        {"Kathmandu", "Asia/Kathmandu", "2026-06-21T10:00:00", Place{27.72, 85.32, 5}, at(2026, 6, 21, 4, 15),
         std::nullopt},
        {"St John's in summer", "America/St_Johns", "2026-07-15T15:00:00", Place{47.56, -52.71, -3},
         at(2026, 7, 15, 17, 30), std::nullopt},
        {"Adelaide in summer", "Australia/Adelaide", "2026-01-15T09:00:00", Place{-34.93, 138.60, 10},
         at(2026, 1, 14, 22, 30), std::nullopt},
        {"Stockholm, summer evening, empty store", "Europe/Stockholm", "2026-06-21T22:00:00", std::nullopt,
         at(2026, 6, 21, 20, 0), Sun{0.4, 321.0}},
        {"Stockholm in winter", "Europe/Stockholm", "2026-01-15T12:00:00", Place{59.33, 18.07, 1},
         at(2026, 1, 15, 11, 0), std::nullopt},
        {"device in New York, weather for Paris", "America/New_York", "2026-06-21T08:00:00",
         Place{48.86, 2.35, 1}, at(2026, 6, 21, 12, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double lat = c.place ? c.place->latitude : 59.0, lon = c.place ? c.place->longitude : 17.0;
        const int offset = c.place && c.place->gmtOffset ? *c.place->gmtOffset : 0;

        const Json mended = runSim(script(c.zone, c.clock, c.place))["SkySystem"];
        const Sun want = referenceSun(c.trueUtc + ONE_FRAME, lat, lon);
        expectSun(mended, want);
        EXPECT_EQ(mended["utcOffset"].get<double>(), offset); // still the place's whole hours
        if (c.about) {
            EXPECT_NEAR(mended["sunAltitude"].get<double>(), c.about->altitude, 0.5);
            EXPECT_NEAR(angleDiff(mended["sunAzimuth"].get<double>(), c.about->azimuth), 0.0, 0.5);
        }

        // Without a zone the sim reads the clock at the place's offset, as it always has.
        const Json plain = runSim(script(nullptr, c.clock, c.place))["SkySystem"];
        const int64_t wall = DateTime::parse(c.clock)->unixMilliseconds();
        const Sun old = referenceSun(wall - offset * HOUR + ONE_FRAME, lat, lon);
        expectSun(plain, old);
        EXPECT_EQ(plain["utcOffset"], mended["utcOffset"]);
    }
}

TEST(DeviceZoneSim, WithoutAZoneTheSkyStillReadsThePlacesOffset) {
    // Without a zone the two rows above read as they always have (the sun 63 degrees round the
    // sky at noon in Delhi, 7 degrees under the horizon at a Stockholm midsummer sunset): the
    // sim's default runs stay as they were.
    const Json delhi = runSim(script(nullptr, "2026-06-21T12:00:00", Place{28.61, 77.21, 5}))["SkySystem"];
    EXPECT_NEAR(delhi["sunAzimuth"].get<double>(), 197.0, 1.0);
    const Json stockholm = runSim(script(nullptr, "2026-06-21T22:00:00", std::nullopt))["SkySystem"];
    EXPECT_NEAR(stockholm["sunAltitude"].get<double>(), -6.7, 0.2);
}

TEST(DeviceZoneSim, TheRepeatedHourAndTheDebugClockAreReadInTheDevicesZone) {
    const Place tokyo{35.68, 139.69, 9};
    // New York's clocks go back at 06:00 UTC on 2026-11-01, so 01:30 shows at 05:30 and again
    // at 06:30 UTC. An hour after the first, the sky is an hour on although the clock reads
    // the same.
    std::string s = script("America/New_York", "2026-11-01T01:30:00", tokyo);
    s += "frame 3600\ndump clock zone SkySystem.sunAltitude SkySystem.sunAzimuth\n";
    std::ostringstream out, err;
    SimRunner runner(out, err);
    ASSERT_EQ(runner.run(SimOptions{}, s), 0) << err.str();
    std::istringstream lines(out.str());
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    const Json later = Json::parse(second);
    EXPECT_EQ(later["clock"], "2026-11-01T01:30:00.050");
    EXPECT_EQ(later["zone"], "America/New_York");
    const Sun want = referenceSun(at(2026, 11, 1, 6, 30) + ONE_FRAME, tokyo.latitude, tokyo.longitude);
    expectSun(later["SkySystem"], want);

    // The debug menu's frozen clock: the sky's own date-time, read in the device's zone.
    const Json frozen = runSim("zone Asia/Kolkata\n"
                               "pref weather_position_latitude_float float 28.61\n"
                               "pref weather_position_longitude_float float 77.21\n"
                               "pref time_gmtoffset_int int 5\n"
                               "start\n"
                               "set SkySystem.timeOverride true\n"
                               "set SkySystem.dateTime \"2026-06-21T16:00:00.000\"\n"
                               "frame\n"
                               "dump SkySystem.sunAltitude SkySystem.sunAzimuth\n")["SkySystem"];
    const Sun evening = referenceSun(at(2026, 6, 21, 10, 30), 28.61, 77.21);
    expectSun(frozen, evening);
}

TEST(DeviceZoneSim, TheZoneCommandAndItsDumpKey) {
    struct Case {
        const char* script;
        int status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        // No zone: no key, as before.
        {"dump clock zone\n", 2, "", "line 1: unknown dump key \"zone\"\n"},
        {"zone Asia/Kathmandu\ndump zone\n", 0, "{\"zone\":\"Asia/Kathmandu\"}\n", ""},
        {"zone UTC\nzone none\ndump clock zone\n", 2, "", "line 3: unknown dump key \"zone\"\n"},
        {"frame\nzone Atlantis/Capital\nframe\n", 2, "", "line 2: unknown time zone \"Atlantis/Capital\"\n"},
        {"zone\n", 2, "", "line 1: wrong number of words for zone (usage: zone ZONE|none)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::ostringstream out, err;
        SimRunner runner(out, err);
        EXPECT_EQ(runner.run(SimOptions{}, c.script), c.status);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
}
