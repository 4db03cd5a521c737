#include "view/sequential_colours.h"

#include <cmath>
#include <iterator>

namespace {

// Viridis (Stéfan van der Walt and Nathaniel Smith, 2015, matplotlib's
// default colour map) at nine even steps, as the published viridisLite
// palette viridis(9) lists it: #440154 #472D7B #3B528B #2C728E #21908C
// #27AD81 #5DC863 #AADC32 #FDE725.
const QRgb anchors[] = {
    qRgb(0x44, 0x01, 0x54), qRgb(0x47, 0x2d, 0x7b), qRgb(0x3b, 0x52, 0x8b),
    qRgb(0x2c, 0x72, 0x8e), qRgb(0x21, 0x90, 0x8c), qRgb(0x27, 0xad, 0x81),
    qRgb(0x5d, 0xc8, 0x63), qRgb(0xaa, 0xdc, 0x32), qRgb(0xfd, 0xe7, 0x25),
};
constexpr int anchorCount = int(std::size(anchors));

int mix(int from, int to, double weight)
{
    return int(std::lround(from + (to - from) * weight));
}

} // namespace

QRgb sequentialColour(double t)
{
    if (!(t > 0.0))
        return anchors[0];
    if (t >= 1.0)
        return anchors[anchorCount - 1];
    const double place = t * (anchorCount - 1);
    const int below = int(std::floor(place));
    const double weight = place - below;
    const QRgb a = anchors[below];
    const QRgb b = anchors[below + 1];
    return qRgb(mix(qRed(a), qRed(b), weight), mix(qGreen(a), qGreen(b), weight),
                mix(qBlue(a), qBlue(b), weight));
}

std::vector<std::pair<double, QColor>> sequentialAnchors()
{
    std::vector<std::pair<double, QColor>> stops;
    for (int i = 0; i < anchorCount; ++i)
        stops.emplace_back(double(i) / (anchorCount - 1), QColor::fromRgb(anchors[i]));
    return stops;
}

QRgb nonFiniteCellColour()
{
    return qRgb(128, 128, 128);
}

QRgb distanceColour(float distance, float lowest, float highest)
{
    if (!std::isfinite(distance))
        return nonFiniteCellColour();
    if (!(highest > lowest))
        return sequentialColour(0.0);
    return sequentialColour((double(distance) - lowest) / (double(highest) - lowest));
}
