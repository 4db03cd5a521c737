/*
 * Checks meanFrame(), which averages frames in the way that suits a measure: cell by cell, through
 * logarithms, through Cholesky coordinates, or by iterating to the Karcher mean. The tests take
 * the mean of seeded frames and check the equation it must satisfy, often by reading the result
 * back through the functions the measures use. meanFrame() gets its shrinkage as an argument,
 * while the distance and prepare functions read a process-wide value, so a test sets the same
 * alpha through a ShrinkageScope before calling those. Measures found by name need the
 * registration in initTestCase().
 */
#include "app/general_exception.h"
#include "distance/distance_functions.h"
#include "distance/frame_sets.h"
#include "distance/mean_frame.h"
#include "distance/spd_frames.h"
#include "distance/spd_measures.h"
#include "frame/frame.h"

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

// The mean frame under each measure, checked against the property that
// defines it rather than against stored numbers.

namespace {

using namespace distance_test;

// A covariance frame with its variances kept (a nonzero diagonal) and a
// correlation frame, both SPD.
FrameSet spdFrames(int count, int concepts, unsigned seed)
{
    std::mt19937 random(seed);
    FrameSet set;
    // For 5 concepts the third argument runs 12, 13, 14 and so on, well above the concept count;
    // the rank-deficient frame further down is made with 2 for 5 concepts. The last argument
    // alternates, so one list mixes both kinds of frame.
    for (int i = 0; i < count; ++i)
        set.push_back(covarianceFrame(random, concepts, 2 * concepts + 2 + i,
                                      QStringLiteral("f%1").arg(i), i % 2 == 1));
    return set;
}

bool nearlyEqual(double a, double b, double tolerance)
{
    // The tolerance is absolute for values up to 1 and relative above: 1e-5 allows 0.00001 near
    // 0.5 but 0.002 near 200. A NaN on either side makes the comparison false, so it does not
    // pass.
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// The prepared values of every frame, averaged.
std::vector<double> meanPrepared(void (*prepare)(const Frame &, std::vector<double> &),
                                 const std::vector<Frame *> &frames)
{
    // Takes its length from the first frame's values, so the frames must all prepare to the same
    // length. With no frames it stays empty, and the division below has nothing to work on.
    std::vector<double> sum;
    for (const Frame *frame : frames) {
        std::vector<double> values;
        prepare(*frame, values);
        if (sum.empty())
            sum.assign(values.size(), 0.0);
        for (size_t k = 0; k < values.size(); ++k)
            sum[k] += values[k];
    }
    for (double &v : sum)
        v /= double(frames.size());
    return sum;
}

Eigen::MatrixXd measured(const Frame &frame, double alpha)
{
    // The matrix as the analysis reads it from the frame at this alpha, not the raw cells. Since
    // alpha is an argument, callers need no ShrinkageScope for it.
    const SpdFrame spd = analyseSpdFrame(frame, alpha, false);
    Eigen::MatrixXd m(spd.concepts, spd.concepts);
    for (int i = 0; i < spd.concepts; ++i) {
        // The analysis stores its matrix flat, row after row: with 5 concepts, cell (2, 3) is
        // entry 13.
        for (int j = 0; j < spd.concepts; ++j)
            m(i, j) = spd.matrix[size_t(i) * size_t(spd.concepts) + size_t(j)];
    }
    return m;
}

template <typename Function>
Eigen::MatrixXd applied(const Eigen::MatrixXd &m, Function f)
{
    // Applies f to a symmetric matrix through its eigenvalues: V f(D) V^T. The solver reads only
    // one triangle, so m has to be symmetric, and f must be defined at the eigenvalues; the
    // logarithm and the inverse root need them positive.
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(m);
    Eigen::VectorXd values = eigen.eigenvalues();
    for (Eigen::Index k = 0; k < values.size(); ++k)
        values(k) = f(values(k));
    return eigen.eigenvectors() * values.asDiagonal() * eigen.eigenvectors().transpose();
}

// Sets the shrinkage the measures read for the length of a block, including an early return from a
// failed check. It ends at 0, not at the value found, so scopes are not meant to be nested.
class ShrinkageScope
{
public:
    explicit ShrinkageScope(double alpha) { setSpdShrinkage(alpha); }
    ~ShrinkageScope() { setSpdShrinkage(0.0); }
};

} // namespace

class TestMeanFrame : public QObject
{
    Q_OBJECT

private slots:
    // The tests turn measure names into functions with findDistanceFunction(), which needs the
    // measures registered first.
    void initTestCase() { registerDistanceFunctions(); }

