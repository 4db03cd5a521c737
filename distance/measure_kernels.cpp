// The measures' batch kernels, compiled once per Highway target: this file
// includes itself through foreach_target.h, once for each instruction set.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "distance/measure_kernels.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "distance/distance_functions.h"
#include "distance/measure_kernels.h"
#include "frame/frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace corvane_kernels {
namespace HWY_NAMESPACE {

    namespace hn = hwy::HWY_NAMESPACE;

    // One cell step of a measure's running value, per lane: x is the row
    // frame's value (the measure's first argument), y the column frame's. Every
    // operation is rounded as the literal function writes it: a product, then a
    // sum, never fused.

    // Σ |a - b| (the sum pass of the simple and deviation measures).
    struct AbsoluteSum
    {
        using T = float;
        template <class D, class V>
        static HWY_INLINE V step(D, V sum, V x, V y, V)
        {
            return hn::Add(sum, hn::Abs(hn::Sub(x, y)));
        }
    };

    // Σ (m - |a - b|)², m the pair's mean (the deviation pass).
    struct SquaredDeviationSum
    {
        using T = float;
        template <class D, class V>
        static HWY_INLINE V step(D, V sum, V x, V y, V mean)
        {
            const V deviation = hn::Sub(mean, hn::Abs(hn::Sub(x, y)));
            return hn::Add(sum, hn::Mul(deviation, deviation));
        }
    };

    // Σ (a - b)².
    struct SquareSum
    {
        using T = float;
        template <class D, class V>
        static HWY_INLINE V step(D, V sum, V x, V y, V)
        {
            const V d = hn::Sub(x, y);
            return hn::Add(sum, hn::Mul(d, d));
        }
    };

    // max |a - b|, taken on the bits as signed integers: for values without a
    // sign bit the integer order is the float order, and every NaN lies above
    // infinity, so one NaN difference makes the result a NaN.
    struct LargestAbsolute
    {
        using T = float;
        template <class D, class V>
        static HWY_INLINE V step(D d, V largest, V x, V y, V)
        {
            const hn::RebindToSigned<D> di;
            const auto magnitude = hn::BitCast(di, hn::Abs(hn::Sub(x, y)));
            return hn::BitCast(d, hn::Max(hn::BitCast(di, largest), magnitude));
        }
    };

    // Σ u v in double (the correlation's prepared values).
    struct ProductSum
    {
        using T = double;
        template <class D, class V>
        static HWY_INLINE V step(D, V sum, V x, V y, V)
        {
            return hn::Add(sum, hn::Mul(x, y));
        }
    };

