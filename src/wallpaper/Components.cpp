// What the wallpaper is made of: the component classes that scene data can name, the set-up
// of the subsystems on each wallpaper and their sim commands on each runner. A new subsystem
// adds its lines here.
#include "wallpaper/Wallpaper.h"

#include "debug/DebugMenuController.h"
#include "debug/FPSDisplay.h"
#include "effects/ColorSCurveContrast.h"
#include "effects/LightningBolt.h"
#include "effects/SunShaftStatic.h"
#include "effects/SunshaftBounds.h"
#include "helpers/IgnoreParentRotation.h"
#include "helpers/LightMapSwitcher.h"
#include "helpers/Parameters.h"
#include "helpers/RenderBehind.h"
#include "helpers/SpawnRandomRange.h"
#include "helpers/TerrainPointVisible.h"
#include "platform/engine/Camera.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/UI.h"
#include "platform/host/WallpaperHost.h"
#include "platform/sky/SkySystem.h"
#include "platform/sky/SunShafts.h"
#include "platform/sky/VolumetricSky.h"
#include "scene/CamFollowBody.h"
#include "scene/CameraFollowSun.h"
#include "scene/WeatherData.h"
#include "scene/WeatherManager.h"
#include "scene/settings.h"
#include "wallpaper/ConstantsDump.h"
#include "wallpaper/Host.h"
#include "wallpaper/Sim.h"
#include "wallpaper/UiCommand.h"

namespace nimbrel {

const ComponentRegistry& componentTypes() {
    // The language makes a function's static safe to build from several threads at once.
    static const ComponentRegistry types = [] {
        ComponentRegistry r;
        r.add(Camera::staticType());
        r.add(ParticleSystem::staticType());
        r.add(Light::staticType());
        r.add(Renderer::staticType());
        r.add(SkySystem::staticType());
        r.add(WindAnimation::staticType());
        r.add(OffsetEmulator::staticType());
        r.add(Nimbrel::settings::staticType());
        r.add(Nimbrel::WeatherData::staticType());
        r.add(Nimbrel::WeatherManager::staticType());
        r.add(Nimbrel::CameraFollowSun::staticType());
        r.add(VolumetricSky::staticType());
        r.add(Nimbrel::CamFollowBody::staticType());
        r.add(LightningBolt::staticType());
        r.add(Weather::ColorSCurveContrast::staticType());
        r.add(SunShaftStatic::staticType());
        r.add(SunshaftBounds::staticType());
        r.add(LightMapSwitcher::staticType());
        r.add(TerrainPointVisible::staticType());
        r.add(RenderBehind::staticType());
        r.add(IgnoreParentRotation::staticType());
        r.add(SpawnRandomRange::staticType());
        r.add(Parameters::staticType());
        r.add(SunShafts::staticType());
        r.add(FPSDisplay::staticType());
        r.add(Canvas::staticType());
        r.add(Text::staticType());
        r.add(Button::staticType());
        r.add(Toggle::staticType());
        r.add(Dropdown::staticType());
        r.add(Slider::staticType());
        r.add(DebugMenuController::staticType());
        return r;
    }();
    return types;
}

void setUpSubsystems(Wallpaper& wallpaper) {
    addConstantsDump(wallpaper);
    setUpHost(wallpaper);
}

void addSubsystemCommands(SimRunner& runner) {
    runner.addCommand("ui", simUiCommand);
    addHostCommands(runner);
}

} // namespace nimbrel
