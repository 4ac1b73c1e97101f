// `nimbrel render --video FILE.mp4|FILE.webm`: a time-lapse of the wallpaper. Every frame of
// the span runs through the FrameLoop into a HeadlessSurface, driven by a ManualClock, and
// goes as raw RGBA straight into the `ffmpeg` program through a pipe (H.264 for .mp4, VP9 for
// .webm), so memory stays bounded however long the film is.
//
// Two times move per frame: the sky's instant moves `stepMinutes` of sky time (the time-lapse),
// while the animation (particles, fades, lightning) moves 1/fps seconds, the frame's length in
// the film. The weather therefore plays at its real speed as the film is watched, and the sun
// and stars cross the sky at the time-lapse's speed.
//
// A missing ffmpeg, an encoder that fails, a stop signal (Ctrl-C, SIGTERM) or a rendering
// failure removes the partial file. Main thread.
#pragma once

#include "platform/engine/DateTime.h"
#include "wallpaper/Sim.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace nimbrel::frontend {

struct VideoOptions {
    SimOptions sim;
    std::string output;     ///< ends in .mp4 or .webm
    std::string script;     ///< sim lines run before the first frame (the weather); may be empty
    int width = 540;        ///< even
    int height = 960;       ///< even
    int fps = 30;           ///< frames a second of film
    double stepMinutes = 1; ///< sky minutes a frame
    DateTime from;          ///< the first frame, on the device's wall clock
    DateTime to;            ///< the span's end on the wall clock; the last frame is at or before it
    std::string timeZone;   ///< the device's zone, an IANA id; empty: TZ, then the system's
    bool hasPlace = false;
    float latitude = 0.0f;
    float longitude = 0.0f;
    bool progressOnTerminal = false; ///< redraw a bar in place rather than print plain lines
    std::string ffmpeg = "ffmpeg";   ///< the encoder program, looked up in PATH
};

/// The number of frames of the span: one at the start, then one each step up to the end
/// (wall-clock minutes; a day with a daylight-saving change has its true length in the zone).
int64_t videoFrameCount(int64_t fromUtcMs, int64_t toUtcMs, double stepMinutes);

/// The arguments ffmpeg gets for the options' container and size (exposed for the tests).
std::vector<std::string> ffmpegArguments(const VideoOptions& options);

/// Makes the film. The exit status: 0; 2 for a bad argument or script; 1 when ffmpeg is
/// missing or fails or rendering fails; 130 when a stop signal (SIGINT, SIGTERM) ends it.
int renderVideo(const VideoOptions& options, std::ostream& out, std::ostream& err);

} // namespace nimbrel::frontend
