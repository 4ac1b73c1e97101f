// The time-of-day sky: the one sky instance of a scene. It holds the sky's clock, place,
// atmosphere, cloud and quality values that the wallpaper's components write, and reports
// where the sun and moon stand. It draws nothing itself: the renderer reads these values.
//
// While enabled it is its engine's current sky (SkySystem::current), which components that
// work on "the sky" rather than on a wired reference look up each frame.
//
// The bodies' places (the sun's, the moon's and the bright planets') come from the ephemeris and
// are computed lazily: every read of a body value, and the sky's own late update, first brings
// them up to date with the clock, the UTC offset, the place and the moon mode, and does nothing
// when none of these changed. So a component that reads them late in the frame sees the clock
// that the weather record wrote in the same frame, and the sun and moon nodes stand on the dome
// before the frame is drawn.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/DateTime.h"
#include "platform/sky/Ephemeris.h"

#include <cstdint>
#include <string>

namespace nimbrel {

class Node;
class TimeZone;

enum class MoonPosition { Realistic = 0, OppositeToSun = 1 };
enum class SkyQuality { PerVertex = 0, PerPixel = 1 };
enum class DetailQuality { Low = 0, Medium = 1, High = 2 };
enum class SkyColorSpace { Automatic = 0, Linear = 1, Gamma = 2 };

class SkySystem : public Component {
    NIMBREL_COMPONENT(SkySystem)
public:
    // Clock and place.
    /// The device's wall clock (its zone is the engine's deviceZone, or utcOffset without one).
    DateTime dateTime = DateTime::fromFields(2026, 6, 21, 12, 0, 0);
    bool timeOverride = false;     ///< true: the wallpaper leaves the clock alone
    float latitude = 0.0f;         ///< degrees, north positive
    float longitude = 0.0f;        ///< degrees, east positive
    bool positionOverride = false; ///< true: the wallpaper leaves the place alone
    float utcOffset = 0.0f;        ///< hours: the weather place's; places dateTime only without a device zone

    // Atmosphere.
    float rayleighMultiplier = 1.0f;
    float mieMultiplier = 1.0f;
    float atmosphereBrightness = 1.0f;
    float atmosphereContrast = 1.0f;
    float atmosphereDirectionality = 0.7f;
    float fogginess = 0.0f;
    bool atmosphereOverride = false; ///< true: the wallpaper's sky-colour presets are not applied
    float dayIntensity = 1.0f;       ///< daytime light intensity

    // Clouds.
    float cloudOpacity = 1.0f;
    float cloudCoverage = 0.5f;
    float cloudBrightness = 1.0f;

    MoonPosition moonPosition = MoonPosition::Realistic;

    // Quality.
    SkyQuality skyQuality = SkyQuality::PerVertex;
    DetailQuality cloudQuality = DetailQuality::High;
    DetailQuality starQuality = DetailQuality::Low;
    DetailQuality meshQuality = DetailQuality::Medium;
    SkyColorSpace colorSpace = SkyColorSpace::Automatic;

    /// Nodes that carry the sun and the moon on the sky dome (set by the scene).
    Node* sunNode = nullptr;
    Node* moonNode = nullptr;
    /// Distance of the sun and moon nodes from the dome's centre (the sky object's origin).
    float domeRadius = 5000.0f;

    static void describe(Fields<SkySystem>& f);

    /// The engine's sky: the one enabled on an active object, or null. Allocates nothing.
    static SkySystem* current(const Engine& engine);

    /// Hour of the sky's day, 0 <= h < 24.
    float hour() const { return static_cast<float>(dateTime.hourOfDay()); }
    /// Moves the clock to this hour of the same day (fitted into [0, 24)).
    void setHour(float h);
    int month() const { return dateTime.month(); }

    /// Where the sun and moon stand: compass azimuth and altitude in degrees. In the opposite
    /// moon mode the moon is reported at the sun's altitude minus 180 and the sun's azimuth.
    float sunAltitude() const;
    float sunAzimuth() const;
    float moonAltitude() const;
    float moonAzimuth() const;
    /// Where the moon really stands, whatever the moon mode.
    float realMoonAltitude() const;
    float realMoonAzimuth() const;
    /// The moon's illuminated fraction, 0 (new) to 1 (full), whatever the moon mode.
    float moonIlluminatedFraction() const;
    /// Position angle of the moon's bright limb in degrees, from celestial north through east.
    float moonBrightLimbAngle() const;
    /// Where a bright planet stands (compass azimuth and altitude in degrees) and its visual
    /// magnitude, whatever the moon mode.
    struct PlanetPlace {
        float altitude = -90.0f, azimuth = 0.0f, magnitude = 99.0f;
    };
    PlanetPlace planet(Planet which) const;
    /// Apparent local sidereal time as an angle in degrees, [0, 360): turns the stars.
    float localSiderealTime() const;
    /// The UTC instant of the sky's clock, in ms since 1970: when the engine knows the
    /// device's zone, the device's true instant while dateTime is the engine's clock, else
    /// dateTime read in that zone; without a zone, dateTime less utcOffset.
    int64_t utcMilliseconds() const;

    /// Sets the sun's and the moon's positions by hand (tests; the planets stay where they were):
    /// they hold until the clock, the UTC offset or the place changes, when the ephemeris takes
    /// over again.
    void setBodies(float sunAltitude, float sunAzimuth, float moonAltitude, float moonAzimuth);
    /// Brings the bodies and their nodes up to date (cheap when nothing moved).
    void refresh() const;
    /// Places a node on a dome of this radius in the direction of a body, its forward axis
    /// along the body's light: Euler (altitude, azimuth + 180, 0), local to its parent.
    static void placeOnDome(Node& node, float altitude, float azimuth, float radius);

protected:
    void onEnable() override;
    void onDisable() override;
    void onLateFrame() override { refresh(); }

private:
    struct Inputs {
        int64_t utcMs = INT64_MIN;
        float latitude = 0.0f, longitude = 0.0f;
        bool operator==(const Inputs&) const = default;
    };
    void placeNodes() const;
    float moonAltitudeNoRefresh() const;
    float moonAzimuthNoRefresh() const;

    // The cache of the lazy computation: mutable so that reads stay const.
    mutable Ephemeris _ephemeris;
    mutable Inputs _computedFor;
    mutable MoonPosition _placedMode = MoonPosition::Realistic;
    mutable bool _nodesPlaced = false;
    mutable float _sunAltitude = 45.0f;
    mutable float _sunAzimuth = 180.0f;
    mutable float _moonAltitude = -45.0f;
    mutable float _moonAzimuth = 0.0f;
    mutable float _moonFraction = 0.5f;
    mutable float _moonLimb = 0.0f;
    mutable float _lst = 0.0f;
    mutable PlanetPlace _planets[PLANET_COUNT];
    // The last sky clock read in the device's zone.
    mutable std::string _zoneReadIn;
    mutable DateTime _zoneWall;
    mutable int64_t _zoneUtcMs = 0;
};

/// The sky's cloud animation: wind speed and compass direction (degrees).
class WindAnimation : public Component {
    NIMBREL_COMPONENT(WindAnimation)
public:
    float windSpeed = 0.0f;
    float windDegrees = 0.0f;

    static void describe(Fields<WindAnimation>& f);
};

} // namespace nimbrel
