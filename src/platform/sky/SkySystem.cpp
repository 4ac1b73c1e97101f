#include "platform/sky/SkySystem.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldCodecs.h"
#include "platform/engine/Node.h"
#include "platform/engine/TimeZone.h"

#include <cmath>

namespace nimbrel {

NIMBREL_DEFINE_COMPONENT(SkySystem, "SkySystem")
NIMBREL_DEFINE_COMPONENT(WindAnimation, "WindAnimation")

namespace {
FieldValue hourOf(const SkySystem& s) {
    return FieldValue::ofFloat(s.hour());
}
FieldValue sunAlt(const SkySystem& s) {
    return FieldValue::ofFloat(s.sunAltitude());
}
FieldValue sunAz(const SkySystem& s) {
    return FieldValue::ofFloat(s.sunAzimuth());
}
FieldValue moonAlt(const SkySystem& s) {
    return FieldValue::ofFloat(s.moonAltitude());
}
FieldValue moonAz(const SkySystem& s) {
    return FieldValue::ofFloat(s.moonAzimuth());
}
FieldValue moonFraction(const SkySystem& s) {
    return FieldValue::ofFloat(s.moonIlluminatedFraction());
}
FieldValue moonLimb(const SkySystem& s) {
    return FieldValue::ofFloat(s.moonBrightLimbAngle());
}
FieldValue siderealTime(const SkySystem& s) {
    return FieldValue::ofFloat(s.localSiderealTime());
}
constexpr double RAD = 3.14159265358979323846 / 180.0;
} // namespace

void SkySystem::describe(Fields<SkySystem>& f) {
    f.pub<&SkySystem::dateTime>("dateTime");
    f.computed<&hourOf>("hour");
    f.pub<&SkySystem::timeOverride>("timeOverride");
    f.pub<&SkySystem::latitude>("latitude");
    f.pub<&SkySystem::longitude>("longitude");
    f.pub<&SkySystem::positionOverride>("positionOverride");
    f.pub<&SkySystem::utcOffset>("utcOffset");
    f.pub<&SkySystem::rayleighMultiplier>("rayleighMultiplier");
    f.pub<&SkySystem::mieMultiplier>("mieMultiplier");
    f.pub<&SkySystem::atmosphereBrightness>("atmosphereBrightness");
    f.pub<&SkySystem::atmosphereContrast>("atmosphereContrast");
    f.pub<&SkySystem::atmosphereDirectionality>("atmosphereDirectionality");
    f.pub<&SkySystem::fogginess>("fogginess");
    f.pub<&SkySystem::atmosphereOverride>("atmosphereOverride");
    f.pub<&SkySystem::dayIntensity>("dayIntensity");
    f.pub<&SkySystem::cloudOpacity>("cloudOpacity");
    f.pub<&SkySystem::cloudCoverage>("cloudCoverage");
    f.pub<&SkySystem::cloudBrightness>("cloudBrightness");
    f.pub<&SkySystem::moonPosition>("moonPosition");
    f.pub<&SkySystem::skyQuality>("skyQuality");
    f.pub<&SkySystem::cloudQuality>("cloudQuality");
    f.pub<&SkySystem::starQuality>("starQuality");
    f.pub<&SkySystem::meshQuality>("meshQuality");
    f.pub<&SkySystem::colorSpace>("colorSpace");
    f.pub<&SkySystem::sunNode>("sunNode");
    f.pub<&SkySystem::moonNode>("moonNode");
    f.pub<&SkySystem::domeRadius>("domeRadius");
    f.computed<&sunAlt>("sunAltitude");
    f.computed<&sunAz>("sunAzimuth");
    f.computed<&moonAlt>("moonAltitude");
    f.computed<&moonAz>("moonAzimuth");
    f.computed<&moonFraction>("moonIlluminatedFraction");
    f.computed<&moonLimb>("moonBrightLimbAngle");
    f.computed<&siderealTime>("localSiderealTime");
}

SkySystem* SkySystem::current(const Engine& engine) {
    return engine.service<SkySystem>();
}

// A scene has one sky; should a second one be enabled it takes over, and disabling it
// leaves no sky rather than a pointer to a sky that may be about to be destroyed.
void SkySystem::onEnable() {
    engine().setService<SkySystem>(this);
    refresh();
}

void SkySystem::onDisable() {
    if (engine().service<SkySystem>() == this) engine().setService<SkySystem>(nullptr);
}

void SkySystem::setHour(float h) {
    if (!std::isfinite(h)) return;
    double x = std::fmod(static_cast<double>(h), 24.0);
    if (x < 0) x += 24.0;
    dateTime = dateTime.withHourOfDay(x);
}

// The wall clock stands for an instant in the device's zone. The weather place's offset is a
// whole number of hours and need not be the device's zone at all, so it is used only when the
// host has not said which zone the device is in.
int64_t SkySystem::utcMilliseconds() const {
    const Engine& e = engine();
    if (const TimeZone* zone = e.deviceZone()) {
        // The clock the weather record wrote this frame: the engine knows its instant exactly,
        // even in the hour that a fall-back repeats.
        if (const auto utc = e.nowUtcMilliseconds(); utc && dateTime == e.now()) return *utc;
        // The debug menu moved the sky's own clock: read it in the device's zone (remembered,
        // as a body read asks for it many times a frame).
        if (zone->id() != _zoneReadIn || !(dateTime == _zoneWall)) {
            _zoneReadIn = zone->id();
            _zoneWall = dateTime;
            _zoneUtcMs = zone->toUtc(dateTime);
        }
        return _zoneUtcMs;
    }
    return dateTime.unixMilliseconds() - std::llround(static_cast<double>(utcOffset) * 3'600'000.0);
}

void SkySystem::refresh() const {
    // A place or offset that is not a number, or a latitude off the globe, keeps the last good
    // sky: the bodies stay where they were computed last. The offset only places the clock
    // when the device's zone is unknown.
    const bool offsetOk =
        engine().deviceZone() != nullptr || (std::isfinite(utcOffset) && std::abs(utcOffset) <= 48.0f);
    const bool placeOk =
        std::isfinite(latitude) && std::abs(latitude) <= 90.0f && std::isfinite(longitude) && offsetOk;
    if (placeOk) {
        const Inputs now{utcMilliseconds(), latitude, longitude};
        if (!(now == _computedFor)) {
            const SkyPositions p = _ephemeris.at(now.utcMs, latitude, longitude);
            _sunAltitude = static_cast<float>(p.sunAltitude);
            _sunAzimuth = static_cast<float>(p.sunAzimuth);
            _moonAltitude = static_cast<float>(p.moonAltitude);
            _moonAzimuth = static_cast<float>(p.moonAzimuth);
            _moonFraction = static_cast<float>(p.moonIlluminatedFraction);
            _moonLimb = static_cast<float>(p.moonBrightLimbAngle);
            _lst = static_cast<float>(p.localSiderealTime);
            for (int i = 0; i < PLANET_COUNT; ++i)
                _planets[i] = {static_cast<float>(p.planets[i].altitude),
                               static_cast<float>(p.planets[i].azimuth),
                               static_cast<float>(p.planets[i].magnitude)};
            _computedFor = now;
            _nodesPlaced = false;
        }
    }
    if (!_nodesPlaced || _placedMode != moonPosition) placeNodes();
}

void SkySystem::placeNodes() const {
    if (sunNode) placeOnDome(*sunNode, _sunAltitude, _sunAzimuth, domeRadius);
    if (moonNode) placeOnDome(*moonNode, moonAltitudeNoRefresh(), moonAzimuthNoRefresh(), domeRadius);
    _placedMode = moonPosition;
    _nodesPlaced = true;
}

void SkySystem::placeOnDome(Node& node, float altitude, float azimuth, float radius) {
    const double h = altitude * RAD, a = azimuth * RAD;
    const Vec3 toward(static_cast<float>(std::sin(a) * std::cos(h)), static_cast<float>(std::sin(h)),
                      static_cast<float>(std::cos(a) * std::cos(h)));
    node.setLocalPosition(toward * radius);
    node.setLocalEulerAngles(Vec3(altitude, azimuth + 180.0f, 0.0f));
}

float SkySystem::sunAltitude() const {
    refresh();
    return _sunAltitude;
}

float SkySystem::sunAzimuth() const {
    refresh();
    return _sunAzimuth;
}

float SkySystem::moonAltitudeNoRefresh() const {
    return moonPosition == MoonPosition::OppositeToSun ? _sunAltitude - 180.0f : _moonAltitude;
}

float SkySystem::moonAzimuthNoRefresh() const {
    return moonPosition == MoonPosition::OppositeToSun ? _sunAzimuth : _moonAzimuth;
}

float SkySystem::moonAltitude() const {
    refresh();
    return moonAltitudeNoRefresh();
}

float SkySystem::moonAzimuth() const {
    refresh();
    return moonAzimuthNoRefresh();
}

float SkySystem::realMoonAltitude() const {
    refresh();
    return _moonAltitude;
}

float SkySystem::realMoonAzimuth() const {
    refresh();
    return _moonAzimuth;
}

float SkySystem::moonIlluminatedFraction() const {
    refresh();
    return _moonFraction;
}

float SkySystem::moonBrightLimbAngle() const {
    refresh();
    return _moonLimb;
}

SkySystem::PlanetPlace SkySystem::planet(Planet which) const {
    refresh();
    const int i = static_cast<int>(which);
    return i >= 0 && i < PLANET_COUNT ? _planets[i] : PlanetPlace{};
}

float SkySystem::localSiderealTime() const {
    refresh();
    return _lst;
}

void SkySystem::setBodies(float sunAltitude, float sunAzimuth, float moonAltitude, float moonAzimuth) {
    _sunAltitude = sunAltitude;
    _sunAzimuth = sunAzimuth;
    _moonAltitude = moonAltitude;
    _moonAzimuth = moonAzimuth;
    _computedFor = Inputs{utcMilliseconds(), latitude, longitude};
    placeNodes();
}

void WindAnimation::describe(Fields<WindAnimation>& f) {
    f.pub<&WindAnimation::windSpeed>("windSpeed");
    f.pub<&WindAnimation::windDegrees>("windDegrees");
}

} // namespace nimbrel
