// The states of a series: numbering, silhouettes, runs and transitions,
// checked on examples worked by hand.

#include "states/series_states.h"

#include "distance/distance_functions.h"
#include "distance/distance_matrix.h"
#include "frame/frame.h"
#include "states/distance_tables.h"
#include "support/raised_message.h"

#include <QtTest>

#include <limits>
#include <memory>

using namespace states_test;

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

} // namespace

class TestSeriesStates : public QObject
{
    Q_OBJECT

private slots:
    void workedExample();
    void framesThatTakeNoPartAreSkipped();
    void loneAndEmptyStates();
    void largestStateCount_data();
    void largestStateCount();
    void keptMatrixGivesTheTablesStates();
    void matrixPastTheBoundIsRefused();
};

// Six frames on a line, x = 0, 1, 10, 2, 11, 12: the medoids are frames 1
// and 4 (tst_medoid_partition), so the states run 1 1 2 1 2 2.
void TestSeriesStates::workedExample()
{
    const Table table = lineTable({ 0, 1, 10, 2, 11, 12 });
    const SeriesStates states = findStates(table.data(), table.n, 2);
    QCOMPARE(states.k, 2);
    QCOMPARE(states.medoids, (std::vector<int> { 1, 4 }));
    QCOMPARE(states.state, (std::vector<int> { 1, 1, 2, 1, 2, 2 }));
    QCOMPARE(states.sizes, (std::vector<int> { 3, 3 }));
    QVERIFY(states.leftOut.empty());
    QCOMPARE(states.cost, 4.0);

    // a: mean distance to the rest of the own group; b: to the other group.
    // x 0: a (1 + 2) / 2, b (10 + 11 + 12) / 3; x 1: a 1, b 10; x 2: a 1.5,
    // b 9; and mirrored for x 10, 11, 12.
    const std::vector<float> silhouettes { float((11.0 - 1.5) / 11.0), float((10.0 - 1.0) / 10.0),
                                           float((9.0 - 1.5) / 9.0),   float((9.0 - 1.5) / 9.0),
                                           float((10.0 - 1.0) / 10.0), float((11.0 - 1.5) / 11.0) };
    QCOMPARE(states.silhouette, silhouettes);
    const double first =
        (double(silhouettes[0]) + double(silhouettes[1]) + double(silhouettes[3])) / 3.0;
    const double second =
        (double(silhouettes[2]) + double(silhouettes[4]) + double(silhouettes[5])) / 3.0;
    QCOMPARE(states.meanSilhouette, (std::vector<double> { first, second }));

    // Runs: state 1 {0, 1}, {3}; state 2 {2}, {4, 5}.
    QCOMPARE(states.meanDwell, (std::vector<double> { 1.5, 1.5 }));
    // 1→1, 1→2, 2→1, 1→2, 2→2.
    QCOMPARE(states.transitions, (std::vector<std::vector<int>> { { 1, 2 }, { 1, 1 } }));
}

// Frames that take no part get state 0 and no silhouette, and the runs and
// transitions pass over them as if they were not there.
void TestSeriesStates::framesThatTakeNoPartAreSkipped()
{
    // x 0, 1, [left out], 2, 10, [left out], 11, 12, 13: runs 1 1 1 2 2 2 2.
    Table table = lineTable({ 0, 1, 50, 2, 10, 60, 11, 12, 13 });
    spoil(table, 2, notANumber);
    spoil(table, 5, std::numeric_limits<float>::infinity());
    const SeriesStates states = findStates(table.data(), table.n, 2);
    QCOMPARE(states.state, (std::vector<int> { 1, 1, 0, 1, 2, 0, 2, 2, 2 }));
    QCOMPARE(states.leftOut, (std::vector<int> { 2, 5 }));
    QVERIFY(std::isnan(states.silhouette[2]));
    QVERIFY(std::isnan(states.silhouette[5]));
    QCOMPARE(states.sizes, (std::vector<int> { 3, 4 }));
    QCOMPARE(states.meanDwell, (std::vector<double> { 3.0, 4.0 }));
    QCOMPARE(states.transitions, (std::vector<std::vector<int>> { { 2, 1 }, { 0, 3 } }));
    // x 2 against its group {0, 1} and the other {10, 11, 12, 13}: the left
    // out frames count nowhere.
    QCOMPARE(states.silhouette[3], float((9.5 - 1.5) / 9.5));
    double sum = 0.0;
    for (size_t i : { 0, 1, 3, 4, 6, 7, 8 })
        sum += double(states.silhouette[i]);
    QCOMPARE(states.meanSilhouetteOverall, sum / 7.0);
}

