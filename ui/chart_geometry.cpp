#include "ui/chart_geometry.h"

#include <cmath>

ChartGeometry::ChartGeometry(int width, int height, int nodeSize, float maxDistance,
                             int frameCount)
    : mid(width / 2, height / 2)
    , chartRadius(0)
    , chartScale(0.0f)
    , step(0.0f)
{
    const int shorter = width <= height ? width : height;
    chartRadius = (shorter - shorter / 2) - nodeSize / 2;
    chartScale = float(chartRadius) / maxDistance;
    if (frameCount >= 2)
        step = fullTurn() / float(frameCount - 1);
}

QPoint ChartGeometry::middle() const
{
    return mid;
}

int ChartGeometry::radius() const
{
    return chartRadius;
}

float ChartGeometry::scale() const
{
    return chartScale;
}

float ChartGeometry::angleStep() const
{
    return step;
}

float ChartGeometry::angle(int k) const
{
    return float(k) * step;
}

QPoint ChartGeometry::nodePoint(int k, float distance) const
{
    const float a = angle(k);
    return QPoint(mid.x() + chartOffset(std::cos(a), distance, chartScale),
                  mid.y() + chartOffset(std::sin(a), distance, chartScale));
}

std::vector<QPoint> ChartGeometry::framePoints(const std::vector<float> &distances,
                                               int centerIndex) const
{
    std::vector<QPoint> points;
    points.reserve(distances.size());
    int k = 0;
    for (int i = 0; i < int(distances.size()); ++i) {
        if (i == centerIndex) {
            points.push_back(mid);
        } else {
            points.push_back(nodePoint(k, distances[size_t(i)]));
            ++k;
        }
    }
    return points;
}

float fullTurn()
{
    static const float turn = 8.0f * std::atan(1.0f);
    return turn;
}

int chartOffset(float trig, float distance, float scale)
{
    const float product = trig * distance * scale;
    // A product that is not finite has no integer position; such frames are
    // drawn and picked in the middle. A finite product never exceeds the
    // radius, since no distance exceeds the largest one.
    if (!std::isfinite(product))
        return 0;
    return int(std::trunc(product));
}

unsigned int pickColorForIndex(int index)
{
    return unsigned(index) + 1u;
}

int indexForPickColor(unsigned int color)
{
    return int(color) - 1;
}

QRgb pickPixel(unsigned int color)
{
    return 0xff000000u | (color & 0xffffffu);
}

unsigned int pickColorOfPixel(QRgb pixel)
{
    return pixel & 0xffffffu;
}
