/*
 * Checks the SPD distances, both called on one pair and filled in by pairwiseDistances, against
 * values a Python script computes from the same frames. The data function builds named frame sets,
 * each with a shrinkage. For each row the test writes the set to a text file in the shared
 * temporary folder, runs the script on it and reads back one line of n × n values per measure. The
 * shrinkage is global state, so it is set before measuring and put back after the row.
 */
#include "distance/batch_distances.h"
#include "distance/frame_sets.h"
#include "distance/spd_frames.h"
#include "distance/spd_measures.h"
#include "frame/float_text.h"
#include "frame/frame.h"

#include <QtTest>

#include <cmath>
#include <random>

// The SPD measures against an independent computation in double: numpy and
// scipy (logm, eigh(b, a), cholesky, slogdet) run by /usr/bin/python3 on the
// same frames. Skipped, naming what is missing, where either is not there.

namespace {

using namespace distance_test;

const char *const python = "/usr/bin/python3";

// The measures in the order spd_reference.py writes them.
const std::vector<std::pair<const char *, DistanceFunction>> &measures()
{
    static const std::vector<std::pair<const char *, DistanceFunction>> list {
        { "Log-Euclidean", logEuclideanDistance },
        { "Log-Cholesky", logCholeskyDistance },
        { "Affine-Invariant", affineInvariantDistance },
        { "Log-Det", logDetDistance },
        { "Fisher z", fisherZDistance },
    };
    return list;
}

// Within 1e-5 of the reference, relative; a distance of 0 (a frame against
// itself or its copy) within 1e-6 of it, since rounding leaves the
// reference a little above 0.
bool agrees(float actual, double reference)
{
    // A frame that takes no part must give NaN on both sides. Comparisons with NaN are false, so
    // without this branch two matching NaNs would count as a disagreement.
    if (std::isnan(reference) || std::isnan(actual))
        return std::isnan(reference) && std::isnan(actual);
    // The larger bound applies, and the two cross at a reference of 0.1: a reference of 2 allows
    // 2e-5, while one of 0.01 allows 1e-6 and not 1e-7.
    return std::fabs(double(actual) - reference) <= std::max(1e-5 * std::fabs(reference), 1e-6);
}

} // namespace

class TestSpdReference : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void agreesWithScipy_data();
    void agreesWithScipy();

private:
    // Holds the CSV files of the data function and the script's input and output, so it has to
    // outlive the single rows.
    QTemporaryDir dir;
};

void TestSpdReference::initTestCase()
{
    if (!QFileInfo(QString::fromLatin1(python)).isExecutable())
        QSKIP("/usr/bin/python3 is missing (Debian's python3); the reference cannot run");
    QProcess probe;
    // Importing both modules makes the exit code nonzero when either is absent. A skip here keeps
    // the rows from running at all.
    probe.start(QString::fromLatin1(python),
                { QStringLiteral("-c"), QStringLiteral("import numpy, scipy.linalg") });
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        QSKIP("scipy is missing for /usr/bin/python3 (Debian's python3-scipy); the reference "
              "cannot run");
    QVERIFY(dir.isValid());
}

void TestSpdReference::cleanup()
{
    setSpdShrinkage(0.0);
    setBatchDistanceOptions(BatchDistanceOptions());
}

void TestSpdReference::agreesWithScipy_data()
{
    QTest::addColumn<std::shared_ptr<FrameSet>>("set");
    QTest::addColumn<double>("shrinkage");
    // One generator with a fixed seed feeds the rows in turn: adding or moving a row changes the
    // frames of those after it.
    std::mt19937 random(71);
    auto add = [](const char *name, FrameSet set, double shrinkage) {
        QTest::newRow(name) << std::make_shared<FrameSet>(std::move(set)) << shrinkage;
    };
    add("one concept", spdSet(random, 4, 1), 0.0);
    add("three concepts", spdSet(random, 8, 3), 0.0);
    add("ten concepts", spdSet(random, 8, 10), 0.0);
    add("ten concepts shrunk by 0.2", spdSet(random, 8, 10), 0.2);
    FrameSet read = spdSet(random, 9, 6);
    for (auto &frame : read) {
        for (int i = 0; i < 6; ++i)
            frame->cell(i, i) = 0.0f;
    }
    add("frames as read, 0 on the diagonal", read, 0.0);
    add(
        "rank-deficient frames shrunk by 0.1",
        [&] {
            FrameSet set;
            // The sample counts run 2, 3, 4, 5 and repeat, all below the seven concepts, so these
            // frames are singular until shrunk.
            for (int i = 0; i < 8; ++i)
                set.push_back(covarianceFrame(random, 7, 2 + i % 4, QStringLiteral("r%1").arg(i)));
            return set;
        }(),
        0.1);
    // Covariance frames read from files keep their variances.
    FrameSet files;
    for (int i = 0; i < 8; ++i) {
        // Six frames come from 15 to 20 samples, the last two from 3. With six concepts those two
        // are not positive definite, so the unshrunk row covers NaN pairs and the shrunk row
        // measures the same frames.
        const auto frame =
            covarianceFrame(random, 6, i < 6 ? 15 + i : 3, QStringLiteral("c%1").arg(i));
        const QString path = dir.filePath(QStringLiteral("c%1.csv").arg(i));
        frame->saveLabelled(path);
        auto loaded = std::make_shared<Frame>();
        loaded->load(path);
        files.push_back(loaded);
    }
    add("covariance frames read from files", files, 0.0);
    add("covariance frames read from files, shrunk by 0.1", files, 0.1);
}