// Identical frames: every addition costs nothing, so frame 1 joins frame 0 as
// a medoid, yet every frame is as near frame 0, chosen first. State 2 holds
// nothing; state 1's frames have no other state to be nearer to (silhouette
// 0). A state of one frame has silhouette 0 too.
void TestSeriesStates::loneAndEmptyStates()
{
    const Table same = lineTable({ 3, 3, 3, 3 });
    const SeriesStates empty = findStates(same.data(), same.n, 2);
    QCOMPARE(empty.medoids, (std::vector<int> { 0, 1 }));
    QCOMPARE(empty.state, (std::vector<int> { 1, 1, 1, 1 }));
    QCOMPARE(empty.sizes, (std::vector<int> { 4, 0 }));
    QCOMPARE(empty.silhouette, (std::vector<float> { 0, 0, 0, 0 }));
    QCOMPARE(empty.meanSilhouette[0], 0.0);
    QVERIFY(std::isnan(empty.meanSilhouette[1]));
    QCOMPARE(empty.meanDwell[0], 4.0);
    QVERIFY(std::isnan(empty.meanDwell[1]));
    QCOMPARE(empty.transitions, (std::vector<std::vector<int>> { { 3, 0 }, { 0, 0 } }));

    // x 0, 1, 9: frame 2 alone in state 2.
    const Table lone = lineTable({ 0, 1, 9 });
    const SeriesStates states = findStates(lone.data(), lone.n, 2);
    QCOMPARE(states.state, (std::vector<int> { 1, 1, 2 }));
    QCOMPARE(states.silhouette[2], 0.0f);
    // Frame 0: a = 1, b = 9.
    QCOMPARE(states.silhouette[0], float(8.0 / 9.0));
}

void TestSeriesStates::largestStateCount_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("largest");
    QTest::newRow("one frame") << 1 << 1;
    QTest::newRow("five frames") << 5 << 5;
    QTest::newRow("twenty frames") << 20 << 20;
    QTest::newRow("forty frames") << 40 << 20;
}

void TestSeriesStates::largestStateCount()
{
    QFETCH(int, frames);
    QFETCH(int, largest);
    QCOMPARE(::largestStateCount(size_t(frames)), largest);
}

// Frames measured by a registered measure: the states on the kept matrix are
// those of the table measured pair by pair here.
void TestSeriesStates::keptMatrixGivesTheTablesStates()
{
    registerDistanceFunctions();
    const DistanceFunction f = findDistanceFunction(QStringLiteral("Simple Distance"));
    QVERIFY(f);
    std::vector<std::unique_ptr<Frame>> owned;
    std::vector<Frame *> frames;
    const float levels[] = { 0.1f, 0.2f, 0.9f, 0.15f, 0.95f, 1.0f, 0.12f };
    for (float level : levels) {
        owned.push_back(std::make_unique<Frame>());
        owned.back()->init(3);
        for (int c = 0; c < 9; ++c)
            owned.back()->data()[c] = level * float(c + 1);
        frames.push_back(owned.back().get());
    }
    Table table(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        for (size_t j = 0; j < frames.size(); ++j)
            table.at(i, j) = f(*frames[i], *frames[j]);

    DistanceMatrix matrix;
    matrix.setInput(f, frames);
    const SeriesStates kept = findStates(matrix, 3);
    const SeriesStates direct = findStates(table.data(), table.n, 3);
    QCOMPARE(kept.medoids, direct.medoids);
    QCOMPARE(kept.state, direct.state);
    QCOMPARE(kept.silhouette, direct.silhouette);
    QCOMPARE(kept.transitions, direct.transitions);
    // The low levels and the high ones fall apart.
    QCOMPARE(kept.state[0], kept.state[6]);
    QVERIFY(kept.state[0] != kept.state[2]);
}

void TestSeriesStates::matrixPastTheBoundIsRefused()
{
    registerDistanceFunctions();
    std::vector<std::unique_ptr<Frame>> owned;
    std::vector<Frame *> frames;
    for (int i = 0; i < 4; ++i) {
        owned.push_back(std::make_unique<Frame>());
        owned.back()->init(2);
        frames.push_back(owned.back().get());
    }
    DistanceMatrix::setByteBound(4 * 4 * sizeof(float) - 1);
    DistanceMatrix matrix;
    matrix.setInput(findDistanceFunction(QStringLiteral("Simple Distance")), frames);
    const QString message = raisedMessage([&] { findStates(matrix, 2); });
    DistanceMatrix::setByteBound(DistanceMatrix::defaultByteBound);
    QCOMPARE(messageText(message, QStringLiteral("series_states")),
             QStringLiteral("The distances between [4] frames are too many to keep, so their "
                            "states cannot be found"));
}

QTEST_APPLESS_MAIN(TestSeriesStates)
#include "tst_series_states.moc"
