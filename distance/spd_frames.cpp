/*
 * Turns a frame of float cells into the shrunk double matrix S, its Cholesky factor and its
 * eigenvalues, or into a text saying why the frame cannot be used. analyseSpdFrame does the work:
 * it picks the diagonal, runs the cell checks from cheapest to dearest, builds S, factorises it
 * and copies the results out of Eigen. The two fault functions run that same analysis without
 * eigenvectors, so their verdict on a frame agrees with what the measures compute. The shrinkage
 * is process-wide state, but the analysis takes it as an argument and leaves reading it to the
 * callers.
 */
#include "distance/spd_frames.h"

#include "frame/float_text.h"
#include "frame/frame.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// Atomic so that threads preparing frames can read it while another sets it. That protects the
// single value, not a pass: frames prepared before and after a change would have S at different
// shrinkages.
std::atomic<double> shrinkage(0.0);

QString cellText(float value)
{
    return QString::fromLatin1(shortestFloatText(value));
}

QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

// The first cell that is not finite, row by row; empty when none.
QString nonFiniteFault(const Frame &frame)
{
    // The cells' own diagonal is checked too, even where the file's diagonal will stand in for it.
    const int n = frame.conceptCount();
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float x = frame.data()[size_t(i) * size_t(n) + size_t(j)];
            if (!std::isfinite(x))
                return QStringLiteral("not finite: cell (%1, %2) is %3")
                    .arg(i + 1)
                    .arg(j + 1)
                    .arg(cellText(x));
        }
    }
    return QString();
}

// The diagonal the measures read: the file's own where the frame came from a
// file whose diagonal was not all 0 (a covariance frame keeps its variances),
// else the cells' own; a diagonal of 0s throughout (a correlation frame read
// by the reader, or a file that held 0s there) is read as 1s.
std::vector<double> measuredDiagonal(const Frame &frame)
{
    const size_t c = size_t(frame.conceptCount());
    const std::vector<float> &read = frame.fileDiagonal();
    // A kept diagonal of any other length, an empty one included, is ignored in favour of the
    // cells.
    const bool fromFile = read.size() == c;
    std::vector<double> diagonal(c);
    bool allZero = true;
    for (size_t i = 0; i < c; ++i) {
        diagonal[i] = fromFile ? double(read[i]) : double(frame.data()[i * c + i]);
        // NaN compares unequal to 0, so it clears the flag and survives to be reported by
        // nonFiniteDiagonalFault; -0 counts as 0.
        allZero = allZero && diagonal[i] == 0.0;
    }
    if (allZero)
        diagonal.assign(c, 1.0);
    return diagonal;
}

// The first diagonal value that is not finite; empty when none.
QString nonFiniteDiagonalFault(const std::vector<double> &diagonal)
{
    for (size_t i = 0; i < diagonal.size(); ++i) {
        if (!std::isfinite(diagonal[i]))
            return QStringLiteral("not finite: cell (%1, %1) is %2")
                .arg(i + 1)
                .arg(cellText(float(diagonal[i])));
    }
    return QString();
}

// The pair of mirrored cells furthest apart, when beyond the tolerance; the
// first such pair, row by row, among equals.
QString asymmetryFault(const Frame &frame, const std::vector<double> &diagonal)
{
    const int n = frame.conceptCount();
    const float *cells = frame.data();
    double largest = 0.0;
    for (size_t k = 0; k < size_t(n) * size_t(n); ++k)
        largest = std::max(largest, std::fabs(double(cells[k])));
    for (const double value : diagonal)
        largest = std::max(largest, std::fabs(value));
    const double allowed = spdSymmetryTolerance * largest;
    // Starting at the tolerance lets one strict comparison do both jobs: a gap of exactly the
    // allowed size passes, and a later equal gap does not displace the first. With a largest value
    // of 1 the tolerance is 1e-6, so 0.31 against 0.3 is reported.
    double worst = allowed;
    int worstRow = -1;
    int worstColumn = -1;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const double gap = std::fabs(double(cells[size_t(i) * size_t(n) + size_t(j)])
                                         - double(cells[size_t(j) * size_t(n) + size_t(i)]));
            if (gap > worst) {
                worst = gap;
                worstRow = i;
                worstColumn = j;
            }
        }
    }
    if (worstRow < 0)
        return QString();
    return QStringLiteral("not symmetric: cell (%1, %2) is %3 and cell (%2, %1) is %4")
        .arg(worstRow + 1)
        .arg(worstColumn + 1)
        .arg(cellText(frame.cell(worstRow, worstColumn)),
             cellText(frame.cell(worstColumn, worstRow)));
}

} // namespace

void fixSpdBlocking()
{
    // Eigen keeps these sizes as global state, so they must be set before the first factorisation;
    // call_once also makes other threads wait until they are.
    static std::once_flag fixed;
    // 32 KiB, 1 MiB and 8 MiB: usual sizes, fixed so that no machine's
    // differ from another's.
    std::call_once(fixed, [] { Eigen::setCpuCacheSizes(32 << 10, 1 << 20, 8 << 20); });
}

double spdRoundingBound(int concepts)
{
    // For 100 concepts this is 10 × 2^-24, about 6e-7.
    return std::sqrt(double(concepts)) * std::ldexp(1.0, -24);
}

bool setSpdShrinkage(double alpha)
{
    // Written as a negated range so that NaN is refused as well. At α = 1 every S would be a
    // multiple of the identity, with nothing left of the off-diagonal cells.
    if (!(alpha >= 0.0 && alpha < 1.0))
        return false;
    shrinkage = alpha;
    return true;
}

double spdShrinkage()
{
    return shrinkage;
}

