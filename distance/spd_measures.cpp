#include "distance/spd_measures.h"

#include "distance/spd_frames.h"
#include "frame/frame.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using PairFunction = float (*)(const float *a, const double *preparedA, const float *b,
                               const double *preparedB, size_t n);
using Preparation = void (*)(const Frame &frame, std::vector<double> &values);

constexpr float noDistance = std::numeric_limits<float>::quiet_NaN();

bool takesPart(const double *prepared)
{
    return prepared[0] == 1.0;
}

// The float result of a root computed in double: every NaN as the one quiet
// NaN, so that its bits never hang on which operand carried it.
float finished(double root)
{
    const float distance = float(root);
    return std::isnan(distance) ? noDistance : distance;
}

// √(Σ (x_k - y_k)²) over `count` values in order: (x - y)² = (y - x)², so the
// result is the same with the arguments swapped.
float rootOfSquaredDifferences(const double *x, const double *y, size_t count)
{
    double sum = 0.0;
    for (size_t k = 0; k < count; ++k) {
        const double d = x[k] - y[k];
        sum = sum + d * d;
    }
    return finished(std::sqrt(sum));
}

// 2 Σ log L_ii, the diagonal taken in order.
double logDeterminant(const Eigen::MatrixXd &factor)
{
    double sum = 0.0;
    for (Eigen::Index i = 0; i < factor.rows(); ++i)
        sum = sum + std::log(factor(i, i));
    return 2.0 * sum;
}

void notTakingPart(std::vector<double> &values)
{
    values.assign(1, std::numeric_limits<double>::quiet_NaN());
}

// Log-Euclidean: 1, then log S row by row.
float logEuclideanPair(const float *, const double *pa, const float *, const double *pb, size_t n)
{
    if (!takesPart(pa) || !takesPart(pb))
        return noDistance;
    return rootOfSquaredDifferences(pa + 1, pb + 1, n * n);
}

// Log-Cholesky: 1, the strictly lower cells of L row by row, then log L_ii.
float logCholeskyPair(const float *, const double *pa, const float *, const double *pb, size_t n)
{
    if (!takesPart(pa) || !takesPart(pb))
        return noDistance;
    return rootOfSquaredDifferences(pa + 1, pb + 1, n * (n - 1) / 2 + n);
}

// Whether the cells of `a` come before those of `b` in the fixed order: their
// bits as unsigned integers, row by row, the first that differ deciding.
bool cellsComeFirst(const float *a, const float *b, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        std::uint32_t x;
        std::uint32_t y;
        std::memcpy(&x, a + k, sizeof x);
        std::memcpy(&y, b + k, sizeof y);
        if (x != y)
            return x < y;
    }
    return false;
}

bool sameBits(float x, float y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// The same order for values in double.
bool valuesComeFirst(const double *a, const double *b, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + k, sizeof x);
        std::memcpy(&y, b + k, sizeof y);
        if (x != y)
            return x < y;
    }
    return false;
}

// Copies the row-major n x n `rowMajor` into `m`, sized to it.
void copyInto(Eigen::MatrixXd &m, const double *rowMajor, size_t n)
{
    m.resize(Eigen::Index(n), Eigen::Index(n));
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j)
            m(Eigen::Index(i), Eigen::Index(j)) = rowMajor[i * n + j];
    }
}

// The matrices of one thread's affine-invariant pairs, kept from pair to
// pair so that a pass allocates them once per thread, not once per pair.
struct AffineWorkspace
{
    Eigen::MatrixXd factor;
    Eigen::MatrixXd half;
    Eigen::MatrixXd whitened;
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen;
};

// Affine-invariant: 1, S row by row, then L row by row.
float affineInvariantPair(const float *a, const double *pa, const float *b, const double *pb,
                          size_t n)
{
    if (!takesPart(pa) || !takesPart(pb))
        return noDistance;
    const size_t cells = n * n;
    if (std::equal(pa + 1, pa + 1 + cells, pb + 1))
        return 0.0f; // the same S: the whitened matrix is I up to rounding
    fixSpdBlocking();
    // Frames whose cells are equal differ in the diagonals their files held:
    // their S decide then.
    const bool aWhitens = std::equal(a, a + cells, b, sameBits)
                              ? valuesComeFirst(pa + 1, pb + 1, cells)
                              : cellsComeFirst(a, b, cells);
    const double *whitening = aWhitens ? pa : pb;
    const double *other = aWhitens ? pb : pa;
    thread_local AffineWorkspace work;
    copyInto(work.factor, whitening + 1 + cells, n);
    copyInto(work.half, other + 1, n);
    // L⁻¹ S L⁻ᵀ = L⁻¹ (L⁻¹ S)ᵀ, S being symmetric.
    const auto l = work.factor.triangularView<Eigen::Lower>();
    l.solveInPlace(work.half);
    work.whitened = work.half.transpose();
    l.solveInPlace(work.whitened);
    work.eigen.compute(work.whitened, Eigen::EigenvaluesOnly);
    double sum = 0.0;
    for (Eigen::Index i = 0; i < work.eigen.eigenvalues().size(); ++i) {
        const double logarithm = std::log(work.eigen.eigenvalues()(i));
        sum = sum + logarithm * logarithm;
    }
    return finished(std::sqrt(sum));
}

