#pragma once

#include <vector>

// Evenly spaced "nice" values along an axis: steps of 1, 2 or 5 times a power
// of ten, so that tick labels stay short.
struct AxisTicks
{
    // The axis runs from low to high; both are multiples of step.
    double low = 0.0;
    double high = 1.0;
    double step = 1.0;
    // The tick values from low to high, multiples of step.
    std::vector<double> values;
};

// The smallest step of 1, 2 or 5 times a power of ten that is at least `rough`
// (a positive finite number).
double niceStep(double rough);
// An axis that covers [lowest, highest] with about `target` steps, widened
// outward to multiples of its step. An empty range (lowest == highest) is
// widened by one on the high side; non-finite bounds give the axis 0 to 1.
AxisTicks niceAxis(double lowest, double highest, int target);
// The multiples of a nice step (never below `minimumStep`) that lie within
// [lowest, highest], about `target` of them; the range is not widened.
std::vector<double> niceTicksWithin(double lowest, double highest, int target,
                                    double minimumStep = 0.0);
