/*
 * Puts a list model on top of a SeriesModel and checks its rows, item roles, signals and shortened
 * names. The series model holds the frames in load order together with the marks and the centre;
 * the list sorts them by name, so a row number and a frame index are different things and must be
 * converted. Checking a row writes through to the series, and changes made in the series come back
 * as dataChanged or modelReset. The last test feeds the list's indexes to the delegate that
 * shortens long names.
 */
#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "series/series_model.h"
#include "support/fixture_path.h"
#include "ui/frames_list_model.h"
#include "ui/item_delegates.h"
#include "ui_test_support.h"

#include <QFont>
#include <QIcon>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

class TestFramesListModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsSortedByNameEachFrameOnce_data();
    void rowsSortedByNameEachFrameOnce();
    void namesShownAsWrittenKeptAsRead();
    void checkingARowMarksItsFrame();
    void marksAndCentreMadeElsewhereReachTheRows();
    void framesWithoutNumbersCarryAWarning();
    void triangularFramesAreNoted();
    void reloadResetsTheRows();
    void longNamesLoseWhatTheSeriesSharesFirst();
};

void TestFramesListModel::initTestCase()
{
    registerDistanceFunctions();
}

void TestFramesListModel::rowsSortedByNameEachFrameOnce_data()
{
    QTest::addColumn<QStringList>("names");
    // Entry r is the load index of the frame expected at row r. For the names b, a, b, a the two
    // a's are frames 1 and 3 and take the first rows, which gives 1, 3, 0, 2.
    QTest::addColumn<QList<int>>("rowFrames");

    QTest::newRow("load order sorted") << QStringList({ "a", "b", "c" }) << QList<int>({ 0, 1, 2 });
    QTest::newRow("reversed") << QStringList({ "c", "b", "a" }) << QList<int>({ 2, 1, 0 });
    // A repeated name has a row per frame, in load order.
    QTest::newRow("two pairs of one name")
        << QStringList({ "b", "a", "b", "a" }) << QList<int>({ 1, 3, 0, 2 });
    QTest::newRow("one name three times")
        << QStringList({ "x", "x", "x" }) << QList<int>({ 0, 1, 2 });
    // By UTF-16 code units: capitals before small letters.
    QTest::newRow("case") << QStringList({ "b", "B", "a" }) << QList<int>({ 1, 2, 0 });
}

void TestFramesListModel::rowsSortedByNameEachFrameOnce()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, rowFrames);
    // All values are equal, so only names and load order can decide the rows. The frames are
    // declared before both models and so outlive them, which matters because the series is handed
    // pointers.
    const Series frames(std::vector<float>(size_t(names.size()), 1.0f), names);
    SeriesModel series;
    series.setFrames(frames.frames);
    FramesListModel list(&series);

    QCOMPARE(list.rowCount(), names.size());
    for (int row = 0; row < rowFrames.size(); ++row) {
        const QModelIndex index = list.index(row);
        QCOMPARE(index.data(FramesListModel::FrameIndexRole).toInt(), rowFrames[row]);
        // The two lookups must be exact inverses. With x, x, x a search by name could not tell the
        // frames apart and would return the same row for all three.
        QCOMPARE(list.frameIndexOfRow(row), rowFrames[row]);
        QCOMPARE(list.rowOfFrame(rowFrames[row]), row);
        QCOMPARE(index.data().toString(), names[rowFrames[row]]);
    }
    // The row just past the end and the frame index -1 both answer -1 instead of reading outside
    // the mapping.
    QCOMPARE(list.frameIndexOfRow(names.size()), -1);
    QCOMPARE(list.rowOfFrame(-1), -1);
}

void TestFramesListModel::namesShownAsWrittenKeptAsRead()
{
    // The hex escape ends at the bracket, which is no hex digit, so the name holds a single ESC
    // character followed by [31m.csv.
    const QString raw = QStringLiteral("a\x1b[31m.csv");
    const Series frames({ 1.0f }, { raw });
    SeriesModel series;
    series.setFrames(frames.frames);
    FramesListModel list(&series);
    // The display text spells the control character out as four visible characters, while
    // FrameNameRole still returns the name unchanged for code that needs the real one.
    QCOMPARE(list.index(0).data().toString(), QStringLiteral("a\\x1B[31m.csv"));
    QCOMPARE(list.index(0).data(FramesListModel::FrameNameRole).toString(), raw);
}

