#include "distance/frame_sets.h"
#include "distance/spd_frames.h"
#include "distance/spd_measures.h"
#include "frame/frame.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

// The SPD measures one pair at a time: which frames take part and why not,
// the shrinkage, and identities their formulas promise.

namespace {

using namespace distance_test;

Frame frameOf(int n, const std::vector<float> &cells, const QString &name = QStringLiteral("f"))
{
    Frame frame;
    frame.init(n);
    frame.setName(name);
    std::copy(cells.begin(), cells.end(), frame.data());
    return frame;
}

Frame diagonalFrame(const std::vector<float> &diagonal)
{
    const int n = int(diagonal.size());
    std::vector<float> cells(size_t(n) * size_t(n), 0.0f);
    for (int i = 0; i < n; ++i)
        cells[size_t(i) * size_t(n) + size_t(i)] = diagonal[size_t(i)];
    return frameOf(n, cells);
}

struct NamedMeasure
{
    const char *name;
    DistanceFunction f;
};

const std::vector<NamedMeasure> &spdMeasures()
{
    static const std::vector<NamedMeasure> measures {
        { "Log-Euclidean", logEuclideanDistance },
        { "Log-Cholesky", logCholeskyDistance },
        { "Affine-Invariant", affineInvariantDistance },
        { "Log-Det", logDetDistance },
        { "Fisher z", fisherZDistance },
    };
    return measures;
}

bool close(double actual, double expected, double relative)
{
    return std::fabs(actual - expected) <= relative * std::max(1e-30, std::fabs(expected));
}

} // namespace

class TestSpdMeasures : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void faults_data();
    void faults();
    void framesTakingNoPartGiveNan();
    void rankDeficientCovarianceTakesPartOnceShrunk();
    void shrinkageRefusesValuesOutsideItsRange_data();
    void shrinkageRefusesValuesOutsideItsRange();
    void frameAgainstItselfIsZero();
    void symmetricPartIsMeasured();
    void zeroDiagonalIsReadAsOnes();
    void fileDiagonalIsMeasured();
    void diagonalFramesHaveClosedForms_data();
    void diagonalFramesHaveClosedForms();
    void shrinkageMovesTowardsTheMeanDiagonal();
    void affineInvariantIgnoresCongruence();
    void affineInvariantOfAScaledCopy();
    void fisherZOfTwoCorrelations();
    void logDetOfCloseFramesIsNeverNan();
};

void TestSpdMeasures::cleanup()
{
    setSpdShrinkage(0.0);
}

void TestSpdMeasures::faults_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<std::vector<float>>("cells");
    QTest::addColumn<double>("shrinkage");
    QTest::addColumn<QString>("fault");       // spdFault; a pattern when it ends in "*"
    QTest::addColumn<QString>("correlation"); // correlationFault, "=" for the same
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("SPD") << 2 << std::vector<float> { 2, 0.5f, 0.5f, 1 } << 0.0 << QString() << "=";
    QTest::newRow("not symmetric, the pair furthest apart named")
        << 3 << std::vector<float> { 2, 0.31f, 0.1f, 0.3f, 2, 0, 0.1f, 0, 2 } << 0.0
        << "not symmetric: cell (1, 2) is 0.31 and cell (2, 1) is 0.3"
        << "=";
    QTest::newRow("asymmetric within 1e-6 of the largest cell")
        << 2 << std::vector<float> { 10, 0.5f, 0.500009f, 1 } << 0.0 << QString() << "=";
    QTest::newRow("asymmetric just past 1e-6 of the largest cell")
        << 2 << std::vector<float> { 10, 0.5f, 0.500011f, 1 } << 0.0
        << "not symmetric: cell (1, 2) is 0.5 and cell (2, 1) is 0.500011"
        << "=";
    QTest::newRow("indefinite") << 2 << std::vector<float> { 1, 2, 2, 1 } << 0.0
                                << "not positive definite: its smallest eigenvalue is -1"
                                << "=";
    QTest::newRow("an eigenvalue of 0") << 2 << std::vector<float> { 1, 0, 0, 0 } << 0.0
                                        << "not positive definite: its smallest eigenvalue is 0"
                                        << "=";
    QTest::newRow("singular") << 2 << std::vector<float> { 1, 1, 1, 1 } << 0.0
                              << "not positive definite: its smallest eigenvalue is *"
                              << "=";
    QTest::newRow("singular, shrunk")
        << 2 << std::vector<float> { 1, 1, 1, 1 } << 0.1 << QString() << "=";
    // As read from a file: 0 on the whole diagonal, taken for 1s.
    QTest::newRow("as read, 0 on the diagonal")
        << 2 << std::vector<float> { 0, 0.5f, 0.5f, 0 } << 0.0 << QString() << "=";
    QTest::newRow("as read, correlations of 1")
        << 2 << std::vector<float> { 0, 1, 1, 0 } << 0.0
        << "not positive definite: its smallest eigenvalue is *"
        << "=";
    QTest::newRow("a NaN") << 2 << std::vector<float> { 1, nan, nan, 1 } << 0.0
                           << "not finite: cell (1, 2) is nan"
                           << "=";
    QTest::newRow("no concepts") << 0 << std::vector<float>() << 0.0 << "it has no concepts"
                                 << "=";
    QTest::newRow("SPD, but not a correlation frame")
        << 2 << std::vector<float> { 4, 1.5f, 1.5f, 4 } << 0.0 << QString()
        << "not a correlation frame: cell (1, 2) is 1.5 where a correlation lies strictly "
           "between -1 and 1";
    QTest::newRow("shrunk into a correlation frame")
        << 2 << std::vector<float> { 4, 1.5f, 1.5f, 4 } << 0.5 << QString() << "=";
    QTest::newRow("correlations of 1 are not SPD")
        << 2 << std::vector<float> { 1, 1, 1, 1 } << 0.0
        << "not positive definite: its smallest eigenvalue is *"
        << "=";
}

