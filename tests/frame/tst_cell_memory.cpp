#include "frame/cell_memory.h"
#include "frame/frame.h"

#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

class TestCellMemory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void blocksAreAlignedAndApart_data();
    void blocksAreAlignedAndApart();
    void regionsAreGivenBackWithTheirLastBlock();
    void framesKeepTheirCellsThroughCopiesAndLoads();
    void cellsCanOutliveEverythingMadeAfterThem();
};

namespace {

// Whether any two of the blocks (start, floats) overlap.
bool overlap(std::vector<std::pair<float *, size_t>> blocks)
{
    std::sort(blocks.begin(), blocks.end());
    for (size_t i = 1; i < blocks.size(); ++i) {
        if (blocks[i - 1].first + blocks[i - 1].second > blocks[i].first)
            return true;
    }
    return false;
}

bool plainCells()
{
    float *probe = allocateCells(1);
    const bool plain = cellRegionCount() == 0;
    releaseCells(probe);
    return plain;
}

// Cells held by a static object made before any cell was taken, as a
// program's cache of loaded series is: they are released during static
// destruction, after everything made later has gone.
struct HeldCells
{
    std::vector<float *> cells;
    ~HeldCells()
    {
        for (float *c : cells)
            releaseCells(c);
    }
};

HeldCells &heldCells()
{
    static HeldCells held;
    return held;
}

} // namespace

void TestCellMemory::initTestCase()
{
    heldCells(); // before the first cells
}

void TestCellMemory::blocksAreAlignedAndApart_data()
{
    QTest::addColumn<std::vector<size_t>>("counts");
    QTest::newRow("small frames") << std::vector<size_t>(300, 9);
    QTest::newRow("W2-sized frames, past one region") << std::vector<size_t>(130, 264 * 264);
    QTest::newRow("mixed, one larger than a region")
        << std::vector<size_t> { 1, 64 * 64, 3000 * 3000, 17, 264 * 264, 2 };
}

// Every block is 64-byte aligned, holds what is written to it, and shares
// no byte with another block; releasing them in any order is allowed.
void TestCellMemory::blocksAreAlignedAndApart()
{
    QFETCH(std::vector<size_t>, counts);
    std::vector<std::pair<float *, size_t>> blocks;
    for (size_t b = 0; b < counts.size(); ++b) {
        float *cells = allocateCells(counts[b]);
        QVERIFY(cells);
        QCOMPARE(reinterpret_cast<std::uintptr_t>(cells) % 64, std::uintptr_t(0));
        std::fill_n(cells, counts[b], float(b));
        blocks.push_back({ cells, counts[b] });
    }
    QVERIFY(!overlap(blocks));
    for (size_t b = 0; b < blocks.size(); ++b) {
        const auto [cells, count] = blocks[b];
        QVERIFY(std::all_of(cells, cells + count, [b](float v) { return v == float(b); }));
    }
    std::mt19937 random(7);
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (const auto &[cells, count] : blocks)
        releaseCells(cells);
    QCOMPARE(cellRegionCount(), size_t(0));
    QVERIFY(allocateCells(0) == nullptr);
    releaseCells(nullptr);
}

// Memory follows the frames that are loaded: a region stays while one of its
// blocks does, and goes with the last.
void TestCellMemory::regionsAreGivenBackWithTheirLastBlock()
{
    if (plainCells())
        QSKIP("every block is a plain new[] under AddressSanitizer");
    std::vector<float *> first;
    while (cellRegionCount() < 2)
        first.push_back(allocateCells(264 * 264));
    // The last block opened the second region; the first region is full.
    float *const keeper = first.front();
    for (size_t b = 1; b + 1 < first.size(); ++b)
        releaseCells(first[b]);
    QCOMPARE(cellRegionCount(), size_t(2));
    releaseCells(keeper);
    QCOMPARE(cellRegionCount(), size_t(1));
    releaseCells(first.back());
    QCOMPARE(cellRegionCount(), size_t(0));
}

void TestCellMemory::framesKeepTheirCellsThroughCopiesAndLoads()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.csv");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0,1.5,2\n-1,0,3\n4,5,0\n");
    }
    std::vector<Frame> frames(50);
    for (Frame &frame : frames)
        frame.load(path);
    Frame copy = frames[7];
    frames.clear();
    QCOMPARE(copy.conceptCount(), 3);
    const std::vector<float> expected { 0, 1.5f, 2, -1, 0, 3, 4, 5, 0 };
    QVERIFY(std::equal(expected.begin(), expected.end(), copy.data()));
    copy.clear();
    QCOMPARE(cellRegionCount(), size_t(0));
}

void TestCellMemory::cellsCanOutliveEverythingMadeAfterThem()
{
    // A block cut from a shared region and a block with a region of its own,
    // both given back at exit (under the sanitizers a use of freed memory
    // there ends the run with an error).
    heldCells().cells.push_back(allocateCells(1000));
    heldCells().cells.push_back(allocateCells(size_t(16) << 20));
    QVERIFY(heldCells().cells[0] && heldCells().cells[1]);
}

QTEST_GUILESS_MAIN(TestCellMemory)
#include "tst_cell_memory.moc"
