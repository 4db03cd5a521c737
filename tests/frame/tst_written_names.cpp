/*
 * Checks how file names are put into text files. Names that hold a lone surrogate, which is what
 * decodeFileName() makes of a byte that is not UTF-8, are written with escapes, and other names
 * are written unchanged. The first two tests take one name at a time through needsWrittenEscape()
 * and writtenName(). The last one gives whole lists to writtenNames() and checks that two written
 * names are equal exactly when the names themselves are.
 */
#include "frame/file_access.h"
#include "frame/written_names.h"

#include <QRandomGenerator>
#include <QtTest>

#include <vector>

namespace {

// Whether `text` goes to UTF-8 and back as it is: no lone surrogate.
bool isFaithfulText(const QString &text)
{
    return QString::fromUtf8(text.toUtf8()) == text;
}

} // namespace

class TestWrittenNames : public QObject
{
    Q_OBJECT

private slots:
    void textIsWrittenAsItIs_data();
    void textIsWrittenAsItIs();
    void loneSurrogatesAreEscaped_data();
    void loneSurrogatesAreEscaped();
    void namesOfOneFileStayApart_data();
    void namesOfOneFileStayApart();
};

void TestWrittenNames::textIsWrittenAsItIs_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("corr.csv");
    QTest::newRow("a folder") << QStringLiteral("2019/corr.csv");
    // The backslash stays single: a name without a lone surrogate needs no escape, even if it
    // looks like one.
    QTest::newRow("the escape as text") << QStringLiteral("bad\\uDCFF.csv");
    QTest::newRow("backslashes") << QStringLiteral("a\\\\b\\");
    QTest::newRow("control characters") << QStringLiteral("a\x1b[0m\tb\n");
    QTest::newRow("beyond the BMP") << QString::fromUtf8("\xf0\x9f\x98\x80.csv");
    QTest::newRow("replacement mark") << QString::fromUtf8("bad\xef\xbf\xbd.csv");
    QTest::newRow("empty") << QString();
}

void TestWrittenNames::textIsWrittenAsItIs()
{
    QFETCH(QString, name);
    QVERIFY(!needsWrittenEscape(name));
    QCOMPARE(writtenName(name), name);
    // The same name twice is one file given twice, so no number is added to tell them apart.
    QCOMPARE(writtenNames({ name, name }), (std::vector<QString> { name, name }));
}

void TestWrittenNames::loneSurrogatesAreEscaped_data()
{
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<QString>("written");
    // The byte sits in the low part of the surrogate: 0xDC00 + 0xFF is 0xDCFF.
    QTest::newRow("one byte") << QByteArray("bad\xff.csv") << QStringLiteral("bad\\uDCFF.csv");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9") << QStringLiteral("caf\\uDCE9");
    // E2 82 begins a three-byte sequence that the dot cuts off, and each of the two bytes gets its
    // own escape.
    QTest::newRow("cut sequence") << QByteArray("\xe2\x82.csv")
                                  << QStringLiteral("\\uDCE2\\uDC82.csv");
    // Once a name needs an escape, its own backslashes are doubled, so that they cannot be read as
    // the start of one.
    QTest::newRow("with a backslash") << QByteArray("a\\b\xfe") << QStringLiteral("a\\\\b\\uDCFE");
    QTest::newRow("beside valid UTF-8")
        << QByteArray("\xc3\xa9\xff") << QString::fromUtf8("\xc3\xa9\\uDCFF");
}

void TestWrittenNames::loneSurrogatesAreEscaped()
{
    QFETCH(QByteArray, fileName);
    QFETCH(QString, written);
    const QString name = decodeFileName(fileName);
    QVERIFY(needsWrittenEscape(name));
    QCOMPARE(writtenName(name), written);
    QVERIFY(isFaithfulText(writtenName(name)));
}

void TestWrittenNames::namesOfOneFileStayApart_data()
{
    QTest::addColumn<QStringList>("names");
    // Pieces that make names read alike once written: bytes that are not
    // UTF-8, their escapes and backslashes as text, '?', numbered copies.
    const QStringList pieces { decodeFileName("\xff"),      decodeFileName("\xfe"),
                               QStringLiteral("\\uDCFF"),   QStringLiteral("\\"),
                               QStringLiteral("\\\\uDCFF"), QStringLiteral("?"),
                               QStringLiteral(" (2)"),      QStringLiteral("a"),
                               QString(QChar(0xd800)) };
    // The fixed seed gives the same 300 rows in each run, so a failing row can be run again by its
    // number.
    QRandomGenerator random(7);
    for (int row = 0; row < 300; ++row) {
        QStringList names;
        const int count = 2 + int(random.bounded(6));
        for (int i = 0; i < count; ++i) {
            // About one in four of the later names repeats an earlier one, which tests that equal
            // names stay equal.
            if (!names.isEmpty() && random.bounded(4) == 0) {
                names << names[qsizetype(random.bounded(int(names.size())))];
                continue;
            }
            QString name;
            const int length = 1 + int(random.bounded(3));
            for (int k = 0; k < length; ++k)
                name += pieces[qsizetype(random.bounded(int(pieces.size())))];
            names << name;
        }
        // Now and then a name as another's is written, as text.
        if (random.bounded(2) == 0)
            names << writtenName(names[qsizetype(random.bounded(int(names.size())))]);
        QTest::addRow("%d", row) << names;
    }
    // The byte FF is written like the fourth name, and its numbered form is already taken by the
    // fifth, so numbering has to look further than (2).
    QTest::newRow("bytes, '?' and the escape as text")
        << QStringList { decodeFileName("bad\xff.csv"), decodeFileName("bad\xfe.csv"),
                         QStringLiteral("bad?.csv"), QStringLiteral("bad\\uDCFF.csv"),
                         QStringLiteral("bad\\uDCFF.csv (2)") };
}

void TestWrittenNames::namesOfOneFileStayApart()
{
    QFETCH(QStringList, names);
    const std::vector<QString> written =
        writtenNames(std::vector<QString>(names.begin(), names.end()));
    QCOMPARE(written.size(), size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &mine = written[size_t(i)];
        QVERIFY2(isFaithfulText(mine), qPrintable(mine));
        // Only an escaped name may get a suffix, hence the weaker startsWith() for those.
        if (!needsWrittenEscape(names[i]))
            QCOMPARE(mine, names[i]);
        else
            QVERIFY(mine.startsWith(writtenName(names[i])));
        for (qsizetype j = 0; j < names.size(); ++j)
            QCOMPARE(mine == written[size_t(j)], names[i] == names[j]);
    }
}

QTEST_APPLESS_MAIN(TestWrittenNames)
#include "tst_written_names.moc"