    void arithmeticMeanIsTheDoubleSumOverN_data();
    void arithmeticMeanIsTheDoubleSumOverN();
    void elementWiseMeanLeavesOutFramesThatAreNotNumbers();
    void meanOfIdenticalFramesIsThatFrame_data();
    void meanOfIdenticalFramesIsThatFrame();
    void logEuclideanMeanHasTheMeanLogarithm_data();
    void logEuclideanMeanHasTheMeanLogarithm();
    void logCholeskyMeanHasTheMeanCoordinates_data();
    void logCholeskyMeanHasTheMeanCoordinates();
    void karcherMeanOfTwoFramesIsTheGeodesicMidpoint();
    void karcherMeanSatisfiesItsCondition_data();
    void karcherMeanSatisfiesItsCondition();
    void spdMeasuresWithoutAMeanUseTheArithmeticMean_data();
    void spdMeasuresWithoutAMeanUseTheArithmeticMean();
    void framesTakingNoPartAreLeftOut_data();
    void framesTakingNoPartAreLeftOut();
    void noFrameTakingPartGivesNoMean();
    void incompatibleFramesRaise();
    void descriptionSaysWhichMean();
};

void TestMeanFrame::arithmeticMeanIsTheDoubleSumOverN_data()
{
    QTest::addColumn<QString>("measure");
    for (const char *name : { "Simple Distance", "Population Stdev", "Sample Stdev",
                              "Euclidean Distance", "Largest Difference", "Correlation Distance" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestMeanFrame::arithmeticMeanIsTheDoubleSumOverN()
{
    QFETCH(QString, measure);
    std::mt19937 random(7);
    // Cells far apart in size, so a float sum would lose what a double keeps.
    const FrameSet set = randomSet(random, 5, 4, 0);
    // In float, 1e8 + 1 is 1e8 again, because neighbouring floats there are 8 apart. The 1 would
    // vanish before -1e8 cancels the large value; a double sum keeps it.
    set[1]->data()[3] = 1e8f;
    set[2]->data()[3] = 1.0f;
    set[3]->data()[3] = -1e8f;
    // The shrinkage of 0.3 does not appear in the expected values: it must have no effect under an
    // element-wise measure.
    const MeanFrame mean = meanFrame(pointers(set), findDistanceFunction(measure), 0.3);
    QCOMPARE(mean.kind, MeanKind::Arithmetic);
    QCOMPARE(mean.used.size(), set.size());
    QCOMPARE(mean.frame.name(), QStringLiteral("mean of 5 frames"));
    QVERIFY(mean.frame.isCompatible(*set[0]));
    // 16 cells for 4 concepts. The expected value adds in double and rounds to float once, after
    // the division.
    for (int k = 0; k < 16; ++k) {
        double sum = 0.0;
        for (const auto &frame : set)
            sum += double(frame->data()[k]);
        QCOMPARE(mean.frame.data()[k], float(sum / double(set.size())));
    }
}

void TestMeanFrame::elementWiseMeanLeavesOutFramesThatAreNotNumbers()
{
    FrameSet set;
    for (float value : { 1.0f, 2.0f, 6.0f })
        set.push_back(makeFrame(2, QStringLiteral("v"), [value](int) { return value; }));
    // A single infinite cell takes the whole frame out. The other cells of frame 1 are ordinary
    // numbers and must not be used either.
    set[1]->data()[2] = std::numeric_limits<float>::infinity();
    const MeanFrame mean = meanFrame(pointers(set), simpleDistance, 0.0);
    QCOMPARE(mean.used, (std::vector<int> { 0, 2 }));
    QCOMPARE(mean.leftOut, (std::vector<int> { 1 }));
    QCOMPARE(mean.frame.name(), QStringLiteral("mean of 2 frames"));
    // (1 + 6) / 2 = 3.5 in every cell. Had frame 1 still counted in its finite cells, they would
    // be (1 + 2 + 6) / 3 = 3.
    for (int k = 0; k < 4; ++k)
        QCOMPARE(mean.frame.data()[k], 3.5f);
}

void TestMeanFrame::meanOfIdenticalFramesIsThatFrame_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<double>("alpha");
    for (const BuiltinMeasure &m : builtinMeasures()) {
        for (double alpha : { 0.0, 0.25 })
            QTest::addRow("%s at %g", m.name, alpha) << QString::fromLatin1(m.name) << alpha;
    }
}

void TestMeanFrame::meanOfIdenticalFramesIsThatFrame()
{
    QFETCH(QString, measure);
    QFETCH(double, alpha);
    const FrameSet one = spdFrames(1, 5, 3);
    // Three separate Frame objects with equal cells, so the list does not repeat one pointer.
    FrameSet set { one[0], std::make_shared<Frame>(*one[0]), std::make_shared<Frame>(*one[0]) };
    const DistanceFunction f = findDistanceFunction(measure);
    const MeanFrame mean = meanFrame(pointers(set), f, alpha);
    QCOMPARE(int(mean.used.size()), 3);
    QVERIFY(mean.converged);
    // Compared with the cells before shrinkage, at alpha 0.25 as well. The mean must therefore
    // come back as a frame that still has the shrinkage to be applied, or the measures would
    // shrink it twice.
    for (int k = 0; k < 25; ++k)
        QVERIFY2(nearlyEqual(mean.frame.data()[k], one[0]->data()[k], 1e-5),
                 qPrintable(QStringLiteral("cell %1: %2 against %3")
                                .arg(k)
                                .arg(double(mean.frame.data()[k]))
                                .arg(double(one[0]->data()[k]))));
    // f reads the process-wide shrinkage, which has to match the alpha given to meanFrame(). The
    // distance is not exactly 0, as the mean is rounded to float cells.
    const ShrinkageScope scope(alpha);
    QVERIFY(f(mean.frame, *one[0]) <= 1e-4f);
}

void TestMeanFrame::logEuclideanMeanHasTheMeanLogarithm_data()
{
    QTest::addColumn<double>("alpha");
    QTest::newRow("no shrinkage") << 0.0;
    QTest::newRow("shrinkage 0.4") << 0.4;
}

void TestMeanFrame::logEuclideanMeanHasTheMeanLogarithm()
{
    QFETCH(double, alpha);
    const FrameSet set = spdFrames(6, 5, 11);
    const MeanFrame mean = meanFrame(pointers(set), logEuclideanDistance, alpha);
    QCOMPARE(mean.kind, MeanKind::LogEuclidean);
    // prepareLogEuclidean() takes no alpha and reads the process-wide one, so the scope must be
    // open before the frames and the mean are prepared.
    const ShrinkageScope scope(alpha);
    const std::vector<double> expected = meanPrepared(prepareLogEuclidean, pointers(set));
    std::vector<double> actual;
    // The mean goes through the same preparation as the frames: its logarithm must be the average
    // of theirs. The tolerance leaves room for rounding to the frame's float cells.
    prepareLogEuclidean(mean.frame, actual);
    QCOMPARE(actual.size(), expected.size());
    for (size_t k = 1; k < actual.size(); ++k)
        QVERIFY2(nearlyEqual(actual[k], expected[k], 1e-5),
                 qPrintable(QStringLiteral("log cell %1: %2 against %3")
                                .arg(k)
                                .arg(actual[k])
                                .arg(expected[k])));
}

void TestMeanFrame::logCholeskyMeanHasTheMeanCoordinates_data()
{
    // The same two shrinkage rows serve here, under the column name alpha that the test fetches.
    logEuclideanMeanHasTheMeanLogarithm_data();
}

void TestMeanFrame::logCholeskyMeanHasTheMeanCoordinates()
{
    QFETCH(double, alpha);
    const FrameSet set = spdFrames(6, 5, 13);
    const MeanFrame mean = meanFrame(pointers(set), logCholeskyDistance, alpha);
    QCOMPARE(mean.kind, MeanKind::LogCholesky);
    // Opened after meanFrame(), which was given alpha directly; from here on it is for
    // prepareLogCholesky().
    const ShrinkageScope scope(alpha);
    // Strictly lower cells of L and log diag L: the mean's are the means.
    const std::vector<double> expected = meanPrepared(prepareLogCholesky, pointers(set));
    std::vector<double> actual;
    prepareLogCholesky(mean.frame, actual);
    QCOMPARE(actual.size(), expected.size());
    for (size_t k = 1; k < actual.size(); ++k)
        QVERIFY2(nearlyEqual(actual[k], expected[k], 1e-5),
                 qPrintable(QStringLiteral("coordinate %1: %2 against %3")
                                .arg(k)
                                .arg(actual[k])
                                .arg(expected[k])));
}

void TestMeanFrame::karcherMeanOfTwoFramesIsTheGeodesicMidpoint()
{
    const FrameSet set = spdFrames(2, 6, 17);
    const MeanFrame mean = meanFrame(pointers(set), affineInvariantDistance, 0.0);
    QCOMPARE(mean.kind, MeanKind::Karcher);
    QVERIFY(mean.converged);
    // At least one iteration shows that the start was not simply returned, and the limit bounds
    // the count.
    QVERIFY(mean.iterations >= 1 && mean.iterations <= karcherIterationLimit);
    const float whole = affineInvariantDistance(*set[0], *set[1]);
    const float toFirst = affineInvariantDistance(mean.frame, *set[0]);
    const float toSecond = affineInvariantDistance(mean.frame, *set[1]);
    // Frames nearly the same would pass the checks below whatever point was returned, so they must
    // lie clearly apart.
    QVERIFY(whole > 0.5f);
    QVERIFY2(nearlyEqual(toFirst, toSecond, 1e-4),
             qPrintable(QStringLiteral("%1 against %2").arg(toFirst).arg(toSecond)));
    // Being equally far from both frames does not settle the point. Half the whole distance to
    // each does: for a distance of 2, the mean must lie 1 from either frame.
    QVERIFY2(nearlyEqual(toFirst, whole / 2.0, 1e-4),
             qPrintable(QStringLiteral("%1 against half of %2").arg(toFirst).arg(whole)));
    // The log-Euclidean mean, where the iteration starts, is not the midpoint
    // of these frames: the iteration moved it.
    const MeanFrame start = meanFrame(pointers(set), logEuclideanDistance, 0.0);
    const float startToFirst = affineInvariantDistance(start.frame, *set[0]);
    const float startToSecond = affineInvariantDistance(start.frame, *set[1]);
    QVERIFY(std::fabs(startToFirst - startToSecond) > 1e-4f * whole);
}

void TestMeanFrame::karcherMeanSatisfiesItsCondition_data()
{
    logEuclideanMeanHasTheMeanLogarithm_data();
}

void TestMeanFrame::karcherMeanSatisfiesItsCondition()
{
    QFETCH(double, alpha);
    const FrameSet set = spdFrames(7, 5, 19);
    const MeanFrame mean = meanFrame(pointers(set), affineInvariantDistance, alpha);
    QVERIFY(mean.converged);
    // Convergence is judged by the size of the last step, so a converged result must carry a step
    // under the tolerance.
    QVERIFY(mean.lastStep < karcherTolerance);
    // At the mean X the logarithms of X^-1/2 S_i X^-1/2 sum to 0; X read back
    // from the float cells, so to float's precision.
    const Eigen::MatrixXd x = measured(mean.frame, alpha);
    // X^-1/2, from the inverse square roots of the eigenvalues, which are positive for an SPD
    // matrix.
    const Eigen::MatrixXd inverseRoot = applied(x, [](double v) { return 1.0 / std::sqrt(v); });
    Eigen::MatrixXd sum = Eigen::MatrixXd::Zero(x.rows(), x.cols());
    // Adds up the sizes of the single logarithms, to give the size of their sum a scale to be
    // judged by.
    double spread = 0.0;
    for (const auto &frame : set) {
        // Views the frame from the mean: a frame equal to X would give the identity here, and a
        // logarithm of 0.
        const Eigen::MatrixXd w = inverseRoot * measured(*frame, alpha) * inverseRoot;
        // Rounding leaves the product slightly unsymmetric, so it is averaged with its transpose
        // before the eigenvalues are taken.
        const Eigen::MatrixXd logarithm =
            applied((w + w.transpose()) / 2.0, [](double v) { return std::log(v); });
        sum += logarithm;
        spread += logarithm.norm();
    }
    // The logarithms must cancel, not be small themselves. If they have norm 2 on average, the
    // norm of their mean has to stay under 2e-5.
    const double condition = sum.norm() / double(set.size());
    QVERIFY2(condition < 1e-5 * spread / double(set.size()),
             qPrintable(QStringLiteral("mean logarithm %1").arg(condition)));
}

void TestMeanFrame::spdMeasuresWithoutAMeanUseTheArithmeticMean_data()
{
    QTest::addColumn<QString>("measure");
    QTest::newRow("Log-Det") << QStringLiteral("Log-Det Distance");
    QTest::newRow("Fisher z") << QStringLiteral("Fisher z Distance");
}

void TestMeanFrame::spdMeasuresWithoutAMeanUseTheArithmeticMean()
{
    QFETCH(QString, measure);
    // Correlation frames as the reader leaves them: a diagonal of 0, read as 1.
    FrameSet set = spdFrames(4, 4, 23);
    for (const auto &frame : set) {
        // Copied out before the loops write to the same frame, so the later cells are not worked
        // out from values already replaced.
        const Eigen::MatrixXd s = measured(*frame, 0.0);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j)
                frame->data()[i * 4 + j] =
                    i == j ? 0.0f : float(s(i, j) / std::sqrt(s(i, i) * s(j, j)));
        }
    }
    const MeanFrame mean = meanFrame(pointers(set), findDistanceFunction(measure), 0.0);
    QCOMPARE(mean.kind, MeanKind::Arithmetic);
    QCOMPARE(meanKindWord(mean.kind), QStringLiteral("arithmetic"));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (const auto &frame : set)
                sum += i == j ? 1.0 : double(frame->data()[i * 4 + j]);
            QVERIFY(nearlyEqual(mean.frame.data()[i * 4 + j], sum / 4.0, 1e-6));
        }
    }
    // The text must name the mean that was used and say why, as the measure asked for does not
    // define one.
    QVERIFY(meanDescription(mean, measure).contains(QStringLiteral("arithmetic mean")));
    QVERIFY(meanDescription(mean, measure)
                .contains(QStringLiteral("the %1 has no mean of its own").arg(measure)));
}

