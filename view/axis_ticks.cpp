#include "view/axis_ticks.h"

#include <algorithm>
#include <cmath>

namespace {

// The tick k * step, or exactly 0 where k is 0 (no "-0" label).
double tickValue(double k, double step)
{
    return k == 0.0 ? 0.0 : k * step;
}

// A bound that is a multiple of the step up to rounding counts as one.
const double slack = 1e-9;

std::vector<double> multiplesWithin(double lowest, double highest, double step)
{
    std::vector<double> values;
    const double first = std::ceil(lowest / step - slack);
    const double last = std::floor(highest / step + slack);
    // Bounded: at most a few hundred ticks whatever the caller passes.
    for (double k = first; k <= last && values.size() < 1000; k += 1.0)
        values.push_back(tickValue(k, step));
    return values;
}

} // namespace

double niceStep(double rough)
{
    if (!(rough > 0.0) || !std::isfinite(rough))
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : { 1.0, 2.0, 5.0, 10.0 }) {
        // A rough step of 0.2 computed as 0.2000000001 stays 0.2.
        if (factor * power >= rough * (1.0 - slack))
            return factor * power;
    }
    return 10.0 * power;
}

AxisTicks niceAxis(double lowest, double highest, int target)
{
    AxisTicks axis;
    if (!std::isfinite(lowest) || !std::isfinite(highest)) {
        axis.values = { 0.0, 1.0 };
        return axis;
    }
    if (highest < lowest)
        std::swap(lowest, highest);
    if (highest == lowest)
        highest = lowest + 1.0;
    axis.step = niceStep((highest - lowest) / std::max(target, 1));
    axis.low = tickValue(std::floor(lowest / axis.step + slack), axis.step);
    axis.high = tickValue(std::ceil(highest / axis.step - slack), axis.step);
    axis.values = multiplesWithin(axis.low, axis.high, axis.step);
    return axis;
}

std::vector<double> niceTicksWithin(double lowest, double highest, int target, double minimumStep)
{
    if (!std::isfinite(lowest) || !std::isfinite(highest) || highest < lowest)
        return {};
    if (highest == lowest)
        return { lowest };
    const double step = std::max(niceStep((highest - lowest) / std::max(target, 1)), minimumStep);
    return multiplesWithin(lowest, highest, step);
}
