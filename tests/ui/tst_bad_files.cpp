#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "support/fixture_path.h"
#include "support/raised_message.h"
#include "ui/distance_widget.h"
#include "ui/main_widget.h"
#include "ui/user_prompts.h"
#include "ui_test_support.h"

#include <QtTest>
#include <QtWidgets>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Files that load fine and fit each other: two concepts each.
QString goodFile(const QString &name)
{
    return QStringLiteral(CORVANE_TEST_DATA "/") + name;
}

// The committed hostile files.
QString badFile(const QString &name)
{
    return sourcePath(QStringLiteral("tests/data/bad/") + name);
}

// How a hostile file must end.
enum Outcome {
    Loads,       // read as a frame by the reader's rules
    ReaderFails, // one warning with the reader's own message
    Rejected,    // read, but refused because it does not fit the first frame
};

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// Equal values, or both NaN; 0 and -0 differ.
bool sameFloat(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

QString describe(const QList<float> &values)
{
    QStringList parts;
    for (float value : values)
        parts << QString::number(double(value));
    return parts.join(QStringLiteral(", "));
}

QString fileName(const QString &path)
{
    return path.split(QLatin1Char('/')).last();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Number of lines whose cells alone would take several gigabytes:
// 60000 * 60000 floats are 14.4 GB.
constexpr int hugeRowCount = 60000;

} // namespace

class TestBadFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hostileFileBetweenGoodOnes_data();
    void hostileFileBetweenGoodOnes();
    void emptyFileAsTheFirstFrame();
    void nothingLoadedAfterOnlyBadFiles();

private:
    // The path to choose for a row: a committed file or one made now.
    QString prepare(const QString &source);
    void load(const QStringList &paths);

    QTemporaryDir scratch;
    std::unique_ptr<MainWidget> window;
    FakePrompts prompts;
    QListView *framesList = nullptr;
    DistanceWidget *view = nullptr;
};

void TestBadFiles::initTestCase()
{
    registerDistanceFunctions();
    QVERIFY(scratch.isValid());
    QVERIFY2(QFileInfo::exists(badFile(QStringLiteral("nan.csv"))),
             qPrintable(badFile(QStringLiteral("nan.csv"))));
}

void TestBadFiles::init()
{
    prompts = FakePrompts();
    window = showMainWindow(prompts);
    QVERIFY(window);
    framesList = window->findChild<QListView *>(QStringLiteral("framesList"));
    view = window->distanceView();
    QVERIFY(framesList && view);
}

void TestBadFiles::cleanup()
{
    window.reset();
    // An unreadable file must not outlive its row.
    const QString locked = scratch.filePath(QStringLiteral("unreadable.csv"));
    if (QFileInfo::exists(locked))
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);
}