// Log-Det: 1, log det S, then S row by row.
float logDetPair(const float *, const double *pa, const float *, const double *pb, size_t n)
{
    if (!takesPart(pa) || !takesPart(pb))
        return noDistance;
    fixSpdBlocking();
    Eigen::MatrixXd mean { Eigen::Index(n), Eigen::Index(n) };
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j)
            mean(Eigen::Index(i), Eigen::Index(j)) = (pa[2 + i * n + j] + pb[2 + i * n + j]) / 2.0;
    }
    const Eigen::LLT<Eigen::MatrixXd> llt(mean);
    if (llt.info() != Eigen::Success)
        return noDistance;
    const Eigen::MatrixXd l = llt.matrixL();
    // The sum of the two log dets is the same in either order.
    double divergence = logDeterminant(l) - (pa[1] + pb[1]) / 2.0;
    if (divergence <= 0.0)
        divergence = 0.0; // rounding of close frames, and -0
    return finished(std::sqrt(divergence));
}

// Fisher z: 1, then atanh s_ij for every i != j row by row.
float fisherZPair(const float *, const double *pa, const float *, const double *pb, size_t n)
{
    if (!takesPart(pa) || !takesPart(pb))
        return noDistance;
    return rootOfSquaredDifferences(pa + 1, pb + 1, n * n - n);
}

template <Preparation prepare, PairFunction pair>
float literal(const Frame &a, const Frame &b)
{
    a.checkCompatible(b);
    std::vector<double> pa;
    std::vector<double> pb;
    prepare(a, pa);
    prepare(b, pb);
    return pair(a.data(), pa.data(), b.data(), pb.data(), size_t(a.conceptCount()));
}

// Every needed pair of the tile by the pair function; padding and the pairs
// a triangle does not need are NaN.
template <PairFunction pair>
void spdTile(const TileTask &task)
{
    for (size_t r = 0; r < task.rowCount; ++r) {
        float *row = task.out + r * task.stride;
        for (size_t c = 0; c < tileColumns; ++c) {
            const bool needed =
                task.columns[c] && std::ptrdiff_t(r) <= task.diagonal + std::ptrdiff_t(c);
            row[c] = needed ? pair(task.rows[r], task.rowsPrepared[r], task.columns[c],
                                   task.columnsPrepared[c], task.concepts)
                            : noDistance;
        }
    }
}

// How many values follow the leading 1 in the three preparations whose pair
// function is rootOfSquaredDifferences.
size_t logEuclideanValues(size_t n)
{
    return n * n;
}

size_t logCholeskyValues(size_t n)
{
    return n * (n - 1) / 2 + n;
}

size_t fisherZValues(size_t n)
{
    return n * n - n;
}

// Pairs side by side in a tile: each pair's sum is its own chain of
// additions, in the pair function's order, so every result has its bits;
// several chains at once keep the adder busy while each waits on its last
// addition.
constexpr size_t chains = 8;

// The tile of a measure whose pair function is rootOfSquaredDifferences
// over count(n) values: the same distances, `chains` columns at a time.
template <size_t (*count)(size_t)>
void squaredDifferencesTile(const TileTask &task)
{
    const size_t values = count(task.concepts);
    for (size_t r = 0; r < task.rowCount; ++r) {
        float *row = task.out + r * task.stride;
        const double *x = task.rowsPrepared[r];
        size_t waiting[tileColumns];
        size_t pending = 0;
        for (size_t c = 0; c < tileColumns; ++c) {
            const bool needed =
                task.columns[c] && std::ptrdiff_t(r) <= task.diagonal + std::ptrdiff_t(c);
            if (needed && takesPart(x) && takesPart(task.columnsPrepared[c]))
                waiting[pending++] = c;
            else
                row[c] = noDistance;
        }
        for (size_t first = 0; first < pending; first += chains) {
            const size_t group = std::min(chains, pending - first);
            const double *y[chains];
            double sums[chains];
            for (size_t q = 0; q < chains; ++q) {
                // A short group repeats its first column in the spare chains.
                y[q] = task.columnsPrepared[waiting[first + (q < group ? q : 0)]] + 1;
                sums[q] = 0.0;
            }
            for (size_t k = 0; k < values; ++k) {
                const double xk = x[1 + k];
                for (size_t q = 0; q < chains; ++q) {
                    const double d = xk - y[q][k];
                    sums[q] = sums[q] + d * d;
                }
            }
            for (size_t q = 0; q < group; ++q)
                row[waiting[first + q]] = finished(std::sqrt(sums[q]));
        }
    }
}

} // namespace