// On a fault the vectors stay empty, so callers must test `fault` before reading them. `alpha` is
// used as given, without a range check.
SpdFrame analyseSpdFrame(const Frame &frame, double alpha, bool withEigenvectors)
{
    fixSpdBlocking();
    SpdFrame result;
    const int n = frame.conceptCount();
    result.concepts = n;
    // Must come before the division by n and the reading of the first eigenvalue below.
    if (n == 0) {
        result.fault = QStringLiteral("it has no concepts");
        return result;
    }
    const std::vector<double> diagonal = measuredDiagonal(frame);
    // Finiteness has to be settled first: a NaN gap is never greater than the tolerance, so
    // asymmetryFault would let it through.
    result.fault = nonFiniteFault(frame);
    if (result.fault.isEmpty())
        result.fault = nonFiniteDiagonalFault(diagonal);
    if (result.fault.isEmpty())
        result.fault = asymmetryFault(frame, diagonal);
    if (!result.fault.isEmpty())
        return result;

    const float *cells = frame.data();
    const size_t c = size_t(n);
    const auto cell = [&](size_t i, size_t j) {
        return i == j ? diagonal[i] : double(cells[i * c + j]);
    };
    double trace = 0.0;
    for (size_t i = 0; i < c; ++i)
        trace = trace + cell(i, i);
    // Shrinking towards the mean of the diagonal keeps the trace. A diagonal of 2 and 4 at α = 0.5
    // has mean 3 and becomes 2.5 and 3.5, still summing to 6, while an off-diagonal 1 becomes 0.5.
    const double mean = trace / double(n);
    Eigen::MatrixXd s(n, n);
    for (size_t i = 0; i < c; ++i) {
        for (size_t j = 0; j < c; ++j) {
            // (x + y) / 2 is the same whichever cell comes first.
            const double symmetric = (cell(i, j) + cell(j, i)) / 2.0;
            s(Eigen::Index(i), Eigen::Index(j)) =
                i == j ? (1.0 - alpha) * symmetric + alpha * mean : (1.0 - alpha) * symmetric;
        }
    }

    const Eigen::LLT<Eigen::MatrixXd> llt(s);
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(s, withEigenvectors
                                                                      ? Eigen::ComputeEigenvectors
                                                                      : Eigen::EigenvaluesOnly);
    const Eigen::VectorXd &values = eigen.eigenvalues();
    // The solver sorts eigenvalues in ascending order, so the ends are the extremes.
    const double smallest = values(0);
    const double largest = values(n - 1);
    // The finite test catches NaN, which passes the first comparison.
    if (smallest <= 0.0 || !std::isfinite(smallest)) {
        result.fault = QStringLiteral("not positive definite: its smallest eigenvalue is %1")
                           .arg(numberText(smallest));
        return result;
    }
    // With 4 concepts the bound is 2^-23, so a largest eigenvalue of 3 requires a smallest above
    // about 3.6e-7.
    if (smallest <= spdRoundingBound(n) * largest) {
        result.fault = QStringLiteral("not positive definite: its smallest eigenvalue is %1, "
                                      "which the rounding of its cells cannot tell from 0 "
                                      "(its largest is %2)")
                           .arg(numberText(smallest), numberText(largest));
        return result;
    }
    // Tested last, so that a matrix failing on its eigenvalues is reported with that more telling
    // reason.
    if (llt.info() != Eigen::Success) {
        result.fault = QStringLiteral("not positive definite: its Cholesky factorisation fails "
                                      "(its smallest eigenvalue is %1)")
                           .arg(numberText(smallest));
        return result;
    }

    result.matrix.resize(c * c);
    result.factor.assign(c * c, 0.0);
    const Eigen::MatrixXd l = llt.matrixL();
    // Eigen stores these matrices by column and the results are row-major, so cells are copied by
    // index; a block copy would transpose the factor.
    for (size_t i = 0; i < c; ++i) {
        for (size_t j = 0; j < c; ++j) {
            result.matrix[i * c + j] = s(Eigen::Index(i), Eigen::Index(j));
            if (j <= i)
                result.factor[i * c + j] = l(Eigen::Index(i), Eigen::Index(j));
        }
    }
    result.eigenvalues.assign(values.data(), values.data() + n);
    if (withEigenvectors) {
        const Eigen::MatrixXd &v = eigen.eigenvectors();
        result.eigenvectors.resize(c * c);
        for (size_t i = 0; i < c; ++i) {
            for (size_t k = 0; k < c; ++k)
                result.eigenvectors[i * c + k] = v(Eigen::Index(i), Eigen::Index(k));
        }
    }
    return result;
}

QString spdFault(const Frame &frame, double alpha)
{
    return analyseSpdFrame(frame, alpha, false).fault;
}

QString correlationFault(const Frame &frame, double alpha)
{
    // Being positive definite does not bound the cells: variances of 4 allow an off-diagonal 1.5,
    // which is refused here because atanh needs |r| < 1. The test reads S after shrinkage, so an
    // off-diagonal 1.2 at α = 0.2 becomes 0.96 and passes.
    const SpdFrame spd = analyseSpdFrame(frame, alpha, false);
    if (!spd.fault.isEmpty())
        return spd.fault;
    const size_t c = size_t(spd.concepts);
    for (size_t i = 0; i < c; ++i) {
        for (size_t j = 0; j < c; ++j) {
            const double r = spd.matrix[i * c + j];
            if (i != j && !(std::fabs(r) < 1.0))
                return QStringLiteral("not a correlation frame: cell (%1, %2) is %3 where a "
                                      "correlation lies strictly between -1 and 1")
                    .arg(i + 1)
                    .arg(j + 1)
                    .arg(numberText(r));
        }
    }
    return QString();
}
