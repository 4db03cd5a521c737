/*
 * Computes the distance matrix of one frame list on first request and answers rows, means and
 * centre searches from it. Each result has a done flag, set only after its computation succeeds,
 * so a pass that throws is tried again on the next request. When the matrix can't be held, rows
 * and means are measured directly instead.
 */
#include "distance/distance_matrix.h"

#include "distance/batch_distances.h"
#include "distance/spd_frames.h"
#include "distance/spd_measures.h"
#include "frame/frame.h"

#include <new>

namespace {

size_t matrixByteBound = DistanceMatrix::defaultByteBound;

} // namespace

void DistanceMatrix::setByteBound(size_t bytes)
{
    matrixByteBound = bytes;
}

size_t DistanceMatrix::byteBound()
{
    return matrixByteBound;
}

// With the default bound, 67108864 floats fit: 8192 frames give 67108864 / 8192 = 8192 and pass,
// 8193 give 8191 and do not.
bool DistanceMatrix::fitsBound(size_t frameCount)
{
    if (frameCount == 0)
        return true;
    // n * n * sizeof(float) <= bound, without overflow.
    return frameCount <= matrixByteBound / sizeof(float) / frameCount;
}

void DistanceMatrix::clear()
{
    function = nullptr;
    frames.clear();
    // Give the memory back, not only the size.
    CellVector().swap(matrix);
    std::vector<double>().swap(means);
    matrixDone = false;
    meansDone = false;
}

void DistanceMatrix::setInput(DistanceFunction f, const std::vector<Frame *> &list)
{
    // Lists are compared by pointer, not by cell, so a frame edited in place counts as unchanged
    // until clear() is called.
    if (f == function && list == frames && (!isSpdMeasure(f) || spdShrinkage() == shrinkage))
        return;
    clear();
    function = f;
    frames = list;
    shrinkage = spdShrinkage();
}

size_t DistanceMatrix::frameCount() const
{
    return frames.size();
}

bool DistanceMatrix::isKept() const
{
    return matrixDone;
}

const CellVector *DistanceMatrix::values()
{
    if (!matrixDone) {
        if (!fitsBound(frames.size()))
            return nullptr;
        try {
            pairwiseDistances(function, frames, matrix);
        } catch (const std::bad_alloc &) {
            // No room after all: work as past the bound.
            CellVector().swap(matrix);
            return nullptr;
        } catch (...) {
            CellVector().swap(matrix);
            throw;
        }
        matrixDone = true;
    }
    return &matrix;
}

void DistanceMatrix::visitRows(const std::function<void(size_t, const float *)> &visit)
{
    const size_t n = frames.size();
    if (const CellVector *kept = values()) {
        for (size_t i = 0; i < n; ++i)
            visit(i, kept->data() + i * n);
        return;
    }
    // The same first error as the kept path: frames[0] against the others.
    for (const Frame *frame : frames)
        frames[0]->checkCompatible(*frame);
    // One buffer is refilled for every row, so a visitor must copy what it wants to keep after it
    // returns.
    std::vector<float> row;
    for (size_t i = 0; i < n; ++i) {
        distancesFromCentre(function, *frames[i], frames, row);
        visit(i, row.data());
    }
}

const std::vector<double> &DistanceMatrix::meanDistances()
{
    if (!meansDone) {
        if (const CellVector *kept = values())
            meanDistancesOfMatrix(*kept, frames.size(), means);
        else
            ::meanDistances(function, frames, means);
        meansDone = true;
    }
    return means;
}

float DistanceMatrix::meanDistance(size_t i)
{
    // `i` must be below frameCount(); the index is not checked.
    return float(meanDistances()[i]);
}

int DistanceMatrix::extremeMeanIndex(bool largest)
{
    return pickMeanDistanceCentre(meanDistances(), largest);
}
