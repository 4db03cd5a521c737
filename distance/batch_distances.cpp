#include "distance/batch_distances.h"

#include "frame/frame.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

namespace {

BatchDistanceOptions batchOptions;
std::uint64_t pairsMeasured = 0;

enum class Measure { Simple, Population, Sample, Other };

// The kernel for `f`, by the name of the program's measure it is; any
// other function, whatever it is registered as, is called literally.
Measure measureOf(DistanceFunction f)
{
    const char *const name = builtinMeasureName(f);
    if (!name)
        return Measure::Other;
    if (std::strcmp(name, "Simple Distance") == 0)
        return Measure::Simple;
    if (std::strcmp(name, "Population Stdev") == 0)
        return Measure::Population;
    if (std::strcmp(name, "Sample Stdev") == 0)
        return Measure::Sample;
    return Measure::Other;
}

// Pairs run side by side: one vector holds 8 pairs, one tile 4 vectors, i.e.
// 32 columns (frames). The cells are taken in chunks so that the tile's
// transposed cells stay in the first-level cache while every row passes.
constexpr int laneCount = 8;
constexpr int blockCount = 4;
constexpr int tileWidth = laneCount * blockCount;
constexpr int chunkCells = 128;

// The vector helpers are always inlined, so the vector calling convention
// the compiler warns about never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float Vec __attribute__((vector_size(32)));
typedef std::int32_t VecBits __attribute__((vector_size(32)));

#define CORVANE_ALWAYS_INLINE inline __attribute__((always_inline))

CORVANE_ALWAYS_INLINE Vec loadVec(const float *p)
{
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

CORVANE_ALWAYS_INLINE void storeVec(float *p, const Vec &v)
{
    std::memcpy(p, &v, sizeof v);
}

CORVANE_ALWAYS_INLINE Vec broadcast(float x)
{
    const Vec v = { x, x, x, x, x, x, x, x };
    return v;
}

// |a - b| per lane: the single-precision difference, then its sign cleared,
// exactly as std::fabs(a - b) does for one pair.
CORVANE_ALWAYS_INLINE Vec absDifference(const Vec &a, const Vec &b)
{
    const std::int32_t m = 0x7fffffff;
    const VecBits mask = { m, m, m, m, m, m, m, m };
    return reinterpret_cast<Vec>(reinterpret_cast<VecBits>(a - b) & mask);
}

// One lane step of a measure's sequential sum: Σ d (sum pass) or
// Σ (m - d)² (deviation pass), each operation rounded to float as written.
template <bool Deviation>
CORVANE_ALWAYS_INLINE Vec step(const Vec &sum, const Vec &a, const Vec &b, const Vec &mean)
{
    const Vec d = absDifference(a, b);
    if (Deviation) {
        const Vec deviation = mean - d;
        return sum + deviation * deviation;
    }
    return sum + d;
}

// Four vectors side by side: one row's sums over a whole tile. Written out
// rather than as an array so they stay in registers without loop unrolling.
struct Quad
{
    Vec v0, v1, v2, v3;
};

CORVANE_ALWAYS_INLINE void loadQuad(Quad &q, const float *p)
{
    q.v0 = loadVec(p);
    q.v1 = loadVec(p + laneCount);
    q.v2 = loadVec(p + 2 * laneCount);
    q.v3 = loadVec(p + 3 * laneCount);
}

CORVANE_ALWAYS_INLINE void storeQuad(float *p, const Quad &q)
{
    storeVec(p, q.v0);
    storeVec(p + laneCount, q.v1);
    storeVec(p + 2 * laneCount, q.v2);
    storeVec(p + 3 * laneCount, q.v3);
}

template <bool Deviation>
CORVANE_ALWAYS_INLINE void stepQuad(Quad &sum, const Vec &x, const Quad &y, const Quad &mean)
{
    sum.v0 = step<Deviation>(sum.v0, x, y.v0, mean.v0);
    sum.v1 = step<Deviation>(sum.v1, x, y.v1, mean.v1);
    sum.v2 = step<Deviation>(sum.v2, x, y.v2, mean.v2);
    sum.v3 = step<Deviation>(sum.v3, x, y.v3, mean.v3);
}

// What a tile needs: the cells of every row (first argument of the measure)
// and of every column (second argument), and where the per-pair sums live.
struct Problem
{
    std::vector<const float *> rows;
    std::vector<const float *> columns;
    size_t cells = 0;             // cells per frame, visited in row-major order
    bool triangle = false;        // only pairs with row <= column are needed
    size_t stride = 0;            // accumulator row length: columns padded to whole tiles
    float *sums = nullptr;        // rows x stride
    const float *means = nullptr; // rows x stride, deviation pass only

    int tileCount() const { return int((columns.size() + tileWidth - 1) / tileWidth); }
    int rowsOfTile(int tile) const
    {
        const size_t limit =
            triangle ? std::min(rows.size(), size_t(tile + 1) * tileWidth) : rows.size();
        return int(limit);
    }
};

struct Scratch
{
    alignas(32) float stripe[chunkCells * tileWidth];
};

// Runs every chunk of one tile, in cell order, so each lane's sum stays the
// measure's own sequential sum.
template <bool Deviation>
CORVANE_ALWAYS_INLINE void runTileImpl(const Problem &problem, int tile, Scratch &scratch)
{
    const size_t column0 = size_t(tile) * tileWidth;
    const int rowCount = problem.rowsOfTile(tile);
    float *const stripe = scratch.stripe;
    for (size_t k0 = 0; k0 < problem.cells; k0 += chunkCells) {
        const int cells = int(std::min(size_t(chunkCells), problem.cells - k0));
        // Transpose the tile's columns for this chunk: stripe[k][c].
        for (int c = 0; c < tileWidth; ++c) {
            const size_t column = column0 + size_t(c);
            if (column < problem.columns.size()) {
                const float *source = problem.columns[column] + k0;
                for (int k = 0; k < cells; ++k)
                    stripe[k * tileWidth + c] = source[k];
            } else {
                for (int k = 0; k < cells; ++k)
                    stripe[k * tileWidth + c] = 0.0f;
            }
        }

        int r = 0;
        // Two rows at a time share every stripe load: 8 independent sums.
        for (; r + 1 < rowCount; r += 2) {
            const float *a0 = problem.rows[size_t(r)] + k0;
            const float *a1 = problem.rows[size_t(r) + 1] + k0;
            const size_t at = size_t(r) * problem.stride + column0;
            Quad s0, s1, m0 = {}, m1 = {};
            loadQuad(s0, problem.sums + at);
            loadQuad(s1, problem.sums + at + problem.stride);
            if (Deviation) {
                loadQuad(m0, problem.means + at);
                loadQuad(m1, problem.means + at + problem.stride);
            }
            for (int k = 0; k < cells; ++k) {
                Quad y;
                loadQuad(y, stripe + k * tileWidth);
                stepQuad<Deviation>(s0, broadcast(a0[k]), y, m0);
                stepQuad<Deviation>(s1, broadcast(a1[k]), y, m1);
            }
            storeQuad(problem.sums + at, s0);
            storeQuad(problem.sums + at + problem.stride, s1);
        }
        if (r < rowCount) {
            const float *a0 = problem.rows[size_t(r)] + k0;
            const size_t at = size_t(r) * problem.stride + column0;
            Quad s0, m0 = {};
            loadQuad(s0, problem.sums + at);
            if (Deviation)
                loadQuad(m0, problem.means + at);
            for (int k = 0; k < cells; ++k) {
                Quad y;
                loadQuad(y, stripe + k * tileWidth);
                stepQuad<Deviation>(s0, broadcast(a0[k]), y, m0);
            }
            storeQuad(problem.sums + at, s0);
        }
    }
}

// The same kernel compiled twice: for AVX2 (8 lanes per instruction) and for
// the baseline instruction set (the compiler splits each vector in halves).
__attribute__((target("avx2"))) void runTileAvx2(const Problem &problem, int tile, Scratch &scratch,
                                                 bool deviation)
{
    if (deviation)
        runTileImpl<true>(problem, tile, scratch);
    else
        runTileImpl<false>(problem, tile, scratch);
}

void runTilePortable(const Problem &problem, int tile, Scratch &scratch, bool deviation)
{
    if (deviation)
        runTileImpl<true>(problem, tile, scratch);
    else
        runTileImpl<false>(problem, tile, scratch);
}

bool useAvx2()
{
    static const bool present = __builtin_cpu_supports("avx2");
    return present && batchOptions.allowAvx2;
}

int threadCountFor(double work)
{
    if (batchOptions.threads > 0)
        return batchOptions.threads;
    // Starting a thread costs tens of microseconds: not worth it for small jobs.
    if (work < double(1 << 22))
        return 1;
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Runs every tile of the problem on `threads` threads; returns when all are done.
void runPass(const Problem &problem, bool deviation, int threads)
{
    const int tileCount = problem.tileCount();
    const bool avx2 = useAvx2();
    threads = std::max(1, std::min(threads, tileCount));
    // Scratch space is taken here, so a failed allocation raises in the caller.
    std::vector<std::unique_ptr<Scratch>> scratches;
    for (int t = 0; t < threads; ++t)
        scratches.emplace_back(new Scratch);
    std::atomic<int> next(0);
    auto worker = [&](Scratch &scratch) {
        // The widest tiles of a triangle first, so the threads finish together.
        for (int task = next.fetch_add(1); task < tileCount; task = next.fetch_add(1)) {
            const int tile = problem.triangle ? tileCount - 1 - task : task;
            if (avx2)
                runTileAvx2(problem, tile, scratch, deviation);
            else
                runTilePortable(problem, tile, scratch, deviation);
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(worker, std::ref(*scratches[size_t(t)]));
        } catch (const std::system_error &) {
            break; // no more threads to be had: the others share the work
        }
    }
    worker(*scratches[0]);
    for (std::thread &helper : helpers)
        helper.join();
}

// Fills problem.sums with the finished distances of every needed pair: the
// sum pass, then for the deviation measures the means, the deviation pass and
// the final quotient and root, with the measures' own scalar operations.
void computeDistances(Measure measure, Problem &problem, std::vector<float> &sums)
{
    const double rows = double(problem.rows.size());
    const double columns = double(problem.columns.size());
    // A triangle's band: its rows against every column from its own on.
    const double pairs = problem.triangle ? rows * columns - rows * (rows - 1) / 2 : rows * columns;
    const int threads = threadCountFor(pairs * double(problem.cells));

    sums.assign(problem.rows.size() * problem.stride, 0.0f);
    problem.sums = sums.data();
    runPass(problem, false, threads);
    if (measure == Measure::Simple)
        return;

    // Means in place of the sums, then the squared deviations.
    const float count = float(size_t(problem.cells));
    std::vector<float> means(sums.size());
    for (size_t i = 0; i < sums.size(); ++i)
        means[i] = sums[i] / count;
    std::fill(sums.begin(), sums.end(), 0.0f);
    problem.means = means.data();
    runPass(problem, true, threads);
    problem.means = nullptr;

    const float divisor =
        measure == Measure::Population ? count : sampleDivisor(size_t(problem.cells));
    for (float &q : sums)
        q = std::sqrt(q / divisor);
}

constexpr size_t defaultBandBytes = size_t(32) << 20;

// One band of the upper triangle: d(i, j) for first <= i < last and
// i <= j < n, as the kernels give it (a NaN's payload may differ from the
// measure's).
struct UpperBand
{
    size_t first = 0;
    size_t last = 0;
    const float *sums = nullptr;
    size_t stride = 0;

    float at(size_t i, size_t j) const { return sums[(i - first) * stride + (j - first)]; }
};

// Copies the upper triangle of the n x n row-major `m` onto the lower one.
// Tile by tile, so that the rows read and the columns written both stay in
// the cache: written a column at a time across the whole matrix, every
// store of a large matrix would touch a new cache line.
void mirrorUpperTriangle(float *m, size_t n)
{
    const size_t tile = 64;
    for (size_t bi = 0; bi < n; bi += tile) {
        const size_t iEnd = std::min(n, bi + tile);
        for (size_t bj = bi; bj < n; bj += tile) {
            const size_t jEnd = std::min(n, bj + tile);
            for (size_t i = bi; i < iEnd; ++i) {
                for (size_t j = std::max(bj, i + 1); j < jEnd; ++j)
                    m[j * n + i] = m[i * n + j];
            }
        }
    }
}

// Runs the upper triangle of every pair of `frames` (all compatible) in bands
// of consecutive rows, so that the kernels' buffers stay near the band bound
// whatever the number of frames, and hands each band to `visit` in row order.
void forEachUpperBand(Measure measure, const std::vector<Frame *> &frames,
                      const std::function<void(const UpperBand &)> &visit)
{
    const size_t n = frames.size();
    const size_t concepts = size_t(frames[0]->conceptCount());
    const size_t widest = (n + tileWidth - 1) / tileWidth * tileWidth;
    const size_t bandBytes = batchOptions.bandBytes > 0 ? batchOptions.bandBytes : defaultBandBytes;
    const size_t bandRows = std::max(size_t(1), bandBytes / (sizeof(float) * widest));
    std::vector<float> sums;
    for (size_t first = 0; first < n;) {
        const size_t last = std::min(n, first + std::min(bandRows, n - first));
        Problem problem;
        problem.cells = concepts * concepts;
        problem.triangle = true;
        for (size_t i = first; i < last; ++i)
            problem.rows.push_back(frames[i]->data());
        for (size_t j = first; j < n; ++j)
            problem.columns.push_back(frames[j]->data());
        problem.stride = size_t(problem.tileCount()) * tileWidth;
        computeDistances(measure, problem, sums);
        const std::uint64_t rows = last - first;
        pairsMeasured += rows * (n - first) - rows * (rows - 1) / 2;
        UpperBand band;
        band.first = first;
        band.last = last;
        band.sums = sums.data();
        band.stride = problem.stride;
        visit(band);
        first = last;
    }
}

// The search and the means raise, like trying frames[0] as centre would, for
// the first frame incompatible with it. Compatibility is equality of concept
// lists, so afterwards every pair is compatible.
void checkAllCompatible(const std::vector<Frame *> &frames)
{
    for (const Frame *frame : frames)
        frames[0]->checkCompatible(*frame);
}

// means[i] = (Σ_j f(*frames[i], *frames[j]) in double, j in order) / n.
void computeMeans(DistanceFunction f, const std::vector<Frame *> &frames,
                  std::vector<double> &means)
{
    const size_t n = frames.size();
    means.assign(n, 0.0);
    if (n == 0)
        return;
    checkAllCompatible(frames);
    const Measure measure = measureOf(f);
    if (measure == Measure::Other) {
        for (size_t i = 0; i < n; ++i) {
            double sum = 0.0;
            for (size_t j = 0; j < n; ++j)
                sum += double(f(*frames[i], *frames[j]));
            means[i] = sum / double(n);
        }
        return;
    }

    // running[i] holds Σ_{j < k} d(i, j) once every band row k' < k has been
    // visited: row j's band adds d(j, i) to every later i, in increasing j.
    std::vector<double> running(n, 0.0);
    forEachUpperBand(measure, frames, [&](const UpperBand &band) {
        for (size_t j = band.first; j < band.last; ++j) {
            double sum = running[j];
            for (size_t k = j; k < n; ++k) {
                sum += double(band.at(j, k));
            }
            means[j] = sum / double(n);
            for (size_t i = j + 1; i < n; ++i) {
                // |a - b| = |b - a| bit for bit: d(i, j) = d(j, i) up to NaN
                // payloads, and a NaN's payload does not survive the double
                // sum in any defined way (see meanDistances).
                running[i] += double(band.at(j, i));
            }
        }
    });
}

} // namespace

void distancesFromCentre(DistanceFunction f, const Frame &centre,
                         const std::vector<Frame *> &frames, std::vector<float> &out)
{
    out.clear();
    const Measure measure = measureOf(f);
    if (measure == Measure::Other) {
        for (const Frame *frame : frames)
            out.push_back(f(centre, *frame));
        return;
    }

    // Only the frames before the first incompatible one are measured; that one
    // then raises the measure's own error.
    size_t valid = 0;
    while (valid < frames.size() && centre.isCompatible(*frames[valid]))
        ++valid;

    if (valid > 0) {
        Problem problem;
        problem.cells = size_t(centre.conceptCount()) * size_t(centre.conceptCount());
        problem.rows.push_back(centre.data());
        for (size_t j = 0; j < valid; ++j)
            problem.columns.push_back(frames[j]->data());
        problem.stride = size_t(problem.tileCount()) * tileWidth;
        std::vector<float> results;
        computeDistances(measure, problem, results);
        pairsMeasured += valid;
        out.assign(results.begin(), results.begin() + std::ptrdiff_t(valid));
        // A NaN's payload depends on the order of operands inside the measure:
        // take those few results from the measure itself.
        for (size_t j = 0; j < valid; ++j) {
            if (std::isnan(out[j]))
                out[j] = f(centre, *frames[j]);
        }
    }
    if (valid < frames.size())
        centre.checkCompatible(*frames[valid]);
}

void meanDistances(DistanceFunction f, const std::vector<Frame *> &frames,
                   std::vector<double> &means)
{
    computeMeans(f, frames, means);
}

void pairwiseDistances(DistanceFunction f, const std::vector<Frame *> &frames,
                       std::vector<float> &matrix)
{
    matrix.clear();
    const size_t n = frames.size();
    if (n == 0)
        return;
    checkAllCompatible(frames);
    matrix.resize(n * n);
    const Measure measure = measureOf(f);
    if (measure == Measure::Other) {
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j)
                matrix[i * n + j] = f(*frames[i], *frames[j]);
        }
        return;
    }
    forEachUpperBand(measure, frames, [&](const UpperBand &band) {
        for (size_t i = band.first; i < band.last; ++i) {
            float *row = matrix.data() + i * n;
            for (size_t j = i; j < n; ++j)
                row[j] = band.at(i, j);
        }
    });
    mirrorUpperTriangle(matrix.data(), n);
    // A NaN's payload depends on the order of operands inside the measure:
    // take those few entries from the measure itself, in both orders.
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            float &d = matrix[i * n + j];
            if (std::isnan(d))
                d = f(*frames[i], *frames[j]);
        }
    }
}

