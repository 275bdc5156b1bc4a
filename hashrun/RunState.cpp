#include "hashrun/RunState.h"

#include <cmath>
#include <limits>

namespace tavrin {

TRunState::TRunState() = default;

// A cancelled file leaves its contexts started, and finished ones are kept for the next file;
// each context frees what it holds.
TRunState::~TRunState() = default;

double FileFailureFormula(const TRunState& run) {
    const double t = 100.0 / run.FileCount;
    return t * static_cast<std::int32_t>(run.iCount + 1);
}

double BlockFormula(const TRunState& run) {
    if (run.nFileSize <= 0)
        return 100;
    double a = 100.0 / run.FileCount;
    a = a * run.iCount;
    double b = 100.0 / static_cast<double>(run.nFileSize);
    b = b * static_cast<double>(run.nProgressPos);
    b = b / run.FileCount;
    return a + b;
}

std::int64_t RoundPosition(double value) {
    // The default floating-point rounding mode rounds halfway cases to even.
    const double r = std::nearbyint(value);
    if (!(r > -1e18 && r < 1e18))
        return r > 0 ? std::numeric_limits<std::int32_t>::max() : 0;
    return static_cast<std::int64_t>(r);
}

} // namespace tavrin
