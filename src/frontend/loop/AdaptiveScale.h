// The internal resolution of a live run, fitted to the machine it runs on: the picture is
// rendered at a share of the window's size and scaled up onto it, and that share steps down
// while the measured frame time stays over the target frame rate's budget and up again once
// the larger picture would fit with room to spare. Frame cost follows the pixel count, the
// square of the scale, so a step up is taken only when the last frames, grown by that square,
// still leave a fifth of the budget free: the scale settles instead of swinging between two
// steps. Plain arithmetic on the times it is given; the frame loop feeds it.
#pragma once

#include <array>
#include <cstddef>

namespace nimbrel::frontend {

class AdaptiveScale {
public:
    /// The scales tried, largest first: each step has about a quarter fewer pixels.
    static constexpr std::array<float, 6> STEPS = {1.0f, 0.87f, 0.75f, 0.65f, 0.57f, 0.5f};
    /// Frames measured before each decision (and again after a step, so one slow frame does
    /// not move the scale and a step is seen before the next).
    static constexpr int WINDOW = 8;

    /// Records the time one rendered frame took against the frame budget (1 / target rate).
    void record(double frameSeconds, double budgetSeconds);
    /// The current share of the surface's size to render at.
    float scale() const { return STEPS[static_cast<size_t>(_step)]; }
    int step() const { return _step; }

private:
    std::array<double, WINDOW> _times{};
    int _count = 0;
    int _step = 0;
};

} // namespace nimbrel::frontend
