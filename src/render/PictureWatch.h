// Whether a frame would show anything new: the live loop draws and presents a frame only when
// its picture would differ visibly from the one on show, so a still sky costs next to nothing
// between its changes. What moves every frame (falling particles, drifting clouds, lens drops,
// lightning) always counts; what drifts slowly (the sun, the moon, the stars and the planets
// turning over the minutes, the light of the day, the cover of clouds that stand still) counts
// once it has moved a quarter of a pixel or a quarter of a colour step since the picture on
// show; anything else counts at any change. Watching
// the background alone (the renderer's cached sky, clouds and terrain), the layers drawn over
// it every frame (particles, bolts, lens drops, god rays, the contrast curve) and the clock
// and wind that move them do not count; the clouds' drift is the renderer's to measure. Plain
// data, no GL. Main thread.
#pragma once

#include "platform/engine/FrameInputs.h"

#include <memory>

namespace nimbrel::render {

class PictureWatch {
public:
    enum class Scope {
        Picture,   ///< the whole picture
        Background ///< the sky, the clouds (but for their drift) and the terrain
    };
    explicit PictureWatch(Scope scope = Scope::Picture);
    ~PictureWatch();
    PictureWatch(const PictureWatch&) = delete;
    PictureWatch& operator=(const PictureWatch&) = delete;

    /// Whether `now`, drawn at width x height, would give another picture than the last one
    /// taken with shown() (always, before the first).
    bool changed(const FrameInputs& now, int width, int height);
    /// Takes `now`, drawn at width x height, as the picture on show.
    void shown(const FrameInputs& now, int width, int height);
    /// Forgets the picture on show: the next frame counts as changed.
    void reset() { _any = false; }

private:
    std::unique_ptr<FrameInputs> _shown;   // large: kept off the stack
    std::unique_ptr<FrameInputs> _settled; // `now`, with the changes too small to show undone
    int _width = 0;
    int _height = 0;
    float _nearest = 0.0f; // metres to the nearest ground the picture on show shows; 0 unknown
    bool _any = false;
    Scope _scope;
};

/// Whether anything in the frame moves by itself from one frame to the next (falling
/// particles, drifting clouds, lens drops, lightning and its flash).
bool animates(const FrameInputs& in);

} // namespace nimbrel::render
