// The measures' batch kernels, compiled once per Highway target: this file
// includes itself through foreach_target.h, once for each instruction set.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "distance/measure_kernels.cpp"
#include <hwy/foreach_target.h>

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "distance/distance_functions.h"
#include "distance/measure_kernels.h"
#include "frame/frame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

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
        static constexpr bool pairOperand = false;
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
        static constexpr bool pairOperand = true;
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
        static constexpr bool pairOperand = false;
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
        static constexpr bool pairOperand = false;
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
        static constexpr bool pairOperand = false;
        template <class D, class V>
        static HWY_INLINE V step(D, V sum, V x, V y, V)
        {
            return hn::Add(sum, hn::Mul(x, y));
        }
    };

    // Fetches the column cells of the next block into the second-level cache
    // a few lines at a time while the rows pass over the current block, so
    // that packing them finds them there rather than in memory.
    struct ColumnsAhead
    {
        const float *const *columns = nullptr; // at the next block's first cell
        size_t columnCount = 0;
        size_t lines = 0; // cache lines per column
        size_t perCall = 0;
        size_t column = 0;
        size_t line = 0;

        HWY_INLINE void fetch()
        {
            for (size_t n = 0; n < perCall && column < columnCount; ++n) {
                __builtin_prefetch(reinterpret_cast<const char *>(columns[column]) + line * 64, 0,
                                   2);
                if (++line == lines) {
                    line = 0;
                    ++column;
                }
            }
        }
    };

    // Row frames per register block: each row's running values for four
    // column vectors stay in registers beside the four column vectors, so
    // targets with 32 vector registers take four rows (two when every pair
    // also holds an operand of its own), those with 16 take half as many.
#if HWY_ARCH_X86 && HWY_TARGET > HWY_AVX3
    constexpr size_t registerRows = 2;
#else
    constexpr size_t registerRows = 4;
