#pragma once

#include <QString>

#include <vector>

class Frame;

// A distance measure between two frames, the reference frame first.
using DistanceFunction = float (*)(const Frame &, const Frame &);

// Registers "Simple Distance", "Population Stdev" and "Sample Stdev"; a name
// that is already registered gets its function replaced.
void registerDistanceFunctions();

// The measure registered under exactly `name`, or null. Never inserts.
DistanceFunction findDistanceFunction(const QString &name);

// Appends every registered name to `names`, in key order.
void listDistanceFunctions(std::vector<QString> &names);

// Sum of the absolute cell differences, accumulated in single precision.
float simpleDistance(const Frame &a, const Frame &b);
// Population standard deviation of the absolute cell differences.
float populationStdev(const Frame &a, const Frame &b);
// Sample standard deviation of the absolute cell differences; N - 1 is taken
// on the unsigned 32-bit count, so no cells give 0 and one cell gives NaN.
float sampleStdev(const Frame &a, const Frame &b);