    // Runs `Step` over one block of `cells` values for every pair of the tile:
    // the column frames' values are in the stripe (one line per value, one lane
    // per column frame), row frame r's at rowAt(r); acc[r * accStride + c] is
    // pair (r, c)'s running value, aux the per-pair operand the step needs (or
    // null).
    template <class Step, class RowValues>
    HWY_INLINE void runBlock(size_t rowCount, const RowValues &rowAt,
                             const typename Step::T *stripe, size_t cells, typename Step::T *acc,
                             size_t accStride, const typename Step::T *aux, size_t auxStride)
    {
        using T = typename Step::T;
        // Four vectors side by side make a group of columns; a tile holds whole groups.
        const hn::CappedTag<T, tileColumns / 4> d;
        using V = hn::Vec<decltype(d)>;
        const size_t lanes = hn::Lanes(d);
        const size_t group = 4 * lanes;
        for (size_t g = 0; g < tileColumns; g += group) {
            size_t r = 0;
            // Two rows at a time share every stripe load: 8 independent sums.
            for (; r + 1 < rowCount; r += 2) {
                const T *a0 = rowAt(r);
                const T *a1 = rowAt(r + 1);
                T *p0 = acc + r * accStride + g;
                T *p1 = p0 + accStride;
                V s00 = hn::LoadU(d, p0), s01 = hn::LoadU(d, p0 + lanes);
                V s02 = hn::LoadU(d, p0 + 2 * lanes), s03 = hn::LoadU(d, p0 + 3 * lanes);
                V s10 = hn::LoadU(d, p1), s11 = hn::LoadU(d, p1 + lanes);
                V s12 = hn::LoadU(d, p1 + 2 * lanes), s13 = hn::LoadU(d, p1 + 3 * lanes);
                V m00 = hn::Zero(d), m01 = m00, m02 = m00, m03 = m00;
                V m10 = m00, m11 = m00, m12 = m00, m13 = m00;
                if (aux) {
                    const T *q0 = aux + r * auxStride + g;
                    const T *q1 = q0 + auxStride;
                    m00 = hn::LoadU(d, q0);
                    m01 = hn::LoadU(d, q0 + lanes);
                    m02 = hn::LoadU(d, q0 + 2 * lanes);
                    m03 = hn::LoadU(d, q0 + 3 * lanes);
                    m10 = hn::LoadU(d, q1);
                    m11 = hn::LoadU(d, q1 + lanes);
                    m12 = hn::LoadU(d, q1 + 2 * lanes);
                    m13 = hn::LoadU(d, q1 + 3 * lanes);
                }
                for (size_t k = 0; k < cells; ++k) {
                    const T *y = stripe + k * tileColumns + g;
                    const V y0 = hn::Load(d, y), y1 = hn::Load(d, y + lanes);
                    const V y2 = hn::Load(d, y + 2 * lanes), y3 = hn::Load(d, y + 3 * lanes);
                    const V x0 = hn::Set(d, a0[k]);
                    const V x1 = hn::Set(d, a1[k]);
                    s00 = Step::step(d, s00, x0, y0, m00);
                    s01 = Step::step(d, s01, x0, y1, m01);
                    s02 = Step::step(d, s02, x0, y2, m02);
                    s03 = Step::step(d, s03, x0, y3, m03);
                    s10 = Step::step(d, s10, x1, y0, m10);
                    s11 = Step::step(d, s11, x1, y1, m11);
                    s12 = Step::step(d, s12, x1, y2, m12);
                    s13 = Step::step(d, s13, x1, y3, m13);
                }
                hn::StoreU(s00, d, p0);
                hn::StoreU(s01, d, p0 + lanes);
                hn::StoreU(s02, d, p0 + 2 * lanes);
                hn::StoreU(s03, d, p0 + 3 * lanes);
                hn::StoreU(s10, d, p1);
                hn::StoreU(s11, d, p1 + lanes);
                hn::StoreU(s12, d, p1 + 2 * lanes);
                hn::StoreU(s13, d, p1 + 3 * lanes);
            }
            if (r < rowCount) {
                const T *a0 = rowAt(r);
                T *p0 = acc + r * accStride + g;
                V s00 = hn::LoadU(d, p0), s01 = hn::LoadU(d, p0 + lanes);
                V s02 = hn::LoadU(d, p0 + 2 * lanes), s03 = hn::LoadU(d, p0 + 3 * lanes);
                V m00 = hn::Zero(d), m01 = m00, m02 = m00, m03 = m00;
                if (aux) {
                    const T *q0 = aux + r * auxStride + g;
                    m00 = hn::LoadU(d, q0);
                    m01 = hn::LoadU(d, q0 + lanes);
                    m02 = hn::LoadU(d, q0 + 2 * lanes);
                    m03 = hn::LoadU(d, q0 + 3 * lanes);
                }
                for (size_t k = 0; k < cells; ++k) {
                    const T *y = stripe + k * tileColumns + g;
                    const V x0 = hn::Set(d, a0[k]);
                    s00 = Step::step(d, s00, x0, hn::Load(d, y), m00);
                    s01 = Step::step(d, s01, x0, hn::Load(d, y + lanes), m01);
                    s02 = Step::step(d, s02, x0, hn::Load(d, y + 2 * lanes), m02);
                    s03 = Step::step(d, s03, x0, hn::Load(d, y + 3 * lanes), m03);
                }
                hn::StoreU(s00, d, p0);
                hn::StoreU(s01, d, p0 + lanes);
                hn::StoreU(s02, d, p0 + 2 * lanes);
                hn::StoreU(s03, d, p0 + 3 * lanes);
            }
        }
    }

    // The row frames' own cells from value k0 on.
    struct CellRows
    {
        const float *const *rows;
        size_t k0;
        const float *operator()(size_t r) const { return rows[r] + k0; }
    };

    // Runs `Step` over every cell of the tile's frames, in order, for every pair:
    // the cells are taken in blocks, each block's column cells transposed into
    // the stripe, which stays in the first-level cache while every row passes
    // over it; each pair's running value carries over from one block to the
    // next, so its order is the measure's own.
    template <class Step>
    HWY_INLINE void runCells(const TileTask &task, float *acc, size_t accStride, const float *aux,
                             size_t auxStride)
    {
        float *const stripe = static_cast<float *>(task.stripe);
        const size_t chunk = stripeBytes / (sizeof(float) * tileColumns);
        const size_t values = task.concepts * task.concepts;
        for (size_t k0 = 0; k0 < values; k0 += chunk) {
            const size_t cells = std::min(chunk, values - k0);
            for (size_t c = 0; c < tileColumns; ++c) {
                const float *source = task.columns[c];
                if (source) {
                    source += k0;
                    for (size_t k = 0; k < cells; ++k)
                        stripe[k * tileColumns + c] = source[k];
                } else {
                    for (size_t k = 0; k < cells; ++k)
                        stripe[k * tileColumns + c] = 0.0f;
                }
            }
            runBlock<Step>(task.rowCount, CellRows { task.rows, k0 }, stripe, cells, acc, accStride,
                           aux, auxStride);
        }
    }