void TestMeanFrame::framesTakingNoPartAreLeftOut_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<double>("alpha");
    for (const BuiltinMeasure &m : builtinMeasures()) {
        // Only SPD measures have frames that are finite and still take no part. Each gets a row
        // without shrinkage and one at 0.1.
        if (isSpdMeasure(m.function)) {
            QTest::addRow("%s", m.name) << QString::fromLatin1(m.name) << 0.0;
            QTest::addRow("%s at 0.1", m.name) << QString::fromLatin1(m.name) << 0.1;
        }
    }
}

void TestMeanFrame::framesTakingNoPartAreLeftOut()
{
    QFETCH(QString, measure);
    QFETCH(double, alpha);
    const DistanceFunction f = findDistanceFunction(measure);
    std::mt19937 random(29);
    const FrameSet set = spdSet(random, 4, 5);
    std::vector<int> taking;
    std::vector<Frame *> takingFrames;
    {
        // This scope closes before meanFrame() is called, so alpha can reach the mean through its
        // argument alone.
        const ShrinkageScope scope(alpha);
        for (size_t i = 0; i < set.size(); ++i) {
            if (spdMeasureFault(f, *set[i]).isEmpty()) {
                taking.push_back(int(i));
                takingFrames.push_back(set[i].get());
            }
        }
    }
    // The test needs both kinds of frame: with none left out or none taking part, the comparisons
    // below would show nothing.
    QVERIFY(taking.size() < set.size());
    QVERIFY(!taking.empty());
    const MeanFrame mean = meanFrame(pointers(set), f, alpha);
    QCOMPARE(mean.used, taking);
    // A frame is either used or left out, and for each one left out there is a reason.
    QCOMPARE(mean.used.size() + mean.leftOut.size(), set.size());
    QCOMPARE(mean.leftOutReasons.size(), mean.leftOut.size());
    QCOMPARE(mean.frame.name(), meanFrameName(int(taking.size())));
    // The same mean as over the frames that take part alone.
    const MeanFrame alone = meanFrame(takingFrames, f, alpha);
    for (int k = 0; k < 25; ++k)
        QCOMPARE(mean.frame.data()[k], alone.frame.data()[k]);
    // The mean itself takes part, and the shrinkage the measures read is
    // left as it was.
    QCOMPARE(spdShrinkage(), 0.0);
    const ShrinkageScope scope(alpha);
    QVERIFY(spdMeasureFault(f, mean.frame).isEmpty());
}

