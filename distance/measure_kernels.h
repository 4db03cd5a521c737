#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Frame;

// The batch kernels of the program's own measures. A kernel measures one tile
// of pairs: every row frame against up to tileColumns column frames, each
// pair in its own vector lane, its sums taken in cell order exactly as the
// measure's literal function takes them, so every result has the literal
// function's bits (a NaN's payload aside). The kernels are compiled for
// several instruction sets (Highway targets) and the best one the processor
// runs is chosen when a pass starts.

// Column frames per tile, and the alignment of the tile's stripe scratch.
constexpr size_t tileColumns = 64;
constexpr size_t stripeAlignment = 64;
// Bytes of the stripe scratch every tile needs.
constexpr size_t stripeBytes = size_t(64) << 10;

struct TileTask
{
    // The cells of every row frame (the measure's first argument) and of
    // tileColumns column frames (its second), null for padding before the
    // first one and past the last; each frame has `concepts` x `concepts`
    // cells, visited row by row.
    const float *const *rows = nullptr;
    size_t rowCount = 0;
    const float *const *columns = nullptr;
    size_t concepts = 0;
    // What the measure's preparation made of each frame, or null.
    const double *const *rowsPrepared = nullptr;
    const double *const *columnsPrepared = nullptr;
    // out[r * stride + c]: the distance of row frame r and column frame c,
    // written for every r < rowCount and c < tileColumns (see diagonal).
    float *out = nullptr;
    size_t stride = 0;
    // For a triangle of pairs: row r with column c is needed only when
    // r <= diagonal + c; the other results may hold anything.
    std::ptrdiff_t diagonal = PTRDIFF_MAX / 2;
    // Scratch: rowCount x 2 x tileColumns doubles, and stripeBytes aligned to
    // stripeAlignment.
    double *sums = nullptr;
    void *stripe = nullptr;
};

using TileFunction = void (*)(const TileTask &task);

// A measure's batch kernel for the best of `targets` (Highway target bits;
// 0 for all) the processor runs.
using TileKernel = TileFunction (*)(std::int64_t targets);

// A measure's per-frame preparation: a few values its kernel reads beside
// the frame's cells.
using FramePreparation = void (*)(const Frame &frame, std::vector<double> &values);

TileFunction simpleDistanceKernel(std::int64_t targets);
TileFunction populationStdevKernel(std::int64_t targets);
TileFunction sampleStdevKernel(std::int64_t targets);
TileFunction euclideanDistanceKernel(std::int64_t targets);
TileFunction largestDifferenceKernel(std::int64_t targets);
TileFunction correlationDistanceKernel(std::int64_t targets);

// The correlation's preparation: m and s of correlationScale, both NaN for a
// frame whose cells give no correlation.
void prepareCorrelation(const Frame &frame, std::vector<double> &values);

// The target the kernels run on when allowed `targets` (0 for all).
std::int64_t chosenKernelTarget(std::int64_t targets);
// Every target the kernels are compiled for that the processor runs, best first.
std::vector<std::int64_t> runnableKernelTargets();
// A target's name, for example "AVX3", "AVX2", "SSE4" or "EMU128".
const char *kernelTargetName(std::int64_t target);