void TestFramesListModel::checkingARowMarksItsFrame()
{
    // Two frames share a name, so a mark stored by name would hit both of them; only frame 2 may
    // change.
    const Series frames({ 1, 2, 3 }, { "same.csv", "other.csv", "same.csv" });
    SeriesModel series;
    series.setFrames(frames.frames);
    FramesListModel list(&series);
    // Rows: other.csv (frame 1), same.csv (frame 0), same.csv (frame 2).
    QCOMPARE(list.frameIndexOfRow(2), 2);
    QVERIFY(list.flags(list.index(2)) & Qt::ItemIsUserCheckable);

    QVERIFY(list.setData(list.index(2), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(series.markedFlags(), std::vector<int>({ 0, 0, 1 }));
    QCOMPARE(list.index(2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Row 1 has the same name as row 2 but is frame 0, and stays unchecked.
    QCOMPARE(list.index(1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(list.index(2).data(Qt::ToolTipRole).toString().contains("Marked for comparison"));

    QVERIFY(list.setData(list.index(2), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(series.markedFlags(), std::vector<int>({ 0, 0, 0 }));
    // Only the check box is editable.
    QVERIFY(!list.setData(list.index(0), QStringLiteral("renamed"), Qt::EditRole));
}

void TestFramesListModel::marksAndCentreMadeElsewhereReachTheRows()
{
    const Series frames({ 1, 2, 3 }, { "c", "a", "b" });
    SeriesModel series;
    series.setFrames(frames.frames);
    FramesListModel list(&series);
    // Created after the frames are set, so the spy sees only the changes made below.
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);

    // The centre, c, is the last row: bold, with the centre's dot.
    QVERIFY(list.index(2).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!list.index(2).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(list.index(2).data(Qt::ToolTipRole).toString(), QStringLiteral("Centre frame"));
    QVERIFY(!list.index(0).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(list.index(0).data(Qt::DecorationRole).value<QIcon>().isNull());

    // Frame 1 is a, at row 0. Both the old and the new centre's row have to change their look, and
    // the test leaves open how many signals that takes.
    series.setCenterIndex(1);
    QVERIFY(changed.count() >= 1);
    QVERIFY(list.index(0).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!list.index(2).data(Qt::FontRole).value<QFont>().bold());

    // The centre change may have sent several signals, so the mark is counted from here; it must
    // send exactly one.
    const int before = changed.count();
    series.setMarked(0, true);
    QCOMPARE(changed.count(), before + 1);
    // Frame 0 is c and sits in the last row, so the mark has to be translated from frame index to
    // row.
    QCOMPARE(list.index(2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(list.index(0).data(Qt::ToolTipRole).toString(), QStringLiteral("Centre frame"));
}

void TestFramesListModel::framesWithoutNumbersCarryAWarning()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Series frames({ 1, nan }, { "a", "hole" });
    SeriesModel series;
    series.setFrames(frames.frames);
    // Marked before the list exists, so the list must read the marks already present and not rely
    // on signals alone. The mark's line comes first in the tip, the warning after it.
    series.setMarked(1, true);
    FramesListModel list(&series);
    const QString tip = list.index(1).data(Qt::ToolTipRole).toString();
    QCOMPARE(tip, QStringLiteral("Marked for comparison\nHolds values that are not numbers (nan or "
                                 "inf): its distances are not numbers, so it sits in the column "
                                 "at the chart's right edge"));
    QVERIFY(!list.index(1).data(Qt::DecorationRole).value<QIcon>().isNull());
    // The warning wins over the centre's dot.
    const qint64 warning = list.index(1).data(Qt::DecorationRole).value<QIcon>().cacheKey();
    // The key identifies an icon's content. Comparing it between calls works only if the model
    // hands out the same icon again, since a newly drawn one would have another key.
    const qint64 dot = list.index(0).data(Qt::DecorationRole).value<QIcon>().cacheKey();
    QVERIFY(warning != dot);
    // Frame 1 now has a claim to both icons and keeps the warning; row 0 loses its dot and has
    // none.
    series.setCenterIndex(1);
    QCOMPARE(list.index(1).data(Qt::DecorationRole).value<QIcon>().cacheKey(), warning);
    QVERIFY(list.index(0).data(Qt::DecorationRole).value<QIcon>().isNull());
}

void TestFramesListModel::triangularFramesAreNoted()
{
    // The same three concepts, once with a whole triangle left empty and once in full.
    QTemporaryDir dir;
    // The cell of row a, column b is empty here. Filled from its mirror cell it becomes 0.5, the
    // value that the square file writes out.
    const QString triangle =
        writeFixture(dir, QStringLiteral("triangle.csv"), ",a,b\na,1,\nb,0.5,1\n");
    const QString square =
        writeFixture(dir, QStringLiteral("square.csv"), ",a,b\na,1,0.5\nb,0.5,1\n");
    Frame first, second;
    first.load(triangle);
    second.load(square);
    // Checked first, because the tips below depend on this flag, the only difference in how the
    // two frames were read.
    QVERIFY(first.wasFilledBySymmetry());
    QVERIFY(!second.wasFilledBySymmetry());
    SeriesModel series;
    // The triangular frame is loaded first and so becomes the centre, which makes its tip carry
    // two notes joined by a line break; the other frame has none and an empty tip.
    series.setFrames({ &first, &second });
    FramesListModel list(&series);
    const QString note = QStringLiteral("Read from a triangular file: the missing triangle was "
                                        "filled from the other by symmetry");
    // Rows by name: square, then triangle (the centre).
    QCOMPARE(list.index(1).data(FramesListModel::FrameNameRole).toString(),
             QStringLiteral("triangle.csv"));
    QCOMPARE(list.index(1).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Centre frame\n") + note);
    QCOMPARE(list.index(0).data(Qt::ToolTipRole).toString(), QString());
}

void TestFramesListModel::reloadResetsTheRows()
{
    const Series first({ 1, 2, 3 });
    const Series second({ 4, 5 }, { "z", "y" });
    SeriesModel series;
    series.setFrames(first.frames);
    FramesListModel list(&series);
    // Attached after the first setFrames, so the two resets expected are one for clearing and one
    // for the new frames.
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    series.clearFrames();
    QCOMPARE(list.rowCount(), 0);
    series.setFrames(second.frames);
    QCOMPARE(reset.count(), 2);
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.index(0).data().toString(), QStringLiteral("y"));
    // The names arrive as z, y, so row 0 shows y, which is frame 1. A mapping left over from the
    // first series would not give that.
    QCOMPARE(list.frameIndexOfRow(0), 1);
}

void TestFramesListModel::longNamesLoseWhatTheSeriesSharesFirst()
{
    const QStringList names = { QStringLiteral("rolling window 1970Q2-1975Q1.csv"),
                                QStringLiteral("rolling window 1970Q3-1975Q2.csv"),
                                QStringLiteral("rolling window 1971Q1-1975Q4.csv") };
    const Series frames(std::vector<float>(3, 1.0f), names);
    SeriesModel series;
    series.setFrames(frames.frames);
    FramesListModel list(&series);
    QCOMPARE(list.sharedNames(), sharedNameParts(names));
    ShortNameDelegate delegate;
    // Braces are needed, since with parentheses this line would declare a function. The same
    // default font serves the option and the widths below, so the row sizes fit the text being
    // measured.
    const QFontMetrics metrics { QFont() };
    for (int row = 0; row < 3; ++row) {
        const QModelIndex index = list.index(row);
        // The names agree for 18 characters, up to "197", but the shared prefix ends at 15, after
        // the space, so that the year is not cut in half. The suffix of 4 is ".csv".
        QCOMPARE(index.data(ShortNameDelegate::SharedPrefixRole).toInt(), 15);
        QCOMPARE(index.data(ShortNameDelegate::SharedSuffixRole).toInt(), 4);
        const QString whole = names[list.frameIndexOfRow(row)];
        QStyleOptionViewItem option;
        option.font = QFont();
        option.fontMetrics = metrics;
        // A row a little narrower than the whole name with its check box.
        option.rect = QRect(0, 0, metrics.horizontalAdvance(whole) + 10, 20);
        // Each name has 32 characters, so 32 - 19 = 13 remain between prefix and suffix:
        // "1970Q2-1975Q1" for the first one. An ellipsis stands in for the prefix, and none marks
        // the dropped suffix.
        QCOMPARE(delegate.shownText(option, index),
                 QStringLiteral("\u2026") + whole.mid(15, whole.size() - 19));
        // With 80 extra pixels the check box and the full name both fit, so nothing may be
        // shortened.
        option.rect = QRect(0, 0, metrics.horizontalAdvance(whole) + 80, 20);
        QCOMPARE(delegate.shownText(option, index), whole);
    }
}

QTEST_MAIN(TestFramesListModel)
#include "tst_frames_list_model.moc"
