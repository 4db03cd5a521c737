/*
 * Averages a series of frames into one, with the kind of average that suits the measure, and words
 * the result for display. meanFrame checks that the frames match, then branches: element-wise
 * measures go to elementWiseMean, SPD ones to spdMean, which turns the participating frames into
 * shrunk matrices, averages those and undoes the shrinkage on the way to float. One MeanFrame is
 * passed down by reference and filled in stages with the indices used and left out, the kind, the
 * Karcher progress and the cells. meanDescription later builds its text from these records.
 */
#include "distance/mean_frame.h"

#include "distance/batch_distances.h"
#include "distance/spd_frames.h"
#include "distance/spd_measures.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include <cmath>

namespace {

using Matrix = Eigen::MatrixXd;

// Rounding leaves products that should be symmetric slightly uneven. Averaging each cell with its
// mirror evens them out, which matters because the self-adjoint solver reads only the lower
// triangle: 2.0 and 2.2 both become 2.1.
Matrix symmetrised(const Matrix &m)
{
    return (m + m.transpose()) / 2.0;
}

// V diag(f(λ)) Vᵀ for a symmetric `m`, from its eigenvalues λ and
// eigenvectors V.
template <typename Function>
Matrix applied(const Matrix &m, Function f)
{
    const Eigen::SelfAdjointEigenSolver<Matrix> eigen(symmetrised(m), Eigen::ComputeEigenvectors);
    Eigen::VectorXd values = eigen.eigenvalues();
    for (Eigen::Index k = 0; k < values.size(); ++k)
        values(k) = f(values(k));
    const Matrix &v = eigen.eigenvectors();
    return symmetrised(v * values.asDiagonal() * v.transpose());
}

// Needs positive eigenvalues: a zero gives -inf and a negative one NaN, which then spreads through
// the product.
Matrix logarithm(const Matrix &m)
{
    return applied(m, [](double x) { return std::log(x); });
}

Matrix exponential(const Matrix &m)
{
    return applied(m, [](double x) { return std::exp(x); });
}

Matrix rowMajor(const std::vector<double> &cells, int n)
{
    // Matrix is column-major in Eigen, so the cells are placed by index; with n = 3, cell (1, 2)
    // comes from position 5.
    Matrix m(n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            m(i, j) = cells[size_t(i) * size_t(n) + size_t(j)];
    }
    return m;
}

// The Karcher mean of `s` from `start`.
Matrix karcherMean(const std::vector<Matrix> &s, Matrix x, MeanFrame &mean)
{
    const double count = double(s.size());
    mean.converged = false;
    for (int step = 1; step <= karcherIterationLimit; ++step) {
        const Matrix root = applied(x, [](double v) { return std::sqrt(v); });
        const Matrix inverseRoot = applied(x, [](double v) { return 1.0 / std::sqrt(v); });
        Matrix t = Matrix::Zero(x.rows(), x.cols());
        // Each matrix is seen from x: inverseRoot * si * inverseRoot is the identity when si
        // equals x, and its logarithm is then zero. The average t is the mean offset from x and
        // vanishes at the mean sought.
        for (const Matrix &si : s)
            t += logarithm(inverseRoot * si * inverseRoot);
        t /= count;
        // root still belongs to the old x here. The step is applied before its size is tested, so
        // the returned x includes the last one. For 1 x 1 matrices 1 and 4 the start is already 2,
        // t is about 0 and the loop ends after step 1.
        x = symmetrised(root * exponential(t) * root);
        mean.iterations = step;
        mean.lastStep = t.norm();
        if (mean.lastStep < karcherTolerance) {
            mean.converged = true;
            break;
        }
    }
    return x;
}

// The S of each frame that takes part in `measure`, the others left out.
std::vector<Matrix> measuredMatrices(const std::vector<Frame *> &frames, DistanceFunction measure,
                                     double alpha, MeanFrame &mean)
{
    std::vector<Matrix> s;
    const double before = spdShrinkage();
    // spdMeasureFault takes no shrinkage and reads the shared setting, so alpha is set for the
    // loop; otherwise a frame could be judged at one shrinkage and analysed at another. The
    // earlier value goes back after the loop.
    setSpdShrinkage(alpha);
    for (size_t i = 0; i < frames.size(); ++i) {
        const QString fault = spdMeasureFault(measure, *frames[i]);
        if (!fault.isEmpty()) {
            mean.leftOut.push_back(int(i));
            mean.leftOutReasons.push_back(fault);
            continue;
        }
        const SpdFrame spd = analyseSpdFrame(*frames[i], alpha, false);
        s.push_back(rowMajor(spd.matrix, spd.concepts));
        mean.used.push_back(int(i));
    }
    setSpdShrinkage(before);
    return s;
}

Matrix logEuclideanMean(const std::vector<Matrix> &s)
{
    Matrix sum = Matrix::Zero(s.front().rows(), s.front().cols());
    for (const Matrix &si : s)
        sum += logarithm(si);
    return exponential(sum / double(s.size()));
}

Matrix logCholeskyMean(const std::vector<Matrix> &s)
{
    const Eigen::Index n = s.front().rows();
    Matrix l = Matrix::Zero(n, n);
    for (const Matrix &si : s) {
        const Matrix factor = si.llt().matrixL();
        for (Eigen::Index i = 0; i < n; ++i) {
            for (Eigen::Index j = 0; j < i; ++j)
                l(i, j) += factor(i, j);
            // Summing logarithms here and taking exp below keeps the diagonal positive: 1 and 4
            // give 2, not 2.5. Cells above the diagonal stay zero, so l remains a lower factor.
            l(i, i) += std::log(factor(i, i));
        }
    }
    l /= double(s.size());
    for (Eigen::Index i = 0; i < n; ++i)
        l(i, i) = std::exp(l(i, i));
    return symmetrised(l * l.transpose());
}

Matrix arithmeticMean(const std::vector<Matrix> &s)
{
    Matrix sum = Matrix::Zero(s.front().rows(), s.front().cols());
    for (const Matrix &si : s)
        sum += si;
    return sum / double(s.size());
}

// The frame whose S at shrinkage α is `m`.
void writeUnshrunk(const Matrix &m, double alpha, Frame &out)
{
    const Eigen::Index n = m.rows();
    // Shrinking keeps the trace, so the mean diagonal of m is also that of the frame sought. With
    // alpha 0.5 and diagonal 3, 1 the mean is 2 and the cells become 4 and 0, which shrink to 3
    // and 1 again. An alpha of 1 would divide by zero.
    const double mean = m.trace() / double(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < n; ++j) {
            const double value =
                i == j ? (m(i, j) - alpha * mean) / (1.0 - alpha) : m(i, j) / (1.0 - alpha);
            out.data()[size_t(i) * size_t(n) + size_t(j)] = float(value);
        }
    }
}