void TestBadFiles::load(const QStringList &paths)
{
    prompts.answer = paths;
    auto *button = window->findChild<QPushButton *>(QStringLiteral("loadFramesButton"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

QString TestBadFiles::prepare(const QString &source)
{
    if (!source.startsWith(QLatin1Char('*')))
        return badFile(source);

    const QString path = scratch.filePath(source.mid(1));
    if (source == QLatin1String("*million_commas.csv")) {
        writeFile(path, QByteArray(1000000, ','));
    } else if (source == QLatin1String("*million_blank_lines.csv")) {
        // Empty lines and lines of white space only, with LF and CR LF ends,
        // then the two rows.
        QByteArray bytes;
        static const char *const blanks[] = { "\n", " \t\n", "\r\n", "  \r\n" };
        for (int i = 0; i < 1000000; ++i)
            bytes += blanks[i % 4];
        bytes += "0,2\n3,0\n";
        writeFile(path, bytes);
    } else if (source == QLatin1String("*gigabyte_rows.csv")) {
        QByteArray bytes;
        for (int i = 0; i < hugeRowCount; ++i)
            bytes += "0\n";
        writeFile(path, bytes);
    } else if (source == QLatin1String("*gigabyte_rows_full_first.csv")) {
        // The first row has as many fields as there are rows; the others do not.
        QByteArray first("0");
        for (int i = 1; i < hugeRowCount; ++i)
            first += ",0";
        QByteArray bytes = first + '\n';
        for (int i = 1; i < hugeRowCount; ++i)
            bytes += "1\n";
        writeFile(path, bytes);
    } else if (source == QLatin1String("*directory.csv")) {
        QDir().mkpath(path);
    } else if (source == QLatin1String("*unreadable.csv")) {
        writeFile(path, "0,1\n1,0\n");
        QFile::setPermissions(path, QFileDevice::Permissions());
    } else if (source.startsWith(QLatin1String("*vanishes"))) {
        writeFile(path, "0,1\n1,0\n");
        // The file goes after the user chose it and before it is read.
        prompts.beforeAnswer = [path] { QFile::remove(path); };
    }
    return path;
}

void TestBadFiles::hostileFileBetweenGoodOnes_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("outcome");
    // For failures: the reason, "%1" standing for the chosen path.
    QTest::addColumn<QString>("reason");
    // For loads: the concept count and the cells, row by row.
    QTest::addColumn<int>("concepts");
    QTest::addColumn<QList<float>>("cells");

    const QString badCount = QStringLiteral("Line [%1] has invalid concept count");
    const QString badValue = QStringLiteral("value at line [%1] index [%2] isn't a valid float");
    const QString cannotOpen = QStringLiteral("Failed to open file [%1]");
    const QList<float> none;

    // The signature's CR LF ends the first line, which holds one field, while
    // the next line (a lone 0x1a) is not blank: more than one row.
    // Its first line holds no number, so it is read as a line of names.
    QTest::newRow("binary data")
        << "binary.png" << int(ReaderFails)
        << QStringLiteral("File [%1] file line [1]: the header has [1] fields; [3] data "
                          "lines need [3] names, or a corner and [3] names")
        << 0 << none;
    QTest::newRow("NUL inside a value")
        << "nul_in_value.csv" << int(ReaderFails) << badValue.arg(2).arg(1) << 0 << none;
    // NUL is not white space, so its line is a third row.
    QTest::newRow("line of NULs") << "nul_line.csv" << int(ReaderFails) << badCount.arg(1) << 0
                                  << none;
    QTest::newRow("UTF-16 LE with BOM") << "utf16le_bom.csv" << int(Loads) << QString() << 2
                                        << QList<float>({ 0.0f, 1.5f, -2.0f, 0.0f });
    QTest::newRow("UTF-16 BE with BOM") << "utf16be_bom.csv" << int(Loads) << QString() << 2
                                        << QList<float>({ 0.0f, 2.5f, 4.0f, 0.0f });
    QTest::newRow("UTF-8 with BOM") << "utf8_bom.csv" << int(Loads) << QString() << 2
                                    << QList<float>({ 0.0f, 6.0f, 7.0f, 0.0f });
    // Only LF ends a line: the whole file is one row of three fields.
    QTest::newRow("CR-only line ends")
        << "cr_only.csv" << int(ReaderFails) << badCount.arg(1) << 0 << none;
    // The diagonal "nan"s are valid numbers and then become 0.
    QTest::newRow("nan") << "nan.csv" << int(Loads) << QString() << 2
                         << QList<float>({ 0.0f, notANumber, 1.0f, 0.0f });
    QTest::newRow("inf") << "inf.csv" << int(Loads) << QString() << 2
                         << QList<float>({ 0.0f, infinity, -infinity, 0.0f });
    QTest::newRow("1e39") << "float_overflow.csv" << int(ReaderFails) << badValue.arg(1).arg(2) << 0
                          << none;
    // No rows at all: a frame of no concepts, which fits no two-concept frame.
    QTest::newRow("empty file") << "empty.csv" << int(Rejected)
                                << QStringLiteral(
                                       "Frames [a.csv] and [empty.csv] are not compatible")
                                << 0 << none;
    // An empty first field marks a line of names; nothing follows it.
    QTest::newRow("million commas")
        << "*million_commas.csv" << int(ReaderFails)
        << QStringLiteral("File [%1] file line [1]: the header is followed by no data line") << 0
        << none;
    QTest::newRow("million blank lines") << "*million_blank_lines.csv" << int(Loads) << QString()
                                         << 2 << QList<float>({ 0.0f, 2.0f, 3.0f, 0.0f });
    QTest::newRow("rows for gigabytes")
        << "*gigabyte_rows.csv" << int(ReaderFails) << badCount.arg(1) << 0 << none;
    QTest::newRow("rows for gigabytes, full first row")
        << "*gigabyte_rows_full_first.csv" << int(ReaderFails) << badCount.arg(2) << 0 << none;
    QTest::newRow("directory") << "*directory.csv" << int(ReaderFails) << cannotOpen << 0 << none;
    QTest::newRow("unreadable") << "*unreadable.csv" << int(ReaderFails) << cannotOpen << 0 << none;
    QTest::newRow("vanishes after the choice")
        << "*vanishes.csv" << int(ReaderFails) << cannotOpen << 0 << none;
    // The path reaches the message intact: non-ASCII characters, and format
    // directives that must stay plain text.
    QTest::newRow("vanishes, non-ASCII name")
        << QStringLiteral("*vanishes-\u00e9t\u00e9-\u65e5.csv") << int(ReaderFails) << cannotOpen
        << 0 << none;
    QTest::newRow("vanishes, name with format directives")
        << "*vanishes-100%s%n%d%%.csv" << int(ReaderFails) << cannotOpen << 0 << none;
}

void TestBadFiles::hostileFileBetweenGoodOnes()
{
    QFETCH(QString, source);
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    QFETCH(int, concepts);
    QFETCH(QList<float>, cells);

    const QString path = prepare(source);
    if (source == QLatin1String("*unreadable.csv")) {
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("this user may read a file without read permission (root?): "
                  "chmod 000 cannot make it unreadable");
    }
    if (reason.contains(QLatin1String("%1")))
        reason = reason.arg(path);

    const QString first = goodFile(QStringLiteral("a.csv"));
    const QString last = goodFile(QStringLiteral("c.csv"));
    load({ first, path, last });
    prompts.beforeAnswer = nullptr;

    QStringList shown({ "a.csv", "c.csv" });
    if (outcome == Loads) {
        QVERIFY2(prompts.warnings.empty(),
                 qPrintable(prompts.warnings.empty() ? QString()
                                                     : prompts.warnings.front().detailedText));
        shown.insert(1, fileName(path));
    } else {
        QCOMPARE(prompts.warnings.size(), size_t(1));
        const FakePrompts::Warning &warning = prompts.warnings.front();
        QCOMPARE(warning.title, QStringLiteral("Warning!!!"));
        QCOMPARE(warning.text, QStringLiteral("Failed to load file: ") + path);
        // The detailed text: what was wrong in plain words, a blank line, then
        // the message as raised (its module and source line, then the reason).
        QVERIFY2(!warnedExplanation(warning.detailedText).isEmpty(),
                 qPrintable(warning.detailedText));
        QCOMPARE(messageText(warnedMessage(warning.detailedText)), reason);
    }

    // The good files around it are read as usual.
    const std::vector<Frame *> frames = view->shownFrames();
    QCOMPARE(frameNames(frames), shown);
    QCOMPARE(view->currentCenterFrame(), frames.front());
    QStringList sorted = shown;
    sorted.sort();
    QCOMPARE(listTexts(framesList), sorted);
    QCOMPARE(view->currentDistances().size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const float expected = simpleDistance(*frames.front(), *frames[i]);
        QVERIFY2(sameFloat(view->currentDistances()[i], expected), qPrintable(frames[i]->name()));
    }

    if (outcome == Loads) {
        const Frame *hostile = frames[1];
        QCOMPARE(hostile->conceptCount(), concepts);
        QList<float> actual;
        for (int r = 0; r < concepts; ++r) {
            for (int c = 0; c < concepts; ++c)
                actual << hostile->cell(r, c);
        }
        QCOMPARE(actual.size(), cells.size());
        for (qsizetype i = 0; i < cells.size(); ++i)
            QVERIFY2(sameFloat(actual[i], cells[i]),
                     qPrintable(describe(actual) + QStringLiteral(" <> ") + describe(cells)));
    }

    // The chart draws whatever was loaded, non-finite distances included.
    const QImage shot = window->grab().toImage();
    QVERIFY(!shot.isNull());
    QVERIFY(!view->needsRedraw());

    // And the window goes on working: a plain load afterwards.
    load({ goodFile(QStringLiteral("b.csv")) });
    QCOMPARE(prompts.warnings.size(), size_t(outcome == Loads ? 0 : 1));
    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "b.csv" }));
    QCOMPARE(listTexts(framesList), QStringList({ "b.csv" }));
}