    // Sets every result of the tile to `value`.
    HWY_INLINE void fillOut(const TileTask &task, float value)
    {
        for (size_t r = 0; r < task.rowCount; ++r)
            std::fill_n(task.out + r * task.stride, tileColumns, value);
    }

    void SimpleTile(const TileTask &task)
    {
        fillOut(task, 0.0f);
        runCells<AbsoluteSum>(task, task.out, task.stride, nullptr, 0);
    }

    // The sum pass, the means, the deviation pass, then √(q / divisor).
    HWY_INLINE void deviationTile(const TileTask &task, float divisor)
    {
        fillOut(task, 0.0f);
        runCells<AbsoluteSum>(task, task.out, task.stride, nullptr, 0);
        const float count = float(task.concepts * task.concepts);
        // The means take the first half of the double scratch.
        float *const means = reinterpret_cast<float *>(task.sums);
        for (size_t r = 0; r < task.rowCount; ++r) {
            float *row = task.out + r * task.stride;
            for (size_t c = 0; c < tileColumns; ++c) {
                means[r * tileColumns + c] = row[c] / count;
                row[c] = 0.0f;
            }
        }
        runCells<SquaredDeviationSum>(task, task.out, task.stride, means, tileColumns);
        for (size_t r = 0; r < task.rowCount; ++r) {
            float *row = task.out + r * task.stride;
            for (size_t c = 0; c < tileColumns; ++c)
                row[c] = std::sqrt(row[c] / divisor);
        }
    }

    void PopulationTile(const TileTask &task)
    {
        deviationTile(task, float(task.concepts * task.concepts));
    }

    void SampleTile(const TileTask &task)
    {
        deviationTile(task, sampleDivisor(task.concepts * task.concepts));
    }

    void EuclideanTile(const TileTask &task)
    {
        fillOut(task, 0.0f);
        runCells<SquareSum>(task, task.out, task.stride, nullptr, 0);
        for (size_t r = 0; r < task.rowCount; ++r) {
            float *row = task.out + r * task.stride;
            for (size_t c = 0; c < tileColumns; ++c)
                row[c] = std::sqrt(row[c]);
        }
    }

    void LargestTile(const TileTask &task)
    {
        fillOut(task, 0.0f);
        runCells<LargestAbsolute>(task, task.out, task.stride, nullptr, 0);
    }

    // The rows' u values of one block, one line of tileColumns per row.
    struct UnitRows
    {
        const double *units;
        const double *operator()(size_t r) const { return units + r * tileColumns; }
    };

    // u_k = (double(x_k) - m) / s for the cells x_k, k0 <= k < k0 + count, of a
    // frame of n concepts, into out[k - k0]; a diagonal cell counts as m, so its
    // u is 0 (NaN for a frame without a correlation, whose m and s are NaN). A
    // zero adds nothing to a sum that starts at +0: the products' sum is the one
    // over the off-diagonal cells alone.
    HWY_INLINE void unitValues(const float *cells, size_t k0, size_t count, size_t n, double mean,
                               double root, double *out)
    {
        const hn::CappedTag<double, tileColumns / 4> d;
        const hn::Rebind<float, decltype(d)> df;
        const size_t lanes = hn::Lanes(d);
        const auto m = hn::Set(d, mean);
        const auto s = hn::Set(d, root);
        size_t k = 0;
        for (; k + lanes <= count; k += lanes) {
            const auto x = hn::PromoteTo(d, hn::LoadU(df, cells + k0 + k));
            hn::StoreU(hn::Div(hn::Sub(x, m), s), d, out + k);
        }
        for (; k < count; ++k)
            out[k] = (double(cells[k0 + k]) - mean) / root;
        const size_t step = n + 1;
        for (size_t diagonal = (k0 + step - 1) / step * step; diagonal < k0 + count;
             diagonal += step)
            out[diagonal - k0] = (mean - mean) / root;
    }

