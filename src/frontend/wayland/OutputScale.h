// How big a Wayland background's buffer is so that it lands on the output's own pixels: the
// compositor's fractional scale through a viewport where it has both protocols, else the
// output's integer scale where that meets its mode exactly, else the mode itself mapped onto
// the surface by a viewport (a compositor with a fractional scale it cannot tell us, as sway
// before 1.8), else the integer scale, which the compositor then scales down. Pure, for tests.
#pragma once

namespace nimbrel::frontend {

struct OutputScaleInputs {
    int surfaceWidth = 0, surfaceHeight = 0; ///< the layer surface's configured size, in surface units
    int fractional120 = 0;                   ///< wp_fractional_scale_v1's preferred scale, in 120ths; 0: none
    int outputScale = 1;                     ///< wl_output's integer scale
    int modeWidth = 0, modeHeight = 0;       ///< the output's current mode; 0: not told
    int transform = 0;                       ///< wl_output's transform (odd ones turn it a quarter)
    bool viewporter = false;                 ///< the compositor has wp_viewporter
};

struct OutputPixels {
    int width = 0, height = 0; ///< the buffer, in pixels
    int bufferScale = 1;       ///< for wl_surface.set_buffer_scale
    bool viewport = false;     ///< a viewport maps the buffer onto the surface's size
    bool operator==(const OutputPixels&) const = default;
};

OutputPixels outputPixels(const OutputScaleInputs& in);

} // namespace nimbrel::frontend