void TestBadFiles::emptyFileAsTheFirstFrame()
{
    // A file without rows is a valid frame of no concepts; when it comes
    // first, the frames after it are the ones that do not fit.
    const QString empty = badFile(QStringLiteral("empty.csv"));
    const QString other = goodFile(QStringLiteral("a.csv"));
    load({ empty, other });
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings.front().text, QStringLiteral("Failed to load file: ") + other);
    QCOMPARE(messageText(warnedMessage(prompts.warnings.front().detailedText)),
             QStringLiteral("Frames [empty.csv] and [a.csv] are not compatible"));
    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "empty.csv" }));
    QCOMPARE(view->currentCenterFrame()->conceptCount(), 0);

    // Every measure, both extremes and a paint cope with a frame of no cells.
    auto *measures = window->findChild<QListWidget *>(QStringLiteral("distanceList"));
    QVERIFY(measures);
    for (int row = 0; row < measures->count(); ++row) {
        const QPoint point = measures->visualItemRect(measures->item(row)).center();
        QTest::mouseClick(measures->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(measures->viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(view->distanceFunction(), measures->item(row)->text());
        QCOMPARE(view->currentDistances().size(), size_t(1));
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("loadMinButton")),
                          Qt::LeftButton);
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("loadMaxButton")),
                          Qt::LeftButton);
        QCOMPARE(view->currentCenterFrame(), view->shownFrames().front());
        QVERIFY(!window->grab().isNull());
    }
}