void TestSpdMeasures::faults()
{
    QFETCH(int, n);
    QFETCH(std::vector<float>, cells);
    QFETCH(double, shrinkage);
    QFETCH(QString, fault);
    QFETCH(QString, correlation);
    const Frame frame = frameOf(n, cells);
    auto matches = [](const QString &actual, const QString &expected) {
        return expected.endsWith(QLatin1Char('*')) ? actual.startsWith(expected.chopped(1))
                                                   : actual == expected;
    };
    const QString spd = spdFault(frame, shrinkage);
    QVERIFY2(matches(spd, fault), qPrintable(spd));
    const QString asCorrelation = correlationFault(frame, shrinkage);
    QVERIFY2(matches(asCorrelation, correlation == QLatin1String("=") ? fault : correlation),
             qPrintable(asCorrelation));
    // The measures say the same through spdMeasureFault, at the shrinkage set.
    QVERIFY(setSpdShrinkage(shrinkage));
    QCOMPARE(spdMeasureFault(logCholeskyDistance, frame), spd);
    QCOMPARE(spdMeasureFault(fisherZDistance, frame), asCorrelation);
    for (const NamedMeasure &measure : spdMeasures()) {
        const QString expected = measure.f == fisherZDistance ? asCorrelation : spd;
        QCOMPARE(std::isnan(measure.f(frame, frame)), !expected.isEmpty());
    }
}

void TestSpdMeasures::framesTakingNoPartGiveNan()
{
    std::mt19937 random(41);
    const auto good = covarianceFrame(random, 4, 12, "good", true);
    const FrameSet set = spdSet(random, 2, 4);
    for (const auto &frame : set) {
        for (const NamedMeasure &measure : spdMeasures()) {
            const bool out = !spdMeasureFault(measure.f, *frame).isEmpty();
            QCOMPARE(std::isnan(measure.f(*good, *frame)), out);
            QCOMPARE(std::isnan(measure.f(*frame, *good)), out);
            if (out)
                QCOMPARE(bitsOf(measure.f(*frame, *good)),
                         bitsOf(std::numeric_limits<float>::quiet_NaN()));
        }
    }
}

void TestSpdMeasures::rankDeficientCovarianceTakesPartOnceShrunk()
{
    // Eight concepts from three samples: rank 3. Its five zero eigenvalues
    // come out of the float cells on either side of 0, and each is taken
    // for 0.
    std::mt19937 random(43);
    const auto other = covarianceFrame(random, 8, 30, "other");
    for (int round = 0; round < 20; ++round) {
        const auto deficient = covarianceFrame(random, 8, 3, "deficient");
        QVERIFY(spdFault(*other, 0.0).isEmpty());
        const QString fault = spdFault(*deficient, 0.0);
        QVERIFY2(fault.startsWith(QLatin1String("not positive definite: its smallest eigenvalue")),
                 qPrintable(fault));
        QVERIFY2(spdFault(*deficient, 0.1).isEmpty(), qPrintable(spdFault(*deficient, 0.1)));
        for (const NamedMeasure &measure : spdMeasures()) {
            if (measure.f == fisherZDistance)
                continue; // a covariance frame, not a correlation one
            QVERIFY(setSpdShrinkage(0.0));
            QVERIFY2(std::isnan(measure.f(*deficient, *other)), measure.name);
            QVERIFY(setSpdShrinkage(0.1));
            const float d = measure.f(*deficient, *other);
            QVERIFY2(std::isfinite(d) && d > 0.0f, measure.name);
        }
    }
}