    void CorrelationTile(const TileTask &task)
    {
        const size_t n = task.concepts;
        if (n < 2) {
            fillOut(task, std::numeric_limits<float>::quiet_NaN());
            return;
        }
        const size_t values = n * n;
        double *const sums = task.sums;
        double *const rowUnits = task.sums + task.rowCount * tileColumns;
        double *const stripe = static_cast<double *>(task.stripe);
        const size_t chunk = std::min(tileColumns, stripeBytes / (sizeof(double) * tileColumns));
        double columnUnits[tileColumns];
        std::fill_n(sums, task.rowCount * tileColumns, 0.0);
        for (size_t k0 = 0; k0 < values; k0 += chunk) {
            const size_t cells = std::min(chunk, values - k0);
            for (size_t c = 0; c < tileColumns; ++c) {
                if (task.columns[c]) {
                    const double *scale = task.columnsPrepared[c];
                    unitValues(task.columns[c], k0, cells, n, scale[0], scale[1], columnUnits);
                    for (size_t k = 0; k < cells; ++k)
                        stripe[k * tileColumns + c] = columnUnits[k];
                } else {
                    for (size_t k = 0; k < cells; ++k)
                        stripe[k * tileColumns + c] = 0.0;
                }
            }
            for (size_t r = 0; r < task.rowCount; ++r) {
                const double *scale = task.rowsPrepared[r];
                unitValues(task.rows[r], k0, cells, n, scale[0], scale[1],
                           rowUnits + r * tileColumns);
            }
            runBlock<ProductSum>(task.rowCount, UnitRows { rowUnits }, stripe, cells, sums,
                                 tileColumns, nullptr, 0);
        }
        for (size_t r = 0; r < task.rowCount; ++r) {
            float *row = task.out + r * task.stride;
            for (size_t c = 0; c < tileColumns; ++c)
                row[c] = float(1.0 - sums[r * tileColumns + c]);
        }
    }

} // namespace HWY_NAMESPACE
} // namespace corvane_kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace corvane_kernels {

HWY_EXPORT(SimpleTile);
HWY_EXPORT(PopulationTile);
HWY_EXPORT(SampleTile);
HWY_EXPORT(EuclideanTile);
HWY_EXPORT(LargestTile);
HWY_EXPORT(CorrelationTile);

// The table entry of the best of `targets` the processor runs: the index
// HWY_DYNAMIC_DISPATCH takes, from a mask narrowed to `targets`. The
// baseline (EMU128 or SCALAR) is always there as the last resort.
size_t tableIndex(std::int64_t targets)
{
#if (HWY_TARGETS & (HWY_TARGETS - 1)) == 0
    (void)targets;
    return 0; // one target compiled: a table of one
#else
    const std::int64_t allowed = hwy::SupportedTargets() & (targets != 0 ? targets : ~0LL);
    const std::int64_t mask = HWY_CHOSEN_TARGET_SHIFT(allowed) | HWY_CHOSEN_TARGET_MASK_SCALAR;
    return hwy::Num0BitsBelowLS1Bit_Nonzero64(
        static_cast<std::uint64_t>(mask & HWY_CHOSEN_TARGET_MASK_TARGETS));
#endif
}

} // namespace corvane_kernels

TileFunction simpleDistanceKernel(std::int64_t targets)
{
    return HWY_DISPATCH_TABLE(corvane_kernels::SimpleTile)[corvane_kernels::tableIndex(targets)];
}

TileFunction populationStdevKernel(std::int64_t targets)
{
    return HWY_DISPATCH_TABLE(
        corvane_kernels::PopulationTile)[corvane_kernels::tableIndex(targets)];
}

TileFunction sampleStdevKernel(std::int64_t targets)
{
    return HWY_DISPATCH_TABLE(corvane_kernels::SampleTile)[corvane_kernels::tableIndex(targets)];
}

TileFunction euclideanDistanceKernel(std::int64_t targets)
{
    return HWY_DISPATCH_TABLE(corvane_kernels::EuclideanTile)[corvane_kernels::tableIndex(targets)];
}

TileFunction largestDifferenceKernel(std::int64_t targets)
{
    return HWY_DISPATCH_TABLE(corvane_kernels::LargestTile)[corvane_kernels::tableIndex(targets)];
}

TileFunction correlationDistanceKernel(std::int64_t targets)
{
    return HWY_DISPATCH_TABLE(
        corvane_kernels::CorrelationTile)[corvane_kernels::tableIndex(targets)];
}

void prepareCorrelation(const Frame &frame, std::vector<double> &values)
{
    double mean = 0.0;
    double root = 0.0;
    if (!correlationScale(frame, mean, root)) {
        mean = std::numeric_limits<double>::quiet_NaN();
        root = mean;
    }
    values.assign({ mean, root });
}

std::int64_t chosenKernelTarget(std::int64_t targets)
{
    const std::vector<std::int64_t> runnable = runnableKernelTargets();
    for (const std::int64_t target : runnable) {
        if (targets == 0 || (target & targets) != 0)
            return target;
    }
    return runnable.back(); // the baseline, which always runs
}

std::vector<std::int64_t> runnableKernelTargets()
{
    return hwy::SupportedAndGeneratedTargets();
}

const char *kernelTargetName(std::int64_t target)
{
    return hwy::TargetName(target);
}

#endif // HWY_ONCE