void TestBadFiles::nothingLoadedAfterOnlyBadFiles()
{
    const QString overflow = badFile(QStringLiteral("float_overflow.csv"));
    const QString binary = badFile(QStringLiteral("binary.png"));
    load({ overflow, binary });
    QCOMPARE(prompts.warnings.size(), size_t(2));
    QCOMPARE(prompts.warnings[0].text, QStringLiteral("Failed to load file: ") + overflow);
    QCOMPARE(prompts.warnings[1].text, QStringLiteral("Failed to load file: ") + binary);
    QVERIFY(view->shownFrames().empty());
    QCOMPARE(view->currentCenterFrame(), nullptr);
    QCOMPARE(rowCount(framesList), 0);

    // The empty window still takes every command.
    auto *measures = window->findChild<QListWidget *>(QStringLiteral("distanceList"));
    QVERIFY(measures);
    const QPoint point = measures->visualItemRect(measures->item(0)).center();
    QTest::mouseClick(measures->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(measures->viewport(), Qt::LeftButton, {}, point);
    QCOMPARE(view->distanceFunction(), measures->item(0)->text());
    QVERIFY(view->currentDistances().empty());
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("loadMinButton")),
                      Qt::LeftButton);
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("loadMaxButton")),
                      Qt::LeftButton);
    QTest::mouseDClick(view, Qt::LeftButton, {}, view->rect().center());
    QCOMPARE(view->currentCenterFrame(), nullptr);
    QVERIFY(!window->grab().isNull());
    QVERIFY(!view->needsRedraw());

    load({ goodFile(QStringLiteral("a.csv")) });
    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "a.csv" }));
}

QTEST_MAIN(TestBadFiles)
#include "tst_bad_files.moc"
