/*
 * Checks centre searches that pass over frames unable to take part, either because they hold a NaN
 * or an infinity or because an SPD measure cannot use them. Where there is something to find, a
 * test builds a shorter list of the usable frames, runs the literal loops on it and maps the
 * chosen position back to the full list. The search must give that centre and name the positions
 * it left out. Measures are looked up by name, so they are registered before the tests.
 */
#include "distance/finite_search.h"
#include "distance/spd_frames.h"
#include "distance/spd_measures.h"
#include "frame_sets.h"

#include <QtTest>

using namespace distance_test;

class TestFiniteSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void searchesTheFiniteFramesAlone_data();
    void searchesTheFiniteFramesAlone();
    void noFiniteFrame();
    void searchPastFramesTakingNoPart_data();
    void searchPastFramesTakingNoPart();
};

void TestFiniteSearch::initTestCase()
{
    // Qt Test calls initTestCase() before the data functions, so listDistanceFunctions() already
    // finds the measures when the rows are built.
    registerDistanceFunctions();
}

void TestFiniteSearch::searchesTheFiniteFramesAlone_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<QList<int>>("spoiled"); // frames given a NaN or an infinity
    QTest::addColumn<bool>("largest");
    std::vector<QString> measures;
    listDistanceFunctions(measures);
    // Six rows for a measure: min and max, with no frame, frames 0 and 4, or frame 7 of the 8
    // spoiled.
    for (const QString &measure : measures) {
        for (const bool largest : { false, true }) {
            const QByteArray tag = measure.toUtf8() + (largest ? " max" : " min");
            QTest::newRow(tag + ", all finite") << measure << QList<int> {} << largest;
            QTest::newRow(tag + ", first and a middle one spoiled")
                << measure << QList<int> { 0, 4 } << largest;
            QTest::newRow(tag + ", last spoiled") << measure << QList<int> { 7 } << largest;
        }
    }
}

void TestFiniteSearch::searchesTheFiniteFramesAlone()
{
    QFETCH(QString, measure);
    QFETCH(QList<int>, spoiled);
    QFETCH(bool, largest);
    std::mt19937 random(11);
    FrameSet set = randomSet(random, 8, 5, 0);
    for (const int i : spoiled) {
        // One bad cell is enough to take a frame out. Frames 0 and 4 get a NaN, frame 7 an
        // infinity.
        set[size_t(i)]->cell(1, 3) = i % 2 ? std::numeric_limits<float>::infinity()
                                           : std::numeric_limits<float>::quiet_NaN();
    }
    const DistanceFunction f = findDistanceFunction(measure);
    const FiniteSearch search = findMeanDistanceCentreOverFinite(f, pointers(set), largest);

    // The reference: the literal search over a list holding the finite
    // frames alone, its answer mapped back to the whole list.
    std::vector<Frame *> finite;
    // where[k] is the full-list position of finite[k]. With 0 and 4 spoiled it holds 1, 2, 3, 5,
    // 6, 7, so a literal answer of 3 stands for frame 5.
    std::vector<int> where;
    for (int i = 0; i < int(set.size()); ++i) {
        if (!spoiled.contains(i)) {
            finite.push_back(set[size_t(i)].get());
            where.push_back(i);
        }
    }
    const int literal = findMeanDistanceCentreLiteral(f, finite, largest);
    QCOMPARE(search.centre, where[size_t(literal)]);
    // The order counts in this comparison, so data rows must list their spoiled frames in
    // ascending order.
    QCOMPARE(search.leftOut, std::vector<int>(spoiled.begin(), spoiled.end()));
    std::vector<double> means;
    meanDistancesLiteral(f, finite, means);
    // There is one mean for each finite frame, not for each position of the list: 6 when two of
    // the 8 are spoiled.
    QCOMPARE(search.means.size(), means.size());
    for (size_t k = 0; k < means.size(); ++k)
        QCOMPARE(bitsOf(search.means[k]), bitsOf(means[k]));
    // With every frame finite it is the specified search itself.
    if (spoiled.isEmpty())
        QCOMPARE(search.centre, findMeanDistanceCentre(f, pointers(set), largest));
}

void TestFiniteSearch::noFiniteFrame()
{
    std::mt19937 random(3);
    FrameSet set = randomSet(random, 3, 4, 0);
    for (auto &frame : set)
        frame->cell(0, 1) = std::numeric_limits<float>::quiet_NaN();
    const FiniteSearch search =
        findMeanDistanceCentreOverFinite(findDistanceFunction(QStringLiteral("Simple Distance")),
                                         pointers(set), false);
    // With no usable frame the search answers -1 and lists all three as left out; it does not
    // raise.
    QCOMPARE(search.centre, -1);
    QCOMPARE(search.leftOut, (std::vector<int> { 0, 1, 2 }));
    QVERIFY(search.means.empty());
}

void TestFiniteSearch::searchPastFramesTakingNoPart_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<bool>("largest");
    for (const BuiltinMeasure &m : builtinMeasures()) {
        for (const bool largest : { false, true })
            QTest::addRow("%s, %s", m.name, largest ? "max" : "min")
                << QString::fromLatin1(m.name) << largest;
    }
}

void TestFiniteSearch::searchPastFramesTakingNoPart()
{
    // SPD frames with some that are not SPD (and one with a NaN): under an
    // SPD measure every mean is NaN, and the search past the frames taking
    // no part is the search over the others alone; under an element-wise
    // measure it is the search past the frames that are not all finite.
    QFETCH(QString, measure);
    QFETCH(bool, largest);
    const DistanceFunction f = findDistanceFunction(measure);
    std::mt19937 random(41);
    const FrameSet set = spdSet(random, 5, 4);
    const std::vector<Frame *> frames = pointers(set);
    std::vector<Frame *> kept;
    std::vector<int> keptIndex;
    std::vector<int> leftOut;
    for (size_t i = 0; i < frames.size(); ++i) {
        // The SPD check applies to SPD measures only. Under the others a finite frame takes part
        // even if it is not SPD.
        const bool out = holdsNonFiniteValues(*frames[i])
                         || (isSpdMeasure(f) && !spdMeasureFault(f, *frames[i]).isEmpty());
        (out ? leftOut : keptIndex).push_back(int(i));
        if (!out)
            kept.push_back(frames[i]);
    }
    std::vector<double> means;
    meanDistancesLiteral(f, kept, means);
    const int chosen = pickMeanDistanceCentre(means, largest);
    // The value is used as an index below, where -1 turned into size_t would reach far outside
    // keptIndex.
    QVERIFY(chosen >= 0);

    const FiniteSearch search = findMeanDistanceCentreOverTakingPart(f, frames, largest);
    QCOMPARE(search.leftOut, leftOut);
    QCOMPARE(search.centre, keptIndex[size_t(chosen)]);
    // Left out for SPD measures, since a frame can be finite and still not be SPD, and then the
    // two searches go over different frames.
    if (!isSpdMeasure(f)) {
        const FiniteSearch finite = findMeanDistanceCentreOverFinite(f, frames, largest);
        QCOMPARE(finite.centre, search.centre);
        QCOMPARE(finite.leftOut, search.leftOut);
    }
}

QTEST_APPLESS_MAIN(TestFiniteSearch)
#include "tst_finite_search.moc"
