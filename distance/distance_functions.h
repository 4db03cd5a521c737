#pragma once

#include "distance/measure_kernels.h"

#include <QString>

#include <cstddef>
#include <vector>

class Frame;

// A distance measure between two frames, the reference frame first.
using DistanceFunction = float (*)(const Frame &, const Frame &);

// Registers the program's own measures (builtinMeasures); a name that is
// already registered gets its function replaced.
void registerDistanceFunctions();

// Registers `f` under `name`, replacing what was registered under it.
void registerDistanceFunction(const QString &name, DistanceFunction f);

// One of the program's own measures: the name it is registered under, its
// literal function (the reference), the batch kernel that gives the same
// results many pairs at a time, and the per-frame preparation that kernel
// reads in place of the cells (null: it reads the cells). When exactNans is
// set, the kernel's NaN results have the literal function's bits, so the
// passes keep them rather than asking the function again (a frame that takes
// no part in a measure makes NaN of every pair it is in, and the function
// would analyse both frames again for each).
struct BuiltinMeasure
{
    const char *name;
    DistanceFunction function;
    TileKernel kernel;
    FramePreparation prepare;
    bool exactNans = false;
};

// The program's own measures, in registration order: what
// registerDistanceFunctions registers, what the batch passes dispatch
// through (by function, never by name) and what tests and benchmarks walk.
const std::vector<BuiltinMeasure> &builtinMeasures();

// The measure registered under exactly `name`, or null. Never inserts.
DistanceFunction findDistanceFunction(const QString &name);

// Appends every registered name to `names`, in key order.
void listDistanceFunctions(std::vector<QString> &names);

// Every registered name in double quotes, in key order, separated by ", ",
// as messages that list the measures give them.
QString quotedDistanceFunctionNames();

// Sum of the absolute cell differences, accumulated in single precision.
float simpleDistance(const Frame &a, const Frame &b);
// Population standard deviation of the absolute cell differences.
float populationStdev(const Frame &a, const Frame &b);
// Sample standard deviation of the absolute cell differences; N - 1 is taken
// on the unsigned 32-bit count, so no cells give 0 and one cell gives NaN.
float sampleStdev(const Frame &a, const Frame &b);
// Square root of the sum of squared cell differences (the Frobenius norm of
// a - b): each difference, square and partial sum rounded to single precision.
float euclideanDistance(const Frame &a, const Frame &b);
// The largest absolute cell difference; NaN when any difference is NaN, 0
// for frames with no concepts.
float largestDifference(const Frame &a, const Frame &b);
// One minus the Pearson correlation of the two frames' off-diagonal cells,
// computed in double and rounded to single precision; NaN when a frame has
// no off-diagonal cells or its off-diagonal cells are all equal or not all
// finite. Never negative: +0 when the two frames' unit cells (see
// centredUnitCells) are equal, a frame against itself among them, and +0 in
// place of a result that rounds to 0 or below.
float correlationDistance(const Frame &a, const Frame &b);
// The correlation's result for the products' sum Σ u_k v_k of two frames
// whose unit cells differ: float(1 - sum), +0 in place of -0 or a negative
// value, NaN kept.
float nonNegativeCorrelationDistance(double products);

// The correlation's per-frame values: the off-diagonal cells x_1 ... x_M row by
// row, centred on their mean m = (Σ x_k) / M and divided by the root s of
// their summed squares Σ (x_k - m)², in double. False (and `unit` emptied)
// when M is 0 or s is 0 or not finite.
bool centredUnitCells(const Frame &frame, std::vector<double> &unit);
// The m and s of centredUnitCells, each sum taken in the same order, so
// (double(x_k) - m) / s is its u_k bit for bit; false as it is.
bool correlationScale(const Frame &frame, double &mean, double &root);

// The sample measure's divisor for `cells` differences: N - 1 on the unsigned
// 32-bit count, so no cells wrap to 4294967295.
float sampleDivisor(size_t cells);
