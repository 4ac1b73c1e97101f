// The data side of a particle system: how many particles it emits per second and whether it
// plays. The renderer draws its particles from these values and the look fields.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

#include <string>

namespace nimbrel {

class ParticleSystem : public Component {
    NIMBREL_COMPONENT(ParticleSystem)
public:
    float emissionRate = 10.0f; ///< particles per second
    bool playOnAwake = true;
    /// What the renderer draws: a look's name in PARTICLE_LOOK_ROWS (ParticleLooks.h), or "".
    std::string look;
    Color color{1, 1, 1, 1};

    static void describe(Fields<ParticleSystem>& f);

    void play();
    void stop();
    bool isPlaying() const { return _playing; }
    bool isStopped() const { return !_playing; }
    /// Seconds since play() began, for the renderer's animation.
    double playTime() const { return _playTime; }

protected:
    void onCreate() override;
    void onFrame() override;

private:
    bool _playing = false;
    double _playTime = 0.0;
};

/// A light: directional unless it has a range.
class Light : public Component {
    NIMBREL_COMPONENT(Light)
public:
    enum class Kind { Directional = 0, Point = 1 };
    Kind kind = Kind::Directional;
    float intensity = 1.0f;
    Color color{1, 1, 1, 1};
    float range = 10.0f;

    static void describe(Fields<Light>& f);
};

class Material;

/// Draws its object with a material. `material()` is the renderer's own copy, made on first
/// use, so that changing it does not change other objects that share `sharedMaterial`.
class Renderer : public Component {
    NIMBREL_COMPONENT(Renderer)
public:
    Material* sharedMaterial = nullptr;
    /// What the renderer draws for this object ("terrain", "plane", ...).
    std::string mesh;

    static void describe(Fields<Renderer>& f);

    Material* material();
    void setMaterial(Material* m) {
        sharedMaterial = m;
        _instance = nullptr;
    }
    /// The material drawn: the own copy when one was made, else the shared one.
    Material* drawnMaterial() const { return _instance ? _instance : sharedMaterial; }

private:
    Material* _instance = nullptr;
};

} // namespace nimbrel
