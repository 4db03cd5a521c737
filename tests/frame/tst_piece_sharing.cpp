/*
 * Checks how text is cut into pieces at line starts, and how numbered pieces are shared between
 * the calling thread and a helper. The cutting test walks the pieces from the first byte to the
 * last, so a gap, an overlap or an empty piece fails. The sharing tests count calls from both
 * sides: the caller takes pieces from the front, the helper takes the rest, and `sharePieces`
 * returns where the caller's part ends. Stopping early and an exception in the helper are covered
 * too.
 */
#include "frame/piece_sharing.h"

#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <vector>

class TestPieceSharing : public QObject
{
    Q_OBJECT

private slots:
    void cutsAtLineStarts_data();
    void cutsAtLineStarts();
    void everyPieceOnceInOrder_data();
    void everyPieceOnceInOrder();
    void stopsWhenTheCallerStops();
    void raisesWhatTheHelperRaised();
};

void TestPieceSharing::cutsAtLineStarts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("pieceBytes");
    QTest::newRow("short lines, small pieces")
        << QByteArray("1,2\n3,4\n5,6\n7,8\n") << qsizetype(3);
    QTest::newRow("one long line") << QByteArray("1,2,3,4,5,6,7,8,9") << qsizetype(2);
    QTest::newRow("no final line end") << QByteArray("a\nbb\nccc\ndddd") << qsizetype(4);
    QTest::newRow("piece of one byte") << QByteArray("\n\n\nx\n") << qsizetype(1);
    QTest::newRow("piece larger than the text") << QByteArray("1\n2\n") << qsizetype(100);
    QTest::newRow("empty") << QByteArray() << qsizetype(8);
}

void TestPieceSharing::cutsAtLineStarts()
{
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, pieceBytes);
    const char *const begin = text.constData();
    const char *const end = begin + text.size();
    // With "1,2\n3,4\n..." and 3 bytes wanted, the third byte falls before the line end, so the
    // shortest piece allowed is the whole 4-byte line.
    const std::vector<TextPiece> pieces = cutIntoLinePieces(begin, end, pieceBytes);
    const char *expectedBegin = begin;
    for (const TextPiece &piece : pieces) {
        QCOMPARE(piece.begin, expectedBegin);
        QVERIFY(piece.end > piece.begin);
        // Each piece starts a line, and holds at least `pieceBytes` unless it is the last.
        QVERIFY(piece.begin == begin || piece.begin[-1] == '\n');
        if (piece.end != end)
            QVERIFY(piece.end - piece.begin >= pieceBytes);
        expectedBegin = piece.end;
    }
    // Empty text must give no piece at all: the loop is skipped and `expectedBegin` is still
    // `end`.
    QCOMPARE(expectedBegin, end);
}

void TestPieceSharing::everyPieceOnceInOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("many") << 500;
}

void TestPieceSharing::everyPieceOnceInOrder()
{
    QFETCH(int, count);
    std::vector<int> byCaller;
    // Atomic because both sides may count at once; `byCaller` is a plain vector, as only the
    // caller's function touches it.
    std::vector<std::atomic<int>> taken(size_t(count) + 1);
    const int firstAside = sharePieces(
        count,
        [&](int k) {
            byCaller.push_back(k);
            taken[size_t(k)]++;
            return true;
        },
        [&](int k) { taken[size_t(k)]++; });
    QVERIFY(firstAside >= 0 && firstAside <= count);
    // The caller's pieces are the front ones, in order; the rest went to the helper.
    QCOMPARE(int(byCaller.size()), firstAside);
    for (int k = 0; k < firstAside; ++k)
        QCOMPARE(byCaller[size_t(k)], k);
    for (int k = 0; k < count; ++k)
        QCOMPARE(taken[size_t(k)].load(), 1);
}

void TestPieceSharing::stopsWhenTheCallerStops()
{
    std::atomic<int> calls { 0 };
    std::vector<int> byCaller;
    sharePieces(
        1000,
        [&](int k) {
            byCaller.push_back(k);
            ++calls;
            // False for k = 2, so the caller sees at most pieces 0, 1 and 2.
            return k < 2;
        },
        [&](int) { ++calls; });
    // The caller stops after its third piece, whatever the helper took meanwhile.
    QVERIFY(byCaller.size() <= 3);
    // The caller may get fewer than three pieces only if none were left, and then all 1000 have
    // run.
    QVERIFY(byCaller.size() == 3 || calls.load() == 1000);
    const int afterReturn = calls.load();
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(calls.load(), afterReturn); // nothing runs once sharePieces has returned
}

void TestPieceSharing::raisesWhatTheHelperRaised()
{
    // The caller is held on its first piece until the helper has run, so the
    // helper surely takes the last piece.
    std::atomic<bool> helperRan { false };
    bool raised = false;
    try {
        sharePieces(
            2,
            [&](int) {
                // The deadline turns a helper that never starts into a failed check after 10
                // seconds instead of a hang.
                QDeadlineTimer deadline(10000);
                while (!helperRan.load() && !deadline.hasExpired())
                    QThread::msleep(1);
                return true;
            },
            [&](int) {
                // Set before the throw, or the caller would wait out its deadline.
                helperRan = true;
                throw std::runtime_error("helper failed");
            });
    } catch (const std::runtime_error &e) {
        raised = QByteArray(e.what()) == "helper failed";
    }
    QVERIFY(helperRan.load());
    QVERIFY(raised);
}

QTEST_GUILESS_MAIN(TestPieceSharing)
#include "tst_piece_sharing.moc"