#endif

    template <class Step>
    constexpr size_t blockRowsOf()
    {
        return Step::pairOperand ? registerRows / 2 : registerRows;
    }

    // Runs `Step` over `cells` values for R row frames (x[i], from the block's
    // first value) and J column vectors of `panel` (one line of panelWidth
    // values per cell): acc[i * accStride + lane] is a pair's running value,
    // aux its own operand (or null). Each pair's value is loaded once, carried
    // through every cell in order in a register, and stored. The cells of the
    // `next` row frames (null when none) are fetched into the cache meanwhile,
    // and some of the next block's columns.
    template <class Step, size_t R, size_t J, class D>
    HWY_NOINLINE void runRegisterBlock(D d, const typename Step::T *const *x,
                                       const typename Step::T *const *next, ColumnsAhead &ahead,
                                       const typename Step::T *panel, size_t panelWidth,
                                       size_t cells, typename Step::T *acc, size_t accStride,
                                       const typename Step::T *aux, size_t auxStride)
    {
        using T = typename Step::T;
        using V = hn::Vec<D>;
        const size_t lanes = hn::Lanes(d);
        V s00 = hn::Zero(d), s01 = s00, s02 = s00, s03 = s00;
        V s10 = s00, s11 = s00, s12 = s00, s13 = s00;
        V s20 = s00, s21 = s00, s22 = s00, s23 = s00;
        V s30 = s00, s31 = s00, s32 = s00, s33 = s00;
        V m00 = s00, m01 = s00, m02 = s00, m03 = s00;
        V m10 = s00, m11 = s00, m12 = s00, m13 = s00;
        V m20 = s00, m21 = s00, m22 = s00, m23 = s00;
        V m30 = s00, m31 = s00, m32 = s00, m33 = s00;
#define CORVANE_FOR_EACH_PAIR(OP)                                                                  \
    OP(0, 0)                                                                                       \
    OP(0, 1)                                                                                       \
    OP(0, 2)                                                                                       \
    OP(0, 3)                                                                                       \
    OP(1, 0)                                                                                       \
    OP(1, 1)                                                                                       \
    OP(1, 2) OP(1, 3) OP(2, 0) OP(2, 1) OP(2, 2) OP(2, 3) OP(3, 0) OP(3, 1) OP(3, 2) OP(3, 3)
#define CORVANE_LOAD_PAIR(i, j)                                                                    \
    if (R > i && J > j) {                                                                          \
        s##i##j = hn::LoadU(d, acc + i * accStride + j * lanes);                                   \
        if (Step::pairOperand)                                                                     \
            m##i##j = hn::LoadU(d, aux + i * auxStride + j * lanes);                               \
    }
#define CORVANE_STEP_PAIR(i, j)                                                                    \
    if (R > i && J > j)                                                                            \
        s##i##j = Step::step(d, s##i##j, x##i, y##j, m##i##j);
#define CORVANE_STORE_PAIR(i, j)                                                                   \
    if (R > i && J > j)                                                                            \
        hn::StoreU(s##i##j, d, acc + i * accStride + j * lanes);
        CORVANE_FOR_EACH_PAIR(CORVANE_LOAD_PAIR)
        (void)aux;
        (void)auxStride;
        constexpr size_t lineValues = 64 / sizeof(T);
        for (size_t k0 = 0; k0 < cells; k0 += lineValues) {
            if (next) {
                for (size_t i = 0; i < R; ++i)
                    hwy::Prefetch(next[i] + k0);
            }
            ahead.fetch();
            const size_t end = std::min(cells, k0 + lineValues);
            for (size_t k = k0; k < end; ++k) {
                const T *y = panel + k * panelWidth;
                const V y0 = hn::Load(d, y);
                const V y1 = J > 1 ? hn::Load(d, y + lanes) : y0;
                const V y2 = J > 2 ? hn::Load(d, y + 2 * lanes) : y0;
                const V y3 = J > 3 ? hn::Load(d, y + 3 * lanes) : y0;
                const V x0 = hn::Set(d, x[0][k]);
                const V x1 = R > 1 ? hn::Set(d, x[R > 1 ? 1 : 0][k]) : x0;
                const V x2 = R > 2 ? hn::Set(d, x[R > 2 ? 2 : 0][k]) : x0;
                const V x3 = R > 3 ? hn::Set(d, x[R > 3 ? 3 : 0][k]) : x0;
                CORVANE_FOR_EACH_PAIR(CORVANE_STEP_PAIR)
            }
        }
        CORVANE_FOR_EACH_PAIR(CORVANE_STORE_PAIR)
#undef CORVANE_STORE_PAIR
#undef CORVANE_STEP_PAIR
#undef CORVANE_LOAD_PAIR
#undef CORVANE_FOR_EACH_PAIR
    }

    // The shape of a tile's pairs: its row frames, its column frames (lanes
    // firstColumn to columnCount - 1; the others are padding) and, for a
    // triangle, which pairs are needed: row r with column c only when
    // r <= diagonal + c.
    struct TileShape
    {
        size_t rowCount = 0;
        size_t firstColumn = 0;
        size_t columnCount = tileColumns;
        std::ptrdiff_t diagonal = std::numeric_limits<std::ptrdiff_t>::max() / 2;
    };

    // The column values of a block, panel after panel: a panel is four
    // vectors of columns side by side, one line of them per cell.
    template <class T>
    struct PanelLayout
    {
        HWY_INLINE PanelLayout()
            : lanes(hn::Lanes(d))
            , width(4 * lanes)
        {
        }

        const hn::CappedTag<T, tileColumns / 4> d;
        const size_t lanes;
        const size_t width;

        size_t panels(size_t columns) const { return (columns + width - 1) / width; }
    };

    // Copies one column's `cells` values to every width-th place of out, zeros
    // for padding (a null column).
    template <class T>
    HWY_INLINE void packColumn(const T *source, size_t cells, T *out, size_t width)
    {
        if (source) {
            for (size_t k = 0; k < cells; ++k)
                out[k * width] = source[k];
        } else {
            for (size_t k = 0; k < cells; ++k)
                out[k * width] = T(0);
        }
    }

#if HWY_TARGET != HWY_SCALAR
    // The same for four columns side by side, four cells at a time turned in
    // registers (a 4 x 4 transpose): a quarter of the loads and stores.
    HWY_INLINE void packFourColumns(const float *const *sources, size_t cells, float *out,
                                    size_t width)
    {
        const hn::CappedTag<float, 4> d;
        const float *a = sources[0], *b = sources[1], *c = sources[2], *e = sources[3];
        size_t k = 0;
        for (; k + 4 <= cells; k += 4) {
            const auto va = hn::LoadU(d, a + k), vb = hn::LoadU(d, b + k);
            const auto vc = hn::LoadU(d, c + k), ve = hn::LoadU(d, e + k);
            const auto ab01 = hn::InterleaveLower(d, va, vb), ce01 = hn::InterleaveLower(d, vc, ve);
            const auto ab23 = hn::InterleaveUpper(d, va, vb), ce23 = hn::InterleaveUpper(d, vc, ve);
            hn::StoreU(hn::ConcatLowerLower(d, ce01, ab01), d, out + k * width);
            hn::StoreU(hn::ConcatUpperUpper(d, ce01, ab01), d, out + (k + 1) * width);
            hn::StoreU(hn::ConcatLowerLower(d, ce23, ab23), d, out + (k + 2) * width);
            hn::StoreU(hn::ConcatUpperUpper(d, ce23, ab23), d, out + (k + 3) * width);
        }
        for (size_t i = 0; i < 4; ++i)
            packColumn(sources[i] + k, cells - k, out + k * width + i, width);
    }
#endif

    // Copies `cells` values of each column frame (columns[c] from the
    // block's first value, null for padding, read as zeros) into the stripe,
    // panel by panel, a column (or four) at a time: each column is read in
    // order, and the lines written for one column are those the next ones
    // write too.
    template <class T>
    HWY_INLINE void packColumns(const T *const *columns, size_t columnCount, size_t cells,
                                T *stripe)
    {
        const PanelLayout<T> layout;
        for (size_t p = 0; p < layout.panels(columnCount); ++p) {
            T *panel = stripe + p * cells * layout.width;
            for (size_t c = 0; c < layout.width;) {
                const size_t column = p * layout.width + c;
#if HWY_TARGET != HWY_SCALAR
                if constexpr (std::is_same<T, float>::value) {
                    // Padding lies only before the first column and after the last.
                    if (column + 4 <= columnCount && columns[column] && columns[column + 3]) {
                        packFourColumns(columns + column, cells, panel + c, layout.width);
                        c += 4;
                        continue;
                    }
                }
#endif
                packColumn(column < columnCount ? columns[column] : nullptr, cells, panel + c,
                           layout.width);
                ++c;
            }
        }
    }

    // Runs `Step` over one block of `cells` values for every needed pair of
    // the tile: the column values are packed in `stripe`, row frame r's at
    // rowAt(r); acc[r * accStride + c] is pair (r, c)'s running value, aux
    // the per-pair operand the step needs (or null). Rows go by register
    // blocks; within a triangle's diagonal, the column vectors before a
    // block's first needed pair are left out.
    template <class Step, class RowValues>
    HWY_INLINE void runBlock(const TileShape &shape, const RowValues &rowAt,
                             const typename Step::T *stripe, size_t cells, typename Step::T *acc,
                             size_t accStride, const typename Step::T *aux, size_t auxStride,
                             ColumnsAhead &ahead)
    {
        using T = typename Step::T;
        const PanelLayout<T> layout;
        constexpr size_t rowsPerBlock = blockRowsOf<Step>();
        const size_t vectors = (shape.columnCount + layout.lanes - 1) / layout.lanes;
        // The next block's column lines, spread over every fetch the
        // register blocks make (one per cache line of cells).
        const size_t fetches = (shape.rowCount + rowsPerBlock - 1) / rowsPerBlock
                               * ((vectors + 3) / 4) * ((cells * sizeof(T) + 63) / 64);
        ahead.perCall =
            (ahead.columnCount * ahead.lines + fetches - 1) / std::max<size_t>(1, fetches);
        const T *x[rowsPerBlock];
        const T *next[rowsPerBlock];
        for (size_t r = 0; r < shape.rowCount;) {
            const size_t rows = shape.rowCount - r >= rowsPerBlock ? rowsPerBlock : 1;
            for (size_t i = 0; i < rows; ++i)
                x[i] = rowAt(r + i);
            const bool haveNext = r + rows + rows <= shape.rowCount;
            for (size_t i = 0; haveNext && i < rows; ++i)
                next[i] = rowAt(r + rows + i);
            const std::ptrdiff_t needed = std::ptrdiff_t(r) - shape.diagonal;
            const size_t firstColumn =
                std::max(shape.firstColumn, size_t(std::max<std::ptrdiff_t>(0, needed)));
            const size_t firstVector = firstColumn / layout.lanes;
            for (size_t p = 0; p * 4 < vectors; ++p) {
                const size_t begin = std::max(firstVector, p * 4);
                const size_t end = std::min(vectors, p * 4 + 4);
                if (begin >= end)
                    continue;
                const T *panel = stripe + p * cells * layout.width + (begin - p * 4) * layout.lanes;
                T *const a = acc + r * accStride + begin * layout.lanes;
                const T *const q = aux ? aux + r * auxStride + begin * layout.lanes : nullptr;
                const T *const *n = haveNext ? next : nullptr;
#define CORVANE_RUN(R, J)                                                                          \
    runRegisterBlock<Step, R, J>(layout.d, x, n, ahead, panel, layout.width, cells, a, accStride,  \
                                 q, auxStride)
                if (rows == rowsPerBlock) {
                    switch (end - begin) {
                    case 1:
                        CORVANE_RUN(rowsPerBlock, 1);
                        break;
                    case 2:
                        CORVANE_RUN(rowsPerBlock, 2);
                        break;
                    case 3:
                        CORVANE_RUN(rowsPerBlock, 3);
                        break;
                    default:
                        CORVANE_RUN(rowsPerBlock, 4);
                        break;
                    }
                } else {
                    switch (end - begin) {
                    case 1:
                        CORVANE_RUN(1, 1);
                        break;
                    case 2:
                        CORVANE_RUN(1, 2);
                        break;
                    case 3:
                        CORVANE_RUN(1, 3);
                        break;
                    default:
                        CORVANE_RUN(1, 4);
                        break;
                    }
                }
#undef CORVANE_RUN
            }
            r += rows;
        }
    }

    // The shape of the task's tile: its columns end at the first null one.
    HWY_INLINE TileShape shapeOf(const TileTask &task)
    {
        TileShape shape;
        shape.rowCount = task.rowCount;
        shape.firstColumn = 0;
        while (shape.firstColumn < tileColumns && !task.columns[shape.firstColumn])
            ++shape.firstColumn;
        shape.columnCount = shape.firstColumn;
        while (shape.columnCount < tileColumns && task.columns[shape.columnCount])
            ++shape.columnCount;
        shape.diagonal = task.diagonal;
        return shape;
    }

    // The row frames' own cells from value k0 on.
    struct CellRows
    {
        const float *const *rows;
        size_t k0;
        const float *operator()(size_t r) const { return rows[r] + k0; }
    };

    // The cells per block: 128 keeps the packed columns (32 KiB) in the
    // first-level cache; larger blocks, read from the second level, and
    // smaller ones, whose pairs' values go to memory and back more often,
    // both measured slower.
    constexpr size_t blockCells = 128;
    static_assert(blockCells * tileColumns * sizeof(float) <= stripeBytes,
                  "the stripe holds a block's packed columns");

    // Runs `Step` over every cell of the tile's frames, in order, for every
    // needed pair: the cells are taken in blocks, each block's column cells
    // packed into the stripe, which stays in the first-level cache while
    // every row passes over it; each pair's running value carries over from
    // one block to the next, so its order is the measure's own.
    template <class Step>
    HWY_INLINE void runCells(const TileTask &task, float *acc, size_t accStride, const float *aux,
                             size_t auxStride)
    {
        float *const stripe = static_cast<float *>(task.stripe);
        const size_t chunk = blockCells;
        const size_t values = task.concepts * task.concepts;
        const TileShape shape = shapeOf(task);
        const float *columns[tileColumns];
        const float *following[tileColumns];
        for (size_t k0 = 0; k0 < values; k0 += chunk) {
            const size_t cells = std::min(chunk, values - k0);
            for (size_t c = 0; c < shape.columnCount; ++c) {
                columns[c] = task.columns[c] ? task.columns[c] + k0 : nullptr;
                following[c] = task.columns[c] ? columns[c] + cells : nullptr;
            }
            packColumns(columns, shape.columnCount, cells, stripe);
            ColumnsAhead ahead;
            ahead.columns = following;
            ahead.column = shape.firstColumn;
            ahead.columnCount = k0 + cells < values ? shape.columnCount : 0;
            ahead.lines = (std::min(chunk, values - k0 - cells) * sizeof(float) + 63) / 64 + 1;
            runBlock<Step>(shape, CellRows { task.rows, k0 }, stripe, cells, acc, accStride, aux,
                           auxStride, ahead);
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

    // The largest distance float(1 - Σ u_k²) that M unit cells equal to
    // another frame's can give. Σ u_k² is 1 up to the rounding of the sums of
    // squares (M terms), of s, of each u_k and of each product, and of the sum
    // of products (M terms): within (2M + 5) 2^-53 of it, the underflows of the
    // terms adding less than 2^-1000. Below 2^31 cells that is under 2^-20, and
    // 2^-16 leaves room; a larger frame is checked whatever its distance.
    HWY_INLINE float equalUnitsBound(size_t cells)
    {
        return cells < (size_t(1) << 31) ? 1.0f / 65536.0f : std::numeric_limits<float>::infinity();
    }

    // Whether two frames of n concepts, both with a correlation, have equal
    // unit cells, each rebuilt as centredUnitCells builds it and compared as
    // numbers: correlationDistance's test for the same pattern.
    HWY_INLINE bool equalUnitCells(const float *x, const double *xScale, const float *y,
                                   const double *yScale, size_t n)
    {
        if (x == y)
            return true; // the same cells give the same m and s
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j) {
                const size_t k = i * n + j;
                if (i != j
                    && (double(x[k]) - xScale[0]) / xScale[1]
                           != (double(y[k]) - yScale[0]) / yScale[1])
                    return false;
            }
        }
        return true;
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
        // A block of cells per row fits the row's line of the scratch; the
        // packed columns take the stripe's first part, their u values the next.
        const size_t chunk = tileColumns;
        double *const stripe = static_cast<double *>(task.stripe);
        double *const columnUnits = stripe + chunk * tileColumns;
        static_assert(2 * tileColumns * tileColumns * sizeof(double) <= stripeBytes,
                      "the stripe holds a block's packed columns and their u values");
        const TileShape shape = shapeOf(task);
        const double *columns[tileColumns] = {};
        std::fill_n(sums, task.rowCount * tileColumns, 0.0);
        for (size_t k0 = 0; k0 < values; k0 += chunk) {
            const size_t cells = std::min(chunk, values - k0);
            for (size_t c = shape.firstColumn; c < shape.columnCount; ++c) {
                const double *scale = task.columnsPrepared[c];
                unitValues(task.columns[c], k0, cells, n, scale[0], scale[1],
                           columnUnits + c * chunk);
                columns[c] = columnUnits + c * chunk;
            }
            packColumns(columns, shape.columnCount, cells, stripe);
            for (size_t r = 0; r < task.rowCount; ++r) {
                const double *scale = task.rowsPrepared[r];
                unitValues(task.rows[r], k0, cells, n, scale[0], scale[1],
                           rowUnits + r * tileColumns);
            }
            ColumnsAhead ahead;
            const float *following[tileColumns];
            for (size_t c = shape.firstColumn; c < shape.columnCount; ++c)
                following[c] = task.columns[c] + k0 + cells;
            ahead.columns = following;
            ahead.column = shape.firstColumn;
            ahead.columnCount = k0 + cells < values ? shape.columnCount : 0;
            ahead.lines = (std::min(chunk, values - k0 - cells) * sizeof(float) + 63) / 64 + 1;
            runBlock<ProductSum>(shape, UnitRows { rowUnits }, stripe, cells, sums, tileColumns,
                                 nullptr, 0, ahead);
        }
        const float bound = equalUnitsBound(values - n);
        for (size_t r = 0; r < task.rowCount; ++r) {
            float *row = task.out + r * task.stride;
            for (size_t c = 0; c < tileColumns; ++c) {
                row[c] = nonNegativeCorrelationDistance(sums[r * tileColumns + c]);
                // Only a pair this close can have equal unit cells: it is 0
                // if they are. Padding and pairs not needed are left alone.
                const bool needed = c >= shape.firstColumn && c < shape.columnCount
                                    && std::ptrdiff_t(r) <= shape.diagonal + std::ptrdiff_t(c);
                if (needed && row[c] > 0.0f && row[c] <= bound
                    && equalUnitCells(task.rows[r], task.rowsPrepared[r], task.columns[c],
                                      task.columnsPrepared[c], n))
                    row[c] = 0.0f;
            }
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