void spdMean(const std::vector<Frame *> &frames, DistanceFunction measure, double alpha,
             MeanFrame &mean)
{
    const std::vector<Matrix> s = measuredMatrices(frames, measure, alpha, mean);
    // By now the left-out indices and reasons are recorded; the kind keeps its arithmetic default.
    if (s.empty())
        return;
    Matrix m;
    if (measure == logEuclideanDistance) {
        mean.kind = MeanKind::LogEuclidean;
        m = logEuclideanMean(s);
    } else if (measure == logCholeskyDistance) {
        mean.kind = MeanKind::LogCholesky;
        m = logCholeskyMean(s);
    } else if (measure == affineInvariantDistance) {
        mean.kind = MeanKind::Karcher;
        m = karcherMean(s, logEuclideanMean(s), mean);
    } else {
        mean.kind = MeanKind::Arithmetic;
        m = arithmeticMean(s);
    }
    // The first used frame supplies the concepts; its cells are all overwritten next, and
    // meanFrame replaces its name.
    mean.frame = *frames[size_t(mean.used.front())];
    writeUnshrunk(m, alpha, mean.frame);
}

void elementWiseMean(const std::vector<Frame *> &frames, MeanFrame &mean)
{
    for (size_t i = 0; i < frames.size(); ++i) {
        if (holdsNonFiniteValues(*frames[i])) {
            mean.leftOut.push_back(int(i));
            mean.leftOutReasons.push_back(QStringLiteral("it holds values that are not numbers "
                                                         "(nan or inf)"));
        } else {
            mean.used.push_back(int(i));
        }
    }
    if (mean.used.empty())
        return;
    const Frame &first = *frames[size_t(mean.used.front())];
    const size_t cells = size_t(first.conceptCount()) * size_t(first.conceptCount());
    // The sums are double because float drops small addends: 16777216 + 1 stays 16777216 there.
    std::vector<double> sum(cells, 0.0);
    for (const int i : mean.used) {
        const float *data = frames[size_t(i)]->data();
        for (size_t k = 0; k < cells; ++k)
            sum[k] = sum[k] + double(data[k]);
    }
    mean.frame = first;
    for (size_t k = 0; k < cells; ++k)
        mean.frame.data()[k] = float(sum[k] / double(mean.used.size()));
}

} // namespace