void TestSpdMeasures::shrinkageRefusesValuesOutsideItsRange_data()
{
    QTest::addColumn<double>("alpha");
    QTest::addColumn<bool>("taken");
    QTest::newRow("0") << 0.0 << true;
    QTest::newRow("0.5") << 0.5 << true;
    QTest::newRow("just below 1") << std::nextafter(1.0, 0.0) << true;
    QTest::newRow("1") << 1.0 << false;
    QTest::newRow("negative") << -0.1 << false;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << false;
}

void TestSpdMeasures::shrinkageRefusesValuesOutsideItsRange()
{
    QFETCH(double, alpha);
    QFETCH(bool, taken);
    QVERIFY(setSpdShrinkage(0.25));
    QCOMPARE(setSpdShrinkage(alpha), taken);
    QCOMPARE(spdShrinkage(), taken ? alpha : 0.25);
}

void TestSpdMeasures::frameAgainstItselfIsZero()
{
    std::mt19937 random(47);
    for (const auto &frame : spdSet(random, 6, 7, true)) {
        for (const NamedMeasure &measure : spdMeasures()) {
            const float d = measure.f(*frame, *frame);
            if (!spdMeasureFault(measure.f, *frame).isEmpty()) {
                // A covariance frame with cells of 1 or more, for Fisher z.
                QVERIFY(measure.f == fisherZDistance && std::isnan(d));
                continue;
            }
            QVERIFY2(bitsOf(d) == 0u,
                     qPrintable(
                         QStringLiteral("%1: %2").arg(QLatin1String(measure.name)).arg(double(d))));
        }
    }
}

void TestSpdMeasures::symmetricPartIsMeasured()
{
    // A frame and its transpose, asymmetric within the tolerance, have the
    // same symmetric part: distance +0.
    const Frame a = frameOf(3, { 2, 0.5f, 0.25f, 0.5000001f, 3, -0.5f, 0.25f, -0.4999999f, 4 });
    Frame transposed = a;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            transposed.cell(i, j) = a.cell(j, i);
    }
    QVERIFY(spdFault(a, 0.0).isEmpty());
    for (const NamedMeasure &measure : spdMeasures())
        QVERIFY2(bitsOf(measure.f(a, transposed)) == 0u, measure.name);
}

void TestSpdMeasures::zeroDiagonalIsReadAsOnes()
{
    // The reader leaves 0 on every diagonal cell; such a frame is measured as
    // the correlation frame with 1s there, bit for bit. A single 0 on the
    // diagonal among other values is kept.
    std::mt19937 random(67);
    const auto a = covarianceFrame(random, 4, 12, "a", true);
    const auto b = covarianceFrame(random, 4, 12, "b", true);
    const auto read = [](const Frame &f) {
        Frame zeroed = f;
        for (int i = 0; i < f.conceptCount(); ++i)
            zeroed.cell(i, i) = 0.0f;
        return zeroed;
    };
    QVERIFY(spdFault(read(*a), 0.0).isEmpty());
    for (const NamedMeasure &measure : spdMeasures()) {
        const float d = measure.f(*a, *b);
        QVERIFY(std::isfinite(d) && d > 0.0f);
        QCOMPARE(bitsOf(measure.f(read(*a), read(*b))), bitsOf(d));
        // Which frame whitens follows the cells' bits: the same up to rounding.
        QVERIFY(close(measure.f(read(*a), *b), d, 1e-6));
    }
    Frame oneZero = *a;
    oneZero.cell(2, 2) = 0.0f;
    QVERIFY(spdFault(oneZero, 0.0).startsWith(QLatin1String("not positive definite")));
}