void TestSpdReference::agreesWithScipy()
{
    QFETCH(std::shared_ptr<FrameSet>, set);
    QFETCH(double, shrinkage);
    const std::vector<Frame *> frames = pointers(*set);
    const size_t n = frames.size();
    const int concepts = frames[0]->conceptCount();

    const QString input = dir.filePath(QStringLiteral("%1.frames").arg(QTest::currentDataTag()));
    const QString output = dir.filePath(QStringLiteral("%1.out").arg(QTest::currentDataTag()));
    {
        // The block closes the file, which flushes it, before the script opens it.
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Seventeen significant digits bring a double back exactly, so the script shrinks by the
        // same value as the measures.
        QByteArray text = QByteArray::number(concepts) + ' ' + QByteArray::number(qulonglong(n))
                          + ' ' + QByteArray::number(shrinkage, 'g', 17) + '\n';
        for (const Frame *frame : frames) {
            // What the file held, for frames read from one.
            const std::vector<float> &diagonal = frame->fileDiagonal();
            for (int k = 0; k < concepts * concepts; ++k) {
                // Picks the diagonal cells: with 6 concepts k is 0, 7, 14 up to 35, and k / 7
                // gives the diagonal index 0 to 5.
                const bool held = !diagonal.empty() && k % (concepts + 1) == 0;
                text += (k ? " " : "")
                        + shortestFloatText(held ? diagonal[size_t(k / (concepts + 1))]
                                                 : frame->data()[k]);
            }
            text += '\n';
        }
        QVERIFY(file.write(text) == text.size());
    }
    QProcess reference;
    // The arguments go as a list with no shell between, so the spaces and commas that row tags
    // bring into the file names need no quoting.
    reference.start(QString::fromLatin1(python),
                    { QStringLiteral(CORVANE_SOURCE_DIR "/tests/distance/spd_reference.py"), input,
                      output });
    QVERIFY(reference.waitForFinished(120000));
    QVERIFY2(reference.exitCode() == 0, reference.readAllStandardError().constData());
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // A newline at the end of the output leaves an empty last piece, so there may be more lines
    // than measures.
    QVERIFY(lines.size() >= int(measures().size()));

    QVERIFY(setSpdShrinkage(shrinkage));
    // Counts pairs with a finite reference. As agrees() accepts two NaNs, a set in which no frame
    // took part would otherwise pass without comparing a distance.
    int finite = 0;
    for (size_t m = 0; m < measures().size(); ++m) {
        const auto &[name, f] = measures()[m];
        const QList<QByteArray> values = lines[int(m)].split(' ');
        QCOMPARE(size_t(values.size()), n * n);
        CellVector matrix;
        pairwiseDistances(f, frames, matrix);
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j) {
                // Row-major, as in the batch matrix: with 8 frames the pair (2, 3) is value 19.
                // Both orders of a pair and the frame against itself are compared.
                const double expected = values[int(i * n + j)].toDouble();
                const float literal = f(*frames[i], *frames[j]);
                const float batch = matrix[i * n + j];
                finite += std::isfinite(expected);
                QVERIFY2(agrees(literal, expected) && agrees(batch, expected),
                         qPrintable(QStringLiteral("%1, frames %2 (%3) and %4 (%5): %6 and %7, "
                                                   "the reference %8")
                                        .arg(QLatin1String(name))
                                        .arg(i)
                                        .arg(frames[i]->name())
                                        .arg(j)
                                        .arg(frames[j]->name())
                                        .arg(double(literal), 0, 'g', 9)
                                        .arg(double(batch), 0, 'g', 9)
                                        .arg(expected, 0, 'g', 17)));
            }
        }
    }
    QVERIFY(finite > 0);
}

QTEST_APPLESS_MAIN(TestSpdReference)
#include "tst_spd_reference.moc"