MeanFrame meanFrame(const std::vector<Frame *> &frames, DistanceFunction measure, double shrinkage)
{
    fixSpdBlocking();
    // Checked before any averaging, since elementWiseMean takes its cell count from one frame and
    // reads that many from each. An empty list never enters the loop, so front() is not called on
    // it.
    for (const Frame *frame : frames)
        frame->checkCompatible(*frames.front());
    MeanFrame mean;
    if (isSpdMeasure(measure))
        spdMean(frames, measure, shrinkage, mean);
    else
        elementWiseMean(frames, mean);
    mean.frame.setName(meanFrameName(int(mean.used.size())));
    return mean;
}

QString meanFrameName(int count)
{
    return count == 1 ? QStringLiteral("mean of 1 frame")
                      : QStringLiteral("mean of %1 frames").arg(count);
}

QString meanKindWord(MeanKind kind)
{
    switch (kind) {
    case MeanKind::LogEuclidean:
        return QStringLiteral("log-euclidean");
    case MeanKind::LogCholesky:
        return QStringLiteral("log-cholesky");
    case MeanKind::Karcher:
        return QStringLiteral("karcher");
    // Leaves the switch for the shared return below; without a default label, compilers can warn
    // when a new kind is not handled.
    case MeanKind::Arithmetic:
        break;
    }
    return QStringLiteral("arithmetic");
}

QString meanDescription(const MeanFrame &mean, const QString &measureName)
{
    if (!mean.valid())
        return QStringLiteral("No frame takes part in the %1, so there is no mean frame.")
            .arg(measureName);
    const DistanceFunction f = findDistanceFunction(measureName);
    QString text = QStringLiteral("The %1: ").arg(meanFrameName(int(mean.used.size())));
    switch (mean.kind) {
    case MeanKind::LogEuclidean:
        text += QStringLiteral("exp of the mean matrix logarithm (log-Euclidean mean).");
        break;
    case MeanKind::LogCholesky:
        text += QStringLiteral("the log-Cholesky mean.");
        break;
    case MeanKind::Karcher:
        text += mean.converged
                    ? QStringLiteral("the Karcher mean, converged after %1 iterations.")
                          .arg(mean.iterations)
                    : QStringLiteral("the Karcher mean, not converged after %1 iterations (last "
                                     "step %2).")
                          .arg(mean.iterations)
                          .arg(mean.lastStep, 0, 'g', 3);
        break;
    case MeanKind::Arithmetic:
        // This kind serves both element-wise measures and SPD ones that have no branch in spdMean,
        // so the measure itself must be looked up to tell them apart.
        text += isSpdMeasure(f)
                    ? QStringLiteral("the arithmetic mean, cell by cell; the %1 has no mean of "
                                     "its own here.")
                          .arg(measureName)
                    : QStringLiteral("the arithmetic mean, cell by cell.");
        break;
    }
    if (!mean.leftOut.empty())
        text += mean.leftOut.size() == 1
                    ? QStringLiteral(" 1 frame is left out.")
                    : QStringLiteral(" %1 frames are left out.").arg(mean.leftOut.size());
    return text;
}
