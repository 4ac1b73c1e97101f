#include "frontend/loop/AdaptiveScale.h"

#include <algorithm>

namespace nimbrel::frontend {

void AdaptiveScale::record(double frameSeconds, double budgetSeconds) {
    _times[static_cast<size_t>(_count++)] = frameSeconds;
    if (_count < WINDOW) return;
    _count = 0;
    // The median: a frame that waited on something else (a swap, a busy neighbour) moves nothing.
    std::array<double, WINDOW> sorted = _times;
    std::nth_element(sorted.begin(), sorted.begin() + WINDOW / 2, sorted.end());
    const double typical = sorted[WINDOW / 2];
    const int last = static_cast<int>(STEPS.size()) - 1;
    if (typical > budgetSeconds) {
        _step = std::min(_step + 1, last);
    } else if (_step > 0) {
        const double grow = static_cast<double>(STEPS[static_cast<size_t>(_step - 1)]) /
                            static_cast<double>(STEPS[static_cast<size_t>(_step)]);
        if (typical * grow * grow < budgetSeconds * 0.8) --_step;
    }
}

} // namespace nimbrel::frontend