void meanDistancesOfMatrix(const std::vector<float> &matrix, size_t n, std::vector<double> &means)
{
    means.assign(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (size_t j = 0; j < n; ++j)
            sum += double(matrix[i * n + j]);
        means[i] = sum / double(n);
    }
}

int pickMeanDistanceCentre(const std::vector<double> &means, bool largest)
{
    if (means.empty())
        return -1;
    float best = largest ? FLT_MIN : FLT_MAX;
    int bestIndex = 0;
    for (size_t i = 0; i < means.size(); ++i) {
        const double mean = means[i];
        if (largest ? mean > best : mean < best) {
            best = float(mean);
            bestIndex = int(i);
        }
    }
    return bestIndex;
}

void meanDistancesLiteral(DistanceFunction f, const std::vector<Frame *> &frames,
                          std::vector<double> &means)
{
    means.clear();
    std::vector<float> distances;
    for (size_t i = 0; i < frames.size(); ++i) {
        distances.clear();
        for (size_t j = 0; j < frames.size(); ++j)
            distances.push_back(f(*frames[i], *frames[j]));
        double sum = 0.0;
        for (const float d : distances)
            sum += double(d);
        means.push_back(sum / double(distances.size()));
    }
}

int findMeanDistanceCentreLiteral(DistanceFunction f, const std::vector<Frame *> &frames,
                                  bool largest)
{
    std::vector<double> means;
    meanDistancesLiteral(f, frames, means);
    return pickMeanDistanceCentre(means, largest);
}

int findMeanDistanceCentre(DistanceFunction f, const std::vector<Frame *> &frames, bool largest)
{
    std::vector<double> means;
    computeMeans(f, frames, means);
    return pickMeanDistanceCentre(means, largest);
}

std::uint64_t batchPairsMeasured()
{
    return pairsMeasured;
}

double meanDistanceOf(DistanceFunction f, const std::vector<Frame *> &frames, size_t index)
{
    // d(i, j) equals d(j, i) bit for bit, so the row of frame i sums to the
    // same mean as the search's triangle does.
    std::vector<float> row;
    distancesFromCentre(f, *frames[index], frames, row);
    double sum = 0.0;
    for (const float d : row)
        sum += double(d);
    return sum / double(frames.size());
}

bool holdsNonFiniteValues(const Frame &frame)
{
    const float *cells = frame.data();
    const size_t count = size_t(frame.conceptCount()) * size_t(frame.conceptCount());
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(cells[i]))
            return true;
    }
    return false;
}

void setBatchDistanceOptions(const BatchDistanceOptions &options)
{
    batchOptions = options;
}
