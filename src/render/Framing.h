// How the renderer frames the wallpaper's view. Its camera aims up with the sun (or the moon)
// it follows, so by day a plain projection would show sky from edge to edge and, with the
// sun near the zenith, lose the sun over the top edge. The framed projection raises the lens
// (an off-axis projection, which keeps every direction where it is) until the horizon stands
// in the frame's lower part, and opens the field a little where the body would otherwise
// leave the top; the body wins where both cannot hold. Every pass projects through it, so
// the sky, its bodies and the weather stay in place against the land.
// Pure functions, any thread.
#pragma once

#include "platform/engine/FrameInputs.h"

namespace nimbrel::render {

struct Framing {
    float widening = 1.0f;     ///< the framed field's tangent over the camera's (1: as the camera's)
    float rise = 0.0f;         ///< how far the picture moves up, in half-heights of the frame
    float verticalFov = 60.0f; ///< the framed vertical field, degrees
};

/// Where the skyline's foot (the horizon under the camera's aim) stands at the least, and the
/// followed body's centre at the most, in the frame's half-heights from its middle.
inline constexpr float FRAMED_HORIZON_ROW = -0.70f;
inline constexpr float FRAMED_BODY_ROW = 0.80f;
/// The widest the field opens, as a tangent over the camera's: enough to hold the land and a
/// sun 60 degrees up in a 60 degree field, without the stretched corners of a wide lens.
inline constexpr float MAX_WIDENING = 1.4f;

/// The framing of `in`'s view at this aspect (width over height); as the camera's when
/// `in.frameLand` is off.
Framing frameView(const FrameInputs& in, float aspect);
/// The framed projection (left-handed, depth -1..1) of `in`'s view.
Mat4 framedProjection(const FrameInputs& in, float aspect, const Framing& framing);

} // namespace nimbrel::render