void TestSpdMeasures::fileDiagonalIsMeasured()
{
    // The reader sets the diagonal to 0 but keeps the file's: a covariance
    // frame read from a file is measured with its variances, as the same
    // frame in memory is.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::mt19937 random(83);
    const auto read = [&](const Frame &frame) {
        const QString path = dir.filePath(frame.name() + QStringLiteral(".csv"));
        frame.saveLabelled(path);
        Frame loaded;
        loaded.load(path);
        return loaded;
    };
    const auto a = covarianceFrame(random, 5, 14, "a");
    const auto b = covarianceFrame(random, 5, 14, "b");
    const Frame readA = read(*a);
    const Frame readB = read(*b);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(readA.cell(i, i), 0.0f);
        QCOMPARE(bitsOf(readA.fileDiagonal()[size_t(i)]), bitsOf(a->cell(i, i)));
    }
    for (const NamedMeasure &measure : spdMeasures()) {
        const float d = measure.f(*a, *b);
        QVERIFY2(std::isfinite(d) && d > 0.0f, measure.name);
        if (measure.f == affineInvariantDistance) // which one whitens follows the cells' bits
            QVERIFY2(close(measure.f(readA, readB), d, 1e-6), measure.name);
        else
            QVERIFY2(bitsOf(measure.f(readA, readB)) == bitsOf(d), measure.name);
    }

    // Two files whose cells off the diagonal are the same: their diagonals
    // tell them apart, and the distance has the same bits either way round.
    Frame scaled = *a;
    scaled.setName(QStringLiteral("scaled"));
    for (int i = 0; i < 5; ++i)
        scaled.cell(i, i) = 2.0f * a->cell(i, i);
    const Frame readScaled = read(scaled);
    for (const NamedMeasure &measure : spdMeasures()) {
        if (measure.f == fisherZDistance)
            continue; // the diagonal takes no part in it
        const float d = measure.f(readA, readScaled);
        QVERIFY2(std::isfinite(d) && d > 0.0f, measure.name);
        QVERIFY2(bitsOf(measure.f(readScaled, readA)) == bitsOf(d), measure.name);
        QVERIFY2(close(d, measure.f(*a, scaled), 1e-6), measure.name);
    }

    // More concepts than samples: not SPD as the file holds it, SPD shrunk.
    const Frame deficient = read(*covarianceFrame(random, 6, 3, "deficient"));
    QVERIFY(spdFault(deficient, 0.0).startsWith(QLatin1String("not positive definite")));
    QVERIFY(spdFault(deficient, 0.1).isEmpty());
}

void TestSpdMeasures::diagonalFramesHaveClosedForms_data()
{
    QTest::addColumn<std::vector<float>>("a");
    QTest::addColumn<std::vector<float>>("b");
    QTest::newRow("one concept") << std::vector<float> { 2 } << std::vector<float> { 0.125f };
    QTest::newRow("three concepts")
        << std::vector<float> { 1, 4, 9 } << std::vector<float> { 3, 0.5f, 9 };
    QTest::newRow("wide range") << std::vector<float> { 1e-3f, 1, 1e3f, 7 }
                                << std::vector<float> { 1e3f, 1, 1e-3f, 2 };
}

void TestSpdMeasures::diagonalFramesHaveClosedForms()
{
    // For diagonal frames every measure reduces to sums over the diagonal:
    // log S = diag(log s_i), L = diag(√s_i), the whitened eigenvalues are
    // b_i / a_i and det is the product.
    QFETCH(std::vector<float>, a);
    QFETCH(std::vector<float>, b);
    const Frame fa = diagonalFrame(a);
    const Frame fb = diagonalFrame(b);
    double logs = 0.0;
    double halfLogs = 0.0;
    double divergence = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = std::log(double(a[i])) - std::log(double(b[i]));
        logs += d * d;
        halfLogs += d * d / 4;
        divergence += std::log((double(a[i]) + double(b[i])) / 2)
                      - (std::log(double(a[i])) + std::log(double(b[i]))) / 2;
    }
    const double relative = 1e-6;
    QVERIFY(close(logEuclideanDistance(fa, fb), std::sqrt(logs), relative));
    QVERIFY(close(logCholeskyDistance(fa, fb), std::sqrt(halfLogs), relative));
    QVERIFY(close(affineInvariantDistance(fa, fb), std::sqrt(logs), relative));
    QVERIFY(close(logDetDistance(fa, fb), std::sqrt(divergence), relative));
    // No off-diagonal cells that differ: the Fisher z distance is 0.
    QCOMPARE(bitsOf(fisherZDistance(fa, fb)), 0u);
}

