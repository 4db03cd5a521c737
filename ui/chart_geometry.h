#pragma once

#include <QPoint>
#include <QRgb>

#include <vector>

// Where the radial distance chart puts its frames for one widget size and one
// set of distances. The chart, the picking image and the overlay all take
// their points from the same value, so they always agree.
class ChartGeometry
{
public:
    // width x height is the widget size; nodeSize the diameter of a node;
    // maxDistance the largest distance (never below FLT_MIN); frameCount the
    // number of frames shown, the centre frame included.
    ChartGeometry(int width, int height, int nodeSize, float maxDistance, int frameCount);

    // The middle of the widget, where the centre frame sits.
    QPoint middle() const;
    // The radius at which a frame at the largest distance lands.
    int radius() const;
    // Pixels per unit of distance: radius / maxDistance in single precision.
    float scale() const;
    // Angle between two neighbouring frames: a full turn / (frameCount - 1).
    float angleStep() const;
    // Angle of the non-centre frame numbered k (0 = straight to the right).
    float angle(int k) const;

    // Point of the non-centre frame numbered k at the given distance.
    QPoint nodePoint(int k, float distance) const;

    // Points of every frame in list order: the centre frame (index
    // centerIndex) in the middle, the others numbered in list order skipping it.
    std::vector<QPoint> framePoints(const std::vector<float> &distances, int centerIndex) const;

private:
    QPoint mid;
    int chartRadius;
    float chartScale;
    float step;
};

// A full turn, 8 * atan(1), in single precision.
float fullTurn();

// Offset along one axis: trig * distance * scale in single precision, truncated
// toward zero; 0 when the product is not a finite number (all distances 0, a
// NaN or an infinite distance), so such frames sit in the middle.
int chartOffset(float trig, float distance, float scale);

// Pick colour of the frame at index i: i + 1 (0 stands for no frame).
unsigned int pickColorForIndex(int index);
// Frame index of a pick colour, or -1 for colour 0.
int indexForPickColor(unsigned int color);
// The opaque pixel that carries a pick colour in the picking image.
QRgb pickPixel(unsigned int color);
// The pick colour carried by a pixel: its low 24 bits, alpha dropped.
unsigned int pickColorOfPixel(QRgb pixel);
