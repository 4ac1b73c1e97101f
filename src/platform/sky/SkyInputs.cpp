#include "platform/sky/SkyInputs.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/sky/SkySystem.h"
#include "platform/sky/SunShafts.h"

#include <algorithm>

namespace nimbrel {

void gatherSky(const Engine& engine, FrameInputs& in) {
    const SkySystem* sky = SkySystem::current(engine);
    if (!sky) return;
    in.sunAltitude = sky->sunAltitude();
    in.moonAltitude = sky->moonAltitude();
    in.sunDirection = directionOf(sky->sunAltitude(), sky->sunAzimuth());
    in.moonDirection = directionOf(sky->moonAltitude(), sky->moonAzimuth());
    in.moonFraction = sky->moonIlluminatedFraction();
    in.moonBrightLimb = sky->moonBrightLimbAngle();
    in.localSiderealTime = sky->localSiderealTime();
    in.latitude = sky->latitude;
    for (int i = 0; i < PLANET_COUNT; ++i) {
        const SkySystem::PlanetPlace p = sky->planet(static_cast<Planet>(i));
        in.planets[i] = {directionOf(p.altitude, p.azimuth), p.magnitude};
    }
    // J2000.0 is 2000-01-01 11:58:55.816 UTC; a Julian year is 365.25 days.
    in.yearsSinceJ2000 = static_cast<float>(static_cast<double>(sky->utcMilliseconds() - 946'727'935'816LL) /
                                            (365.25 * 86'400'000.0));
    in.rayleigh = sky->rayleighMultiplier;
    in.mie = sky->mieMultiplier;
    in.brightness = sky->atmosphereBrightness;
    in.contrast = sky->atmosphereContrast;
    in.directionality = sky->atmosphereDirectionality;
    in.fogginess = sky->fogginess;
    in.dayIntensity = sky->dayIntensity;
    in.skyQuality = static_cast<int>(sky->skyQuality);
    in.starQuality = static_cast<int>(sky->starQuality);
    in.meshQuality = static_cast<int>(sky->meshQuality);
    in.cloudQuality = static_cast<int>(sky->cloudQuality);
    in.colorSpace = static_cast<int>(sky->colorSpace);
}

void gatherClouds(const Engine& engine, WeatherInputs& out) {
    const SkySystem* sky = SkySystem::current(engine);
    if (!sky) return;
    out.cloudOpacity = std::clamp(finiteOr(sky->cloudOpacity, 0.0f), 0.0f, 1.0f);
    out.cloudCoverage = finiteOr(sky->cloudCoverage, 0.0f);
    out.cloudBrightness = std::max(finiteOr(sky->cloudBrightness, 0.0f), 0.0f);
    if (const auto* wind = sky->object().getComponent<WindAnimation>(); wind && wind->enabled()) {
        out.windSpeed = finiteOr(wind->windSpeed, 0.0f);
        out.windDegrees = finiteOr(wind->windDegrees, 0.0f);
    }
}

void gatherGodRays(const SceneObject& camera, WeatherInputs& out) {
    const auto* shafts = camera.getComponent<SunShafts>();
    if (!shafts || !shafts->enabled()) return;
    out.godRays = true;
    out.godRaysResolution = std::clamp(static_cast<int>(shafts->resolution), 0, 3);
    out.godRaysIntensity = std::max(finiteOr(shafts->sunShaftIntensity, 0.0f), 0.0f);
    out.godRaysColor = Vec3(shafts->sunColor.r, shafts->sunColor.g, shafts->sunColor.b);
    out.godRaysThreshold = Vec3(shafts->sunThreshold.r, shafts->sunThreshold.g, shafts->sunThreshold.b);
}

} // namespace nimbrel