void TestSpdMeasures::shrinkageMovesTowardsTheMeanDiagonal()
{
    // diag(1, 4, 7) at α = 0.5: the mean diagonal is 4, so it is measured
    // as diag(2.5, 4, 5.5).
    const Frame a = diagonalFrame({ 1, 4, 7 });
    const Frame b = diagonalFrame({ 2, 2, 2 }); // unchanged by any shrinkage
    QVERIFY(setSpdShrinkage(0.5));
    double logs = 0.0;
    for (const double s : { 2.5, 4.0, 5.5 })
        logs += std::log(s / 2) * std::log(s / 2);
    QVERIFY(close(logEuclideanDistance(a, b), std::sqrt(logs), 1e-6));
    QVERIFY(close(affineInvariantDistance(a, b), std::sqrt(logs), 1e-6));
}

void TestSpdMeasures::affineInvariantIgnoresCongruence()
{
    // d(X A Xᵀ, X B Xᵀ) = d(A, B) for any invertible X, up to the rounding
    // of the moved frames' cells to float.
    std::mt19937 random(53);
    std::normal_distribution<double> normal(0.0, 1.0);
    const int n = 5;
    for (int round = 0; round < 10; ++round) {
        const auto a = covarianceFrame(random, n, 40, "a");
        const auto b = covarianceFrame(random, n, 40, "b");
        std::vector<double> x(n * n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                x[size_t(i * n + j)] = (i == j ? 2.0 : 0.0) + 0.3 * normal(random);
        }
        auto moved = [&](const Frame &f) {
            std::vector<double> m(n * n, 0.0);
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    double sum = 0.0;
                    for (int k = 0; k < n; ++k) {
                        for (int l = 0; l < n; ++l)
                            sum +=
                                x[size_t(i * n + k)] * double(f.cell(k, l)) * x[size_t(j * n + l)];
                    }
                    m[size_t(i * n + j)] = sum;
                }
            }
            return makeFrame(n, "moved", [&](int k) {
                const int i = k / n;
                const int j = k % n;
                return float(m[size_t(std::min(i, j) * n + std::max(i, j))]);
            });
        };
        const float original = affineInvariantDistance(*a, *b);
        const float congruent = affineInvariantDistance(*moved(*a), *moved(*b));
        QVERIFY2(close(congruent, original, 1e-4),
                 qPrintable(QStringLiteral("%1 and %2").arg(original).arg(congruent)));
        // The log-Euclidean distance has no such invariance.
        QVERIFY(!close(logEuclideanDistance(*moved(*a), *moved(*b)), logEuclideanDistance(*a, *b),
                       1e-4));
    }
}

void TestSpdMeasures::affineInvariantOfAScaledCopy()
{
    // Whitening c A by A gives c I: √n |log c|.
    std::mt19937 random(59);
    const auto a = covarianceFrame(random, 6, 20, "a");
    const auto scaled = makeFrame(6, "4a", [&](int k) { return 4.0f * a->data()[k]; });
    QVERIFY(close(affineInvariantDistance(*a, *scaled), std::sqrt(6.0) * std::log(4.0), 1e-6));
}

void TestSpdMeasures::fisherZOfTwoCorrelations()
{
    // Two concepts: both off-diagonal cells count, so √2 |atanh r - atanh s|.
    const Frame a = frameOf(2, { 1, 0.6f, 0.6f, 1 });
    const Frame b = frameOf(2, { 1, -0.3f, -0.3f, 1 });
    const double expected =
        std::sqrt(2.0) * std::fabs(std::atanh(double(0.6f)) - std::atanh(double(-0.3f)));
    QVERIFY(close(fisherZDistance(a, b), expected, 1e-6));
}

void TestSpdMeasures::logDetOfCloseFramesIsNeverNan()
{
    // A frame and a copy with one mirrored pair of cells a step away: the
    // divergence is far below the rounding of the log dets and can come out
    // below 0, which the measure takes as 0.
    std::mt19937 random(61);
    for (int round = 0; round < 200; ++round) {
        const auto a = covarianceFrame(random, 6, 20, "a");
        const int i = int(random() % 6);
        const int j = int(random() % 6);
        Frame b = *a;
        b.cell(i, j) = std::nextafter(a->cell(i, j), 100.0f);
        b.cell(j, i) = b.cell(i, j);
        const float d = logDetDistance(*a, b);
        QVERIFY2(std::isfinite(d) && !std::signbit(d), qPrintable(QString::number(double(d))));
        QCOMPARE(bitsOf(d), bitsOf(logDetDistance(b, *a)));
    }
}

QTEST_APPLESS_MAIN(TestSpdMeasures)
#include "tst_spd_measures.moc"
