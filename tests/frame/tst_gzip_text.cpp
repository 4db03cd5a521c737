#include "frame/gzip_text.h"
#include "frame/read_poll.h"

#include <QtTest>

#include <random>

class TestGzipText : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void membersFollowEachOther();
    void refusesDamage_data();
    void refusesDamage();
    void refusesMoreThanTheLimit();
    void cancelLeavesNothing();
    void cancelIsAskedByTheTextMade();
    void textPastTheLimitIsCountedNotKept();
};

namespace {

// Text that does not compress to almost nothing.
QByteArray noisyText(int bytes)
{
    std::mt19937 random(7);
    QByteArray text;
    while (text.size() < bytes)
        text += QByteArray::number(int(random() % 100000)) + (random() % 9 ? ',' : '\n');
    return text.left(bytes);
}

// The fixed gzip form of "0,1\n1,0\n" as gzip(1) -n wrote it.
QByteArray knownMember()
{
    return QByteArray::fromHex("1f8b080000000000000333d031e432d431e00200f8ec372b08000000");
}

} // namespace

void TestGzipText::roundTrip_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("small") << QByteArray("0,1\n1,0\n");
    // Larger than one block of zlib's input and output.
    QTest::newRow("several MiB") << noisyText(3 << 20);
}

void TestGzipText::roundTrip()
{
    QFETCH(QByteArray, text);
    const QByteArray compressed = gzipText(text);
    QVERIFY(isGzipData(compressed));
    QByteArray back("stale");
    QCOMPARE(gunzipText(compressed, back), GzipStatus::Ok);
    QCOMPARE(back, text);
}

void TestGzipText::membersFollowEachOther()
{
    // What gzip(1) itself wrote reads; two members read as their texts joined.
    QByteArray text;
    QCOMPARE(gunzipText(knownMember(), text), GzipStatus::Ok);
    QCOMPARE(text, QByteArray("0,1\n1,0\n"));
    QCOMPARE(gunzipText(knownMember() + gzipText("2,3\n"), text), GzipStatus::Ok);
    QCOMPARE(text, QByteArray("0,1\n1,0\n2,3\n"));
}

void TestGzipText::refusesDamage_data()
{
    QTest::addColumn<QByteArray>("compressed");
    const QByteArray whole = knownMember();
    QTest::newRow("magic alone") << QByteArray("\x1f\x8b");
    QTest::newRow("cut short") << whole.left(whole.size() - 5);
    QByteArray flipped = whole;
    flipped[14] = char(flipped[14] ^ 0x40);
    QTest::newRow("a flipped bit") << flipped;
    QByteArray badCheck = whole;
    badCheck[whole.size() - 6] = char(badCheck[whole.size() - 6] ^ 1);
    QTest::newRow("wrong checksum") << badCheck;
    QTest::newRow("other bytes after the end") << whole + "0,1\n";
}

void TestGzipText::refusesDamage()
{
    QFETCH(QByteArray, compressed);
    QByteArray text("stale");
    QCOMPARE(gunzipText(compressed, text), GzipStatus::Corrupt);
    QVERIFY(text.isEmpty());
}

void TestGzipText::refusesMoreThanTheLimit()
{
    const QByteArray text = noisyText(100000);
    const QByteArray compressed = gzipText(text);
    QByteArray out;
    QCOMPARE(gunzipText(compressed, out, text.size()), GzipStatus::Ok);
    QCOMPARE(out.size(), text.size());
    QCOMPARE(gunzipText(compressed, out, text.size() - 1), GzipStatus::TooLarge);
    QVERIFY(out.isEmpty());
    // Zeros compress a thousandfold: the limit holds before they are all out.
    QCOMPARE(gunzipText(gzipText(QByteArray(8 << 20, '0')), out, 1 << 20), GzipStatus::TooLarge);
    QVERIFY(out.isEmpty());
}

void TestGzipText::cancelLeavesNothing()
{
    const QByteArray compressed = gzipText(noisyText(3 << 20));
    int asked = 0;
    ReadPoll poll([&] { return ++asked < 2; }, 1024);
    QByteArray out;
    QCOMPARE(gunzipText(compressed, out, gzipTextLimit, &poll), GzipStatus::Cancelled);
    QCOMPARE(asked, 2);
    QVERIFY(out.isEmpty());
}

void TestGzipText::cancelIsAskedByTheTextMade()
{
    // 32 MiB of text in some 32 KiB: fewer compressed bytes than one step
    // of the poll, so only the text made brings the question.
    const QByteArray compressed = gzipText(QByteArray(32 << 20, '0'));
    QVERIFY(compressed.size() < ReadPoll::defaultStep);
    int asked = 0;
    ReadPoll poll([&] { return ++asked < 2; });
    QByteArray out;
    QCOMPARE(gunzipText(compressed, out, gzipTextLimit, &poll), GzipStatus::Cancelled);
    QCOMPARE(asked, 2);
    QVERIFY(out.isEmpty());
}

void TestGzipText::textPastTheLimitIsCountedNotKept()
{
    // The limit is the same whether the text is kept or counted ahead: one
    // byte more than the text is enough, one byte less is too little, with
    // several members.
    const QByteArray text = QByteArray(12 << 20, '0') + noisyText(1 << 20);
    const QByteArray compressed = gzipText(text) + gzipText(text);
    const qint64 size = 2 * qint64(text.size());
    QByteArray out;
    QCOMPARE(gunzipText(compressed, out, size), GzipStatus::Ok);
    QCOMPARE(out, text + text);
    QCOMPARE(gunzipText(compressed, out, size - 1), GzipStatus::TooLarge);
    QVERIFY(out.isEmpty());
    // Damage past the point where counting starts is still found.
    QByteArray damaged = compressed;
    damaged.chop(3);
    QCOMPARE(gunzipText(damaged, out, size), GzipStatus::Corrupt);
    QVERIFY(out.isEmpty());
}

QTEST_APPLESS_MAIN(TestGzipText)
#include "tst_gzip_text.moc"
