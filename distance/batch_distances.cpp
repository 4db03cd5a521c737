#include "distance/batch_distances.h"

#include "app/general_exception.h"
#include "distance/measure_kernels.h"
#include "distance/spd_measures.h"
#include "frame/frame.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

BatchDistanceOptions batchOptions;
std::uint64_t pairsMeasured = 0;
thread_local const BatchPassPoll *threadPoll = nullptr;

// The table entry whose kernel measures `f`, found by the function itself:
// any other function, whatever it is registered as, is called literally.
const BuiltinMeasure *kernelMeasureOf(DistanceFunction f)
{
    for (const BuiltinMeasure &measure : builtinMeasures()) {
        if (measure.function == f)
            return &measure;
    }
    return nullptr;
}

// What the tiles need: the cells of every row frame (first argument of the
// measure) and of every column frame (second argument), what the measure's
// preparation made of them (if it has one), and where the distances go.
struct Problem
{
    std::vector<const float *> rows;
    std::vector<const float *> columns;
    std::vector<const double *> rowsPrepared;
    std::vector<const double *> columnsPrepared;
    size_t concepts = 0;
    bool cubicPairs = false; // a pair costs about concepts³ steps (the SPD measures)
    bool quick = false;      // too little work to be worth stopping
    bool triangle = false;   // only pairs with row <= column are needed
    // Padding before the first column, so that a triangle's short tile is
    // its first, which has the fewest rows, rather than its last, which has
    // them all: result column j is at j + lead.
    size_t lead = 0;
    size_t stride = 0;    // result row length: columns padded to whole tiles
    float *out = nullptr; // rows x stride

    int tileCount() const { return int((lead + columns.size() + tileColumns - 1) / tileColumns); }
    size_t rowsOfTile(int tile) const
    {
        return triangle ? std::min(rows.size(), size_t(tile + 1) * tileColumns - lead)
                        : rows.size();
    }
};

// One thread's scratch: the kernels' per-pair sums and the stripe.
struct Scratch
{
    // The stripe and the sums are left unset: every kernel writes them
    // before reading them, and zeroing them would cost small passes more
    // than their pairs.
    explicit Scratch(size_t rows)
        : sums(rows * 2 * tileColumns)
        , stripeSpace(new unsigned char[stripeBytes + stripeAlignment])
    {
    }

    void *stripe()
    {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(stripeSpace.get());
        const std::uintptr_t aligned =
            (at + stripeAlignment - 1) / stripeAlignment * stripeAlignment;
        return stripeSpace.get() + (aligned - at);
    }

    std::vector<double, CellAllocator<double>> sums;
    std::unique_ptr<unsigned char[]> stripeSpace;
};