void TestMeanFrame::noFrameTakingPartGivesNoMean()
{
    std::mt19937 random(31);
    // Made to be singular, so it is not positive definite, and the shrinkage of 0 below leaves it
    // so.
    const FrameSet set { covarianceFrame(random, 5, 2, "rank-deficient") };
    const MeanFrame mean = meanFrame(pointers(set), logEuclideanDistance, 0.0);
    QVERIFY(!mean.valid());
    // The result still holds a frame, but one without concepts, so callers ask valid() before
    // using it.
    QCOMPARE(mean.frame.conceptCount(), 0);
    QCOMPARE(mean.leftOut, (std::vector<int> { 0 }));
    QVERIFY(meanDescription(mean, QStringLiteral("Log-Euclidean Distance"))
                .startsWith(QStringLiteral("No frame takes part")));
    // An empty list gives the same kind of result and does not raise.
    const MeanFrame none = meanFrame({}, simpleDistance, 0.0);
    QVERIFY(!none.valid());
}

void TestMeanFrame::incompatibleFramesRaise()
{
    const FrameSet set { makeFrame(2, "a", [](int) { return 1.0f; }),
                         makeFrame(3, "b", [](int) { return 1.0f; }) };
    // Both frames hold finite values. A difference in size is an error for the whole list, not a
    // reason to leave one frame out.
    QVERIFY_THROWS_EXCEPTION(GeneralException, meanFrame(pointers(set), simpleDistance, 0.0));
}

