#pragma once

#include "distance/distance_functions.h"
#include "frame/cell_memory.h"

#include <cstddef>
#include <functional>
#include <vector>

class Frame;

// The distances between every two frames of one list under one measure,
// computed in one pass over the pairs on first need and kept while the list
// and the measure stay the same. Entry (i, j) is bit for bit
// f(*frames[i], *frames[j]). A matrix larger than the byte bound is not kept:
// the means are then found by the banded streaming search and rows are
// measured again whenever they are visited, with the same results.
class DistanceMatrix
{
public:
    // 256 MiB of floats: 8192 frames.
    static constexpr size_t defaultByteBound = size_t(256) << 20;

    // The bound every matrix obeys from now on (tests and benchmarks).
    static void setByteBound(size_t bytes);
    static size_t byteBound();
    // Whether the matrix of `frameCount` frames may be kept.
    static bool fitsBound(size_t frameCount);

    // Forgets the list, the measure and everything computed.
    void clear();
    // Measures `frames` with `f` from now on; what was computed is kept only
    // when both are the same as before (and, for an SPD measure, the
    // shrinkage too).
    void setInput(DistanceFunction f, const std::vector<Frame *> &frames);
    size_t frameCount() const;

    // Whether the whole matrix is held now.
    bool isKept() const;
    // The whole matrix, row-major, computed on first need; null past the bound.
    const CellVector *values();
    // Calls `visit(i, row)` for every i in order, row[j] being entry (i, j).
    void visitRows(const std::function<void(size_t, const float *)> &visit);

    // Each frame's mean distance to all frames (itself included), in double:
    // the value the min/max search compares.
    const std::vector<double> &meanDistances();
    // That mean rounded to float, for display and export.
    float meanDistance(size_t i);
    // The min (largest false) or max (largest true) mean-distance centre, by
    // the rule of findMeanDistanceCentre; -1 for no frames.
    int extremeMeanIndex(bool largest);

private:
    DistanceFunction function = nullptr;
    std::vector<Frame *> frames;
    CellVector matrix;
    std::vector<double> means;
    bool matrixDone = false;
    bool meansDone = false;
    double shrinkage = 0.0; // the SPD measures' when the input was set
};