// Measures rows [firstRow, lastRow) of the tile (all of its rows by default).
void runTile(const Problem &problem, TileFunction kernel, int tile, Scratch &scratch,
             size_t firstRow = 0, size_t lastRow = SIZE_MAX)
{
    const size_t column0 = size_t(tile) * tileColumns;
    const float *columns[tileColumns];
    const double *columnsPrepared[tileColumns];
    const bool prepared = !problem.columnsPrepared.empty();
    for (size_t c = 0; c < tileColumns; ++c) {
        const size_t column = column0 + c - problem.lead; // wraps round for the padding
        const bool inside = column0 + c >= problem.lead && column < problem.columns.size();
        columns[c] = inside ? problem.columns[column] : nullptr;
        columnsPrepared[c] = inside && prepared ? problem.columnsPrepared[column] : nullptr;
    }
    TileTask task;
    task.rows = problem.rows.data() + firstRow;
    task.rowCount = std::min(problem.rowsOfTile(tile), lastRow) - firstRow;
    task.columns = columns;
    task.concepts = problem.concepts;
    task.rowsPrepared = prepared ? problem.rowsPrepared.data() + firstRow : nullptr;
    task.columnsPrepared = prepared ? columnsPrepared : nullptr;
    task.out = problem.out + firstRow * problem.stride + column0;
    task.stride = problem.stride;
    if (problem.triangle)
        task.diagonal =
            std::ptrdiff_t(column0) - std::ptrdiff_t(problem.lead) - std::ptrdiff_t(firstRow);
    task.sums = scratch.sums.data();
    task.stripe = scratch.stripe();
    kernel(task);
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
void runPass(const Problem &problem, TileFunction kernel, int threads)
{
    const int tileCount = problem.tileCount();
    threads = std::max(1, std::min(threads, tileCount));
    // Scratch space is taken here, so a failed allocation raises in the caller.
    std::vector<std::unique_ptr<Scratch>> scratches;
    for (int t = 0; t < threads; ++t)
        scratches.emplace_back(new Scratch(problem.rows.size()));
    std::atomic<int> next(0);
    std::atomic<bool> stop(false);
    auto worker = [&](Scratch &scratch) {
        // The widest tiles of a triangle first, so the threads finish together.
        for (int task = next.fetch_add(1); task < tileCount && !stop; task = next.fetch_add(1)) {
            const int tile = problem.triangle ? tileCount - 1 - task : task;
            runTile(problem, kernel, tile, scratch);
        }
    };
    const BatchPassPoll *const poll = threadPoll;
    // A pass of a millisecond or so is done before a poll would be asked,
    // and the helper thread a polled pass starts costs about as much.
    if (!poll || problem.quick) {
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
        return;
    }
    // Polled: the tiles are measured by helpers while this thread asks the
    // poll, in pieces of rows small enough that a stop is never long in
    // coming whatever the frames' size. Each pair is measured alone in its
    // lane, so the pieces give the whole tile's bits.
    // A pair of the SPD measures costs about c³ steps (the affine-invariant
    // one's eigenvalues), not c².
    const size_t pairSteps = std::max<size_t>(1, problem.concepts * problem.concepts)
                             * (problem.cubicPairs ? std::max<size_t>(1, problem.concepts) : 1);
    const size_t pieceRows = std::max<size_t>(1, (size_t(1) << 27) / (tileColumns * pairSteps));
    std::vector<std::pair<int, size_t>> pieces; // tile, first row
    for (int task = 0; task < tileCount; ++task) {
        const int tile = problem.triangle ? tileCount - 1 - task : task;
        for (size_t row = 0; row < problem.rowsOfTile(tile); row += pieceRows)
            pieces.emplace_back(tile, row);
    }
    std::atomic<size_t> nextPiece(0);
    auto pieceWorker = [&](Scratch &scratch) {
        for (size_t k = nextPiece.fetch_add(1); k < pieces.size() && !stop;
             k = nextPiece.fetch_add(1))
            runTile(problem, kernel, pieces[k].first, scratch, pieces[k].second,
                    pieces[k].second + pieceRows);
    };
    std::mutex lock;
    std::condition_variable done;
    int running = 0;
    std::vector<std::thread> helpers;
    for (int t = 0; t < threads; ++t) {
        try {
            const std::lock_guard<std::mutex> guard(lock);
            helpers.emplace_back([&, t] {
                pieceWorker(*scratches[size_t(t)]);
                const std::lock_guard<std::mutex> guard(lock);
                --running;
                done.notify_one();
            });
            ++running;
        } catch (const std::system_error &) {
            break; // no more threads to be had: the others share the work
        }
    }
    if (helpers.empty())
        pieceWorker(*scratches[0]);
    {
        std::unique_lock<std::mutex> guard(lock);
        while (running > 0) {
            if (done.wait_for(guard, std::chrono::milliseconds(20)) == std::cv_status::timeout
                && !stop) {
                guard.unlock();
                if (!poll->keepGoing())
                    stop = true;
                guard.lock();
            }
        }
    }
    for (std::thread &helper : helpers)
        helper.join();
    if (stop)
        throwGeneralException("distance", __LINE__, "The measurement was stopped");
}

// Fills `results` (rows x stride) with the finished distances of every
// needed pair, by the measure's kernel.
void computeDistances(const BuiltinMeasure &measure, Problem &problem, CellVector &results)
{
    const double rows = double(problem.rows.size());
    const double columns = double(problem.columns.size());
    // A triangle's band: its rows against every column from its own on.
    const double pairs = problem.triangle ? rows * columns - rows * (rows - 1) / 2 : rows * columns;
    const double work = pairs * double(problem.concepts * problem.concepts);
    const int threads = threadCountFor(work);
    // Not cleared: the kernels write every result that is read.
    results.resize(problem.rows.size() * problem.stride);
    problem.out = results.data();
    problem.cubicPairs = isSpdMeasure(measure.function);
    problem.quick = !problem.cubicPairs && batchOptions.threads == 0 && work < double(1 << 22);
    runPass(problem, measure.kernel(batchOptions.targets), threads);
}

// The cells of `frames` and what the preparation of `measure` (if it has
// one) makes of each frame, once per pass.
struct FrameValues
{
    std::vector<const float *> cells;
    std::vector<const double *> prepared;
    std::vector<std::vector<double>> storage;
    size_t concepts = 0;

    // The values of frames [first, last) into `rows` (and `prepared`).
    void take(size_t first, size_t last, std::vector<const float *> &rows,
              std::vector<const double *> &rowsPrepared) const
    {
        rows.assign(cells.begin() + std::ptrdiff_t(first), cells.begin() + std::ptrdiff_t(last));
        if (!prepared.empty())
            rowsPrepared.assign(prepared.begin() + std::ptrdiff_t(first),
                                prepared.begin() + std::ptrdiff_t(last));
    }
};

void collectValues(const BuiltinMeasure &measure, const std::vector<const Frame *> &frames,
                   FrameValues &values)
{
    values.concepts = frames.empty() ? 0 : size_t(frames[0]->conceptCount());
    for (const Frame *frame : frames)
        values.cells.push_back(frame->data());
    if (!measure.prepare)
        return;
    values.storage.resize(frames.size());
    // Each frame's preparation is a long chain of dependent additions, each
    // step costing about as much as 64 cell-pairs of a pass: the frames are
    // shared among the threads such a pass would take.
    const double cells = double(values.concepts) * double(values.concepts);
    const int threads = std::min(threadCountFor(double(frames.size()) * cells * 64),
                                 int(std::max<size_t>(1, frames.size())));
    std::atomic<size_t> next(0);
    std::exception_ptr failure;
    std::mutex failureLock;
    auto worker = [&] {
        try {
            for (size_t i = next.fetch_add(1); i < frames.size(); i = next.fetch_add(1))
                measure.prepare(*frames[i], values.storage[i]);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            failure = std::current_exception();
            next = frames.size();
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(worker);
        } catch (const std::system_error &) {
            break; // no more threads to be had: the others share the work
        }
    }
    worker();
    for (std::thread &helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure); // as the caller's own loop would have
    for (size_t i = 0; i < frames.size(); ++i)
        values.prepared.push_back(values.storage[i].data());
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
    size_t lead = 0;

    float at(size_t i, size_t j) const { return sums[(i - first) * stride + (j - first) + lead]; }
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
// The rows of one band of the upper triangle of n frames.
size_t upperBandRows(size_t n)
{
    const size_t widest = (n + tileColumns - 1) / tileColumns * tileColumns;
    const size_t bandBytes = batchOptions.bandBytes > 0 ? batchOptions.bandBytes : defaultBandBytes;
    return std::max(size_t(1), bandBytes / (sizeof(float) * widest));
}

// `sumsStorage`, when given, holds the bands' results instead of a buffer of
// the function's own.
void forEachUpperBand(const BuiltinMeasure &measure, const std::vector<Frame *> &frames,
                      const std::function<void(const UpperBand &)> &visit,
                      CellVector *sumsStorage = nullptr)
{
    const size_t n = frames.size();
    FrameValues values;
    collectValues(measure, std::vector<const Frame *>(frames.begin(), frames.end()), values);
    const size_t bandRows = upperBandRows(n);
    CellVector ownSums;
    CellVector &sums = sumsStorage ? *sumsStorage : ownSums;
    for (size_t first = 0; first < n;) {
        const size_t last = std::min(n, first + std::min(bandRows, n - first));
        Problem problem;
        problem.concepts = values.concepts;
        problem.triangle = true;
        values.take(first, last, problem.rows, problem.rowsPrepared);
        values.take(first, n, problem.columns, problem.columnsPrepared);
        problem.lead = (tileColumns - problem.columns.size() % tileColumns) % tileColumns;
        problem.stride = size_t(problem.tileCount()) * tileColumns;
        computeDistances(measure, problem, sums);
        const std::uint64_t rows = last - first;
        pairsMeasured += rows * (n - first) - rows * (rows - 1) / 2;
        UpperBand band;
        band.first = first;
        band.last = last;
        band.sums = sums.data();
        band.stride = problem.stride;
        band.lead = problem.lead;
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
    const BuiltinMeasure *const measure = kernelMeasureOf(f);
    if (!measure) {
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
    forEachUpperBand(*measure, frames, [&](const UpperBand &band) {
        for (size_t j = band.first; j < band.last; ++j) {
            double sum = running[j];
            for (size_t k = j; k < n; ++k) {
                sum += double(band.at(j, k));
            }
            means[j] = sum / double(n);
            for (size_t i = j + 1; i < n; ++i) {
                // Every measure is symmetric bit for bit (|a - b| = |b - a|,
                // (a - b)² = (b - a)², u v = v u, and the SPD measures by
                // their order rule): d(i, j) = d(j, i) up to
                // NaN payloads, and a NaN's payload does not survive the
                // double sum in any defined way (see meanDistances).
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
    const BuiltinMeasure *const measure = kernelMeasureOf(f);
    if (!measure) {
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
        std::vector<const Frame *> measured = { &centre };
        measured.insert(measured.end(), frames.begin(), frames.begin() + std::ptrdiff_t(valid));
        FrameValues values;
        collectValues(*measure, measured, values);
        Problem problem;
        problem.concepts = values.concepts;
        values.take(0, 1, problem.rows, problem.rowsPrepared);
        values.take(1, measured.size(), problem.columns, problem.columnsPrepared);
        problem.stride = size_t(problem.tileCount()) * tileColumns;
        CellVector results;
        computeDistances(*measure, problem, results);
        pairsMeasured += valid;
        out.assign(results.begin(), results.begin() + std::ptrdiff_t(valid));
        // A NaN's payload depends on the order of operands inside the measure:
        // take those few results from the measure itself.
        for (size_t j = 0; j < valid && !measure->exactNans; ++j) {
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

void pairwiseDistances(DistanceFunction f, const std::vector<Frame *> &frames, CellVector &matrix)
{
    matrix.clear();
    const size_t n = frames.size();
    if (n == 0)
        return;
    checkAllCompatible(frames);
    const BuiltinMeasure *const measure = kernelMeasureOf(f);
    if (!measure) {
        matrix.resize(n * n);
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j)
                matrix[i * n + j] = f(*frames[i], *frames[j]);
        }
        return;
    }
    if (upperBandRows(n) >= n) {
        // One band: its results are laid out in the matrix's own memory and
        // moved into place row by row, each row to an address no later than
        // its own and before any row still to move, so no second buffer of
        // n x n results is needed.
        matrix.clear();
        forEachUpperBand(
            *measure, frames,
            [&](const UpperBand &band) {
                float *const m = matrix.data();
                for (size_t i = 0; i < n; ++i)
                    std::memmove(m + i * n + i, band.sums + i * band.stride + i + band.lead,
                                 sizeof(float) * (n - i));
            },
            &matrix);
        matrix.resize(n * n);
    } else {
        matrix.resize(n * n);
        forEachUpperBand(*measure, frames, [&](const UpperBand &band) {
            for (size_t i = band.first; i < band.last; ++i) {
                float *row = matrix.data() + i * n;
                for (size_t j = i; j < n; ++j)
                    row[j] = band.at(i, j);
            }
        });
    }
    mirrorUpperTriangle(matrix.data(), n);
    // A NaN's payload depends on the order of operands inside the measure:
    // take those few entries from the measure itself, in both orders.
    for (size_t i = 0; i < n && !measure->exactNans; ++i) {
        for (size_t j = 0; j < n; ++j) {
            float &d = matrix[i * n + j];
            if (std::isnan(d))
                d = f(*frames[i], *frames[j]);
        }
    }
}

void blockDistances(DistanceFunction f, const std::vector<Frame *> &rows,
                    const std::vector<Frame *> &columns, bool diagonal, std::vector<float> &out)
{
    const size_t m = rows.size();
    const size_t w = columns.size();
    out.assign(m * w, 0.0f);
    if (m == 0 || w == 0)
        return;
    const BuiltinMeasure *const measure = kernelMeasureOf(f);
    if (!measure) {
        for (size_t r = 0; r < m; ++r) {
            for (size_t c = diagonal ? r : 0; c < w; ++c)
                out[r * w + c] = f(*rows[r], *columns[c]);
        }
    } else {
        std::vector<const Frame *> measured(rows.begin(), rows.end());
        if (!diagonal)
            measured.insert(measured.end(), columns.begin(), columns.end());
        FrameValues values;
        collectValues(*measure, measured, values);
        Problem problem;
        problem.concepts = values.concepts;
        problem.triangle = diagonal;
        values.take(0, m, problem.rows, problem.rowsPrepared);
        values.take(diagonal ? 0 : m, diagonal ? m : m + w, problem.columns,
                    problem.columnsPrepared);
        if (diagonal)
            problem.lead = (tileColumns - w % tileColumns) % tileColumns;
        problem.stride = size_t(problem.tileCount()) * tileColumns;
        CellVector results;
        computeDistances(*measure, problem, results);
        pairsMeasured += diagonal ? m * (m + 1) / 2 : m * w;
        for (size_t r = 0; r < m; ++r) {
            for (size_t c = diagonal ? r : 0; c < w; ++c) {
                float d = results[r * problem.stride + c + problem.lead];
                // As pairwiseDistances: a NaN from the measure itself.
                if (std::isnan(d) && !measure->exactNans)
                    d = f(*rows[r], *columns[c]);
                out[r * w + c] = d;
            }
        }
    }
    if (diagonal) {
        for (size_t r = 0; r < m; ++r) {
            for (size_t c = 0; c < r; ++c)
                out[r * w + c] = out[c * w + r];
        }
    }
}

void meanDistancesOfMatrix(const CellVector &matrix, size_t n, std::vector<double> &means)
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

BatchPassPoll::BatchPassPoll(std::function<bool()> keepGoing)
    : ask(std::move(keepGoing))
    , outer(threadPoll)
{
    threadPoll = this;
}

BatchPassPoll::~BatchPassPoll()
{
    threadPoll = outer;
}

const BatchPassPoll *BatchPassPoll::current()
{
    return threadPoll;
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

const char *batchKernelTargetName()
{
    return kernelTargetName(chosenKernelTarget(batchOptions.targets));
}