void prepareLogEuclidean(const Frame &frame, std::vector<double> &values)
{
    const SpdFrame spd = analyseSpdFrame(frame, spdShrinkage(), true);
    if (!spd.fault.isEmpty())
        return notTakingPart(values);
    const size_t n = size_t(spd.concepts);
    std::vector<double> scaled(n * n); // V diag(log λ)
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < n; ++k)
            scaled[i * n + k] = spd.eigenvectors[i * n + k] * std::log(spd.eigenvalues[k]);
    }
    values.assign(1 + n * n, 1.0);
    // Each cell's sum over k in order, its own chain; `chains` cells of a
    // row at a time.
    for (size_t i = 0; i < n; ++i) {
        const double *x = scaled.data() + i * n;
        for (size_t j0 = 0; j0 < n; j0 += chains) {
            const size_t group = std::min(chains, n - j0);
            const double *v[chains];
            double sums[chains];
            for (size_t q = 0; q < chains; ++q) {
                v[q] = spd.eigenvectors.data() + (j0 + (q < group ? q : 0)) * n;
                sums[q] = 0.0;
            }
            for (size_t k = 0; k < n; ++k) {
                for (size_t q = 0; q < chains; ++q)
                    sums[q] = sums[q] + x[k] * v[q][k];
            }
            for (size_t q = 0; q < group; ++q)
                values[1 + i * n + j0 + q] = sums[q];
        }
    }
}

void prepareLogCholesky(const Frame &frame, std::vector<double> &values)
{
    const SpdFrame spd = analyseSpdFrame(frame, spdShrinkage(), false);
    if (!spd.fault.isEmpty())
        return notTakingPart(values);
    const size_t n = size_t(spd.concepts);
    values.assign(1, 1.0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < i; ++j)
            values.push_back(spd.factor[i * n + j]);
    }
    for (size_t i = 0; i < n; ++i)
        values.push_back(std::log(spd.factor[i * n + i]));
}

void prepareAffineInvariant(const Frame &frame, std::vector<double> &values)
{
    const SpdFrame spd = analyseSpdFrame(frame, spdShrinkage(), false);
    if (!spd.fault.isEmpty())
        return notTakingPart(values);
    values.assign(1, 1.0);
    values.insert(values.end(), spd.matrix.begin(), spd.matrix.end());
    values.insert(values.end(), spd.factor.begin(), spd.factor.end());
}

void prepareLogDet(const Frame &frame, std::vector<double> &values)
{
    const SpdFrame spd = analyseSpdFrame(frame, spdShrinkage(), false);
    if (!spd.fault.isEmpty())
        return notTakingPart(values);
    const size_t n = size_t(spd.concepts);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum = sum + std::log(spd.factor[i * n + i]);
    values.assign({ 1.0, 2.0 * sum });
    values.insert(values.end(), spd.matrix.begin(), spd.matrix.end());
}

void prepareFisherZ(const Frame &frame, std::vector<double> &values)
{
    const SpdFrame spd = analyseSpdFrame(frame, spdShrinkage(), false);
    if (!spd.fault.isEmpty())
        return notTakingPart(values);
    const size_t n = size_t(spd.concepts);
    values.assign(1, 1.0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            const double r = spd.matrix[i * n + j];
            if (i == j)
                continue;
            if (!(std::fabs(r) < 1.0))
                return notTakingPart(values);
            values.push_back(std::atanh(r));
        }
    }
}

float logEuclideanDistance(const Frame &a, const Frame &b)
{
    return literal<prepareLogEuclidean, logEuclideanPair>(a, b);
}

float logCholeskyDistance(const Frame &a, const Frame &b)
{
    return literal<prepareLogCholesky, logCholeskyPair>(a, b);
}

float affineInvariantDistance(const Frame &a, const Frame &b)
{
    return literal<prepareAffineInvariant, affineInvariantPair>(a, b);
}

float logDetDistance(const Frame &a, const Frame &b)
{
    return literal<prepareLogDet, logDetPair>(a, b);
}

float fisherZDistance(const Frame &a, const Frame &b)
{
    return literal<prepareFisherZ, fisherZPair>(a, b);
}

bool isSpdMeasure(DistanceFunction f)
{
    return f == logEuclideanDistance || f == logCholeskyDistance || f == affineInvariantDistance
           || f == logDetDistance || f == fisherZDistance;
}

QString spdMeasureFault(DistanceFunction f, const Frame &frame)
{
    return f == fisherZDistance ? correlationFault(frame, spdShrinkage())
                                : spdFault(frame, spdShrinkage());
}

TileFunction logEuclideanKernel(std::int64_t)
{
    return squaredDifferencesTile<logEuclideanValues>;
}

TileFunction logCholeskyKernel(std::int64_t)
{
    return squaredDifferencesTile<logCholeskyValues>;
}

TileFunction affineInvariantKernel(std::int64_t)
{
    return spdTile<affineInvariantPair>;
}

TileFunction logDetKernel(std::int64_t)
{
    return spdTile<logDetPair>;
}

TileFunction fisherZKernel(std::int64_t)
{
    return squaredDifferencesTile<fisherZValues>;
}