void TestMeanFrame::descriptionSaysWhichMean()
{
    const FrameSet set = spdFrames(3, 4, 37);
    const MeanFrame karcher = meanFrame(pointers(set), affineInvariantDistance, 0.0);
    QCOMPARE(meanDescription(karcher, QStringLiteral("Affine-Invariant Distance")),
             QStringLiteral("The mean of 3 frames: the Karcher mean, converged after %1 "
                            "iterations.")
                 .arg(karcher.iterations));
    // The description is built from the fields of the result, so a changed copy can show the
    // unconverged text without frames that really fail to converge. The 50 in the text is
    // karcherIterationLimit, so the two must change together.
    MeanFrame stopped = karcher;
    stopped.converged = false;
    stopped.iterations = karcherIterationLimit;
    QVERIFY(meanDescription(stopped, QStringLiteral("Affine-Invariant Distance"))
                .contains(QStringLiteral("not converged after 50 iterations")));
    QCOMPARE(meanKindWord(karcher.kind), QStringLiteral("karcher"));
    QCOMPARE(meanKindWord(MeanKind::LogEuclidean), QStringLiteral("log-euclidean"));
    QCOMPARE(meanKindWord(MeanKind::LogCholesky), QStringLiteral("log-cholesky"));
    // One frame takes the singular; the name for several, such as mean of 5 frames, is checked
    // above.
    QCOMPARE(meanFrameName(1), QStringLiteral("mean of 1 frame"));
}

// The main function made here creates no application object, which these tests do not need. The
// moc file is included below because the Q_OBJECT class is declared in a source file, not a
// header.
QTEST_APPLESS_MAIN(TestMeanFrame)
#include "tst_mean_frame.moc"
