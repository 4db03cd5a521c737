// blockDistances, the pass a tile of corvane-report runs: every pair of a
// block bit for bit the whole matrix's (pairwiseDistances), for every measure,
// on and off the diagonal, with blocks wider than one tile of the kernels.

#include "distance/batch_distances.h"
#include "distance/distance_functions.h"
#include "frame/frame.h"

#include <QTest>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Correlation-like frames (unit diagonal after the reader's rule, symmetric
// positive definite), with a NaN in one and a rank-one frame, so that the
// SPD measures have frames taking no part.
std::vector<std::unique_ptr<Frame>> makeFrames(int count, int concepts, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal;
    std::vector<std::unique_ptr<Frame>> frames;
    for (int f = 0; f < count; ++f) {
        std::vector<double> b(size_t(concepts * (concepts + 2)));
        for (double &x : b)
            x = normal(random);
        const int rank = f == 5 ? 1 : concepts + 2;
        std::vector<double> a(size_t(concepts * concepts), 0.0);
        for (int i = 0; i < concepts; ++i) {
            for (int j = 0; j < concepts; ++j) {
                for (int k = 0; k < rank; ++k)
                    a[size_t(i * concepts + j)] +=
                        b[size_t(i * (concepts + 2) + k)] * b[size_t(j * (concepts + 2) + k)];
            }
        }
        auto frame = std::make_unique<Frame>();
        frame->init(concepts);
        for (int i = 0; i < concepts; ++i) {
            for (int j = 0; j < concepts; ++j)
                frame->cell(i, j) = i == j ? 0.0f
                                           : float(a[size_t(i * concepts + j)]
                                                   / std::sqrt(a[size_t(i * concepts + i)]
                                                               * a[size_t(j * concepts + j)]));
        }
        if (f == 9)
            frame->cell(1, 2) = std::nanf("");
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace

class TestBlockDistances : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerDistanceFunctions(); }
    void blocksAreTheMatrixsPairs_data();
    void blocksAreTheMatrixsPairs();
};

void TestBlockDistances::blocksAreTheMatrixsPairs_data()
{
    QTest::addColumn<int>("measure");
    QTest::addColumn<int>("rowFirst");
    QTest::addColumn<int>("rowLast");
    QTest::addColumn<int>("columnFirst");
    QTest::addColumn<int>("columnLast");
    for (int m = 0; m < int(builtinMeasures().size()); ++m) {
        const char *name = builtinMeasures()[size_t(m)].name;
        // 150 frames: blocks of more than one tile of 64 columns.
        QTest::addRow("%s, diagonal", name) << m << 10 << 140 << 10 << 140;
        QTest::addRow("%s, one frame", name) << m << 7 << 8 << 7 << 8;
        QTest::addRow("%s, off the diagonal", name) << m << 0 << 70 << 70 << 150;
        QTest::addRow("%s, narrow", name) << m << 3 << 5 << 100 << 101;
    }
}

void TestBlockDistances::blocksAreTheMatrixsPairs()
{
    QFETCH(int, measure);
    QFETCH(int, rowFirst);
    QFETCH(int, rowLast);
    QFETCH(int, columnFirst);
    QFETCH(int, columnLast);
    const BuiltinMeasure &builtin = builtinMeasures()[size_t(measure)];
    const auto owned = makeFrames(150, 5, 23);
    std::vector<Frame *> frames;
    for (const auto &frame : owned)
        frames.push_back(frame.get());
    CellVector matrix;
    pairwiseDistances(builtin.function, frames, matrix);

    const bool diagonal = rowFirst == columnFirst;
    const std::vector<Frame *> rows(frames.begin() + rowFirst, frames.begin() + rowLast);
    const std::vector<Frame *> columns(frames.begin() + columnFirst, frames.begin() + columnLast);
    std::vector<float> block;
    blockDistances(builtin.function, rows, columns, diagonal, block);
    QCOMPARE(block.size(), rows.size() * columns.size());
    int nans = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const float got = block[r * columns.size() + c];
            const float want =
                matrix[(size_t(rowFirst) + r) * frames.size() + size_t(columnFirst) + c];
            if (std::isnan(want)) {
                QVERIFY(std::isnan(got));
                ++nans;
                continue;
            }
            QCOMPARE(bitsOf(got), bitsOf(want));
        }
    }
    // Frame 9 holds a NaN: the blocks that hold it see the NaNs it makes.
    if (rowFirst <= 9 && 9 < rowLast)
        QVERIFY(nans > 0);
}

QTEST_GUILESS_MAIN(TestBlockDistances)
#include "tst_block_distances.moc"
