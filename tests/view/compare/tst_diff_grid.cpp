#include "view/compare/diff_grid.h"

#include "view/compare/diff_text.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QtTest>

namespace {

const QRgb white = qRgb(255, 255, 255);

// The labels alone, as drawLabels draws them on white.
QImage drawnLabels(const QSize &size, const std::vector<QString> &names)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawLabels(painter, diffGrid(size.width(), size.height(), 0, int(names.size())), names);
    return image;
}

// The rectangle around every pixel that is not white, or an empty one.
QRect inkBounds(const QImage &image, const QRect &area)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((image.pixel(x, y) | 0xff000000u) != white)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace

class TestDiffGrid : public QObject
{
    Q_OBJECT

private slots:
    void cellSize_data();
    void cellSize();
    void labelCells();
    void stretchedMatrixCell_data();
    void stretchedMatrixCell();
    void gridCellAt_data();
    void gridCellAt();
    void fittedLabel_data();
    void fittedLabel();
    void shortLabelsDrawAsBefore();
    void longLabelsStayInTheirCells_data();
    void longLabelsStayInTheirCells();
    void textsShowNamesAsWritten_data();
    void textsShowNamesAsWritten();
};

void TestDiffGrid::cellSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("cellW");
    QTest::addColumn<int>("cellH");

    // 703 = 4 * 175 + 3 and 517 = 4 * 129 + 1.
    QTest::newRow("703 x 517, 3 concepts") << 703 << 517 << 0 << 3 << 175 << 129;
    // 517 - 34 = 483 = 4 * 120 + 3.
    QTest::newRow("703 x 517, 3 concepts under a 34 pixel caption")
        << 703 << 517 << 34 << 3 << 175 << 120;
    QTest::newRow("640 x 480, no remainder") << 640 << 480 << 0 << 3 << 160 << 120;
    QTest::newRow("one concept halves the area") << 101 << 51 << 0 << 1 << 50 << 25;
    QTest::newRow("no concepts: a single label cell") << 300 << 200 << 20 << 0 << 300 << 180;
    QTest::newRow("more concepts than pixels") << 5 << 5 << 0 << 9 << 0 << 0;
}

void TestDiffGrid::cellSize()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, top);
    QFETCH(int, n);
    const DiffGrid grid = diffGrid(width, height, top, n);
    QCOMPARE(grid.width, width);
    QCOMPARE(grid.height, height);
    QCOMPARE(grid.top, top);
    QTEST(grid.cellW, "cellW");
    QTEST(grid.cellH, "cellH");
}

void TestDiffGrid::labelCells()
{
    const DiffGrid grid = diffGrid(703, 517, 34, 3);
    // The label row sits right under the caption, the label column at the left edge.
    QCOMPARE(labelRowCell(grid, 1), QRect(175, 34, 175, 120));
    QCOMPARE(labelRowCell(grid, 3), QRect(525, 34, 175, 120));
    QCOMPARE(labelColumnCell(grid, 1), QRect(0, 154, 175, 120));
    QCOMPARE(labelColumnCell(grid, 3), QRect(0, 394, 175, 120));
}

void TestDiffGrid::stretchedMatrixCell_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("i");
    QTest::addColumn<int>("j");
    QTest::addColumn<QRect>("expected");

    // 703 x 517 under a 34 pixel caption: cells of 175 x 120, grid from row 34.
    QTest::newRow("first cell") << 3 << 0 << 0 << QRect(175, 154, 175, 120);
    QTest::newRow("inner cell") << 3 << 1 << 1 << QRect(350, 274, 175, 120);
    // x = 525, so the last column is 703 - 525 = 178 wide.
    QTest::newRow("last column reaches the right edge") << 3 << 0 << 2 << QRect(525, 154, 178, 120);
    // y = 34 + 360 = 394, so the last row is 517 - 394 = 123 high.
    QTest::newRow("last row reaches the bottom edge") << 3 << 2 << 0 << QRect(175, 394, 175, 123);
    QTest::newRow("corner cell reaches both") << 3 << 2 << 2 << QRect(525, 394, 178, 123);
    // One concept: cells of 351 x 241; the only matrix cell is both last row and column.
    QTest::newRow("single concept") << 1 << 0 << 0 << QRect(351, 275, 352, 242);
}

void TestDiffGrid::stretchedMatrixCell()
{
    QFETCH(int, n);
    QFETCH(int, i);
    QFETCH(int, j);
    const DiffGrid grid = diffGrid(703, 517, 34, n);
    const QRect cell = ::stretchedMatrixCell(grid, n, i, j);
    QTEST(cell, "expected");
    if (j == n - 1)
        QCOMPARE(cell.x() + cell.width(), grid.width);
    if (i == n - 1)
        QCOMPARE(cell.y() + cell.height(), grid.height);
}

void TestDiffGrid::gridCellAt_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("stretched");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    // 703 x 517 under a 34 pixel caption: cells of 175 x 120 from row 34; the
    // matrix's last column has 3 pixels more, its last row 3 rows more.
    for (const bool stretched : { false, true }) {
        const char *kind = stretched ? "stretched" : "plain";
        QTest::addRow("%s: caption", kind) << QPoint(10, 33) << stretched << -1 << -1;
        QTest::addRow("%s: corner cell", kind) << QPoint(0, 34) << stretched << 0 << 0;
        QTest::addRow("%s: last pixel of label 1", kind) << QPoint(349, 153) << stretched << 0 << 1;
        QTest::addRow("%s: first pixel of label 2", kind) << QPoint(350, 34) << stretched << 0 << 2;
        QTest::addRow("%s: label column", kind) << QPoint(174, 394) << stretched << 3 << 0;
        QTest::addRow("%s: matrix cell", kind) << QPoint(175, 154) << stretched << 1 << 1;
        QTest::addRow("%s: last matrix cell", kind) << QPoint(699, 513) << stretched << 3 << 3;
        // Labels never stretch.
        QTest::addRow("%s: right of the last label", kind)
            << QPoint(700, 40) << stretched << -1 << -1;
        QTest::addRow("%s: under the last label", kind) << QPoint(40, 514) << stretched << -1 << -1;
        QTest::addRow("%s: left of the widget", kind) << QPoint(-1, 200) << stretched << -1 << -1;
        QTest::addRow("%s: right of the widget", kind) << QPoint(703, 200) << stretched << -1 << -1;
        QTest::addRow("%s: below the widget", kind) << QPoint(200, 517) << stretched << -1 << -1;
    }
    // The remainder belongs to the last matrix column and row only when stretched.
    QTest::newRow("plain: right remainder") << QPoint(701, 200) << false << -1 << -1;
    QTest::newRow("stretched: right remainder") << QPoint(701, 200) << true << 1 << 3;
    QTest::newRow("plain: bottom remainder") << QPoint(200, 515) << false << -1 << -1;
    QTest::newRow("stretched: bottom remainder") << QPoint(200, 515) << true << 3 << 1;
    QTest::newRow("stretched: both remainders") << QPoint(702, 516) << true << 3 << 3;
}

void TestDiffGrid::gridCellAt()
{
    QFETCH(QPoint, point);
    QFETCH(bool, stretched);
    const DiffGrid grid = diffGrid(703, 517, 34, 3);
    const GridHit hit = ::gridCellAt(grid, 3, stretched, point);
    QTEST(hit.row, "row");
    QTEST(hit.column, "column");
    // The hit is the cell that is drawn there.
    if (hit.row >= 0)
        QVERIFY(gridCell(grid, 3, stretched, hit.row, hit.column).contains(point));

    // A tooltip there: none off the cells and on the corner, a label's name
    // on the labels, and the matrix cell for the view to describe.
    const std::vector<QString> names { QStringLiteral("first"), QStringLiteral("second"),
                                       QStringLiteral("third") };
    GridToolTip target;
    const bool shown = gridToolTipAt(grid, names, stretched, point, &target);
    QCOMPARE(shown, hit.row >= 0 && !(hit.row == 0 && hit.column == 0));
    if (!shown)
        return;
    QCOMPARE(target.hit.row, hit.row);
    QCOMPARE(target.hit.column, hit.column);
    QCOMPARE(target.area, gridCell(grid, 3, stretched, hit.row, hit.column));
    const int label = hit.row == 0 ? hit.column : hit.column == 0 ? hit.row : 0;
    QCOMPARE(target.labelText, label > 0 ? labelToolTip(names[size_t(label - 1)]) : QString());
}

void TestDiffGrid::fittedLabel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("elided");

    QTest::newRow("single letter") << "A" << 40 << false;
    QTest::newRow("two letters") << "AB" << 40 << false;
    QTest::newRow("name that fits") << "infl" << 60 << false;
    QTest::newRow("long name") << "realgdp_growth_quarterly" << 60 << true;
    QTest::newRow("long name in a tiny cell") << "unemployment" << 6 << true;
    // Nothing shorter fits: the letter stays, and drawing cuts it at the cell's edges.
    QTest::newRow("letter wider than its cell") << "W" << 2 << false;
}

void TestDiffGrid::fittedLabel()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(bool, elided);
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    const QFontMetrics metrics = painter.fontMetrics();
    const QString text = ::fittedLabel(metrics, name, width);
    QCOMPARE(text != name, elided);
    if (!elided)
        return;
    // Elided on the right within a 2 pixel margin each side, or dropped.
    QVERIFY2(text.isEmpty() || text.endsWith(QChar(0x2026)), qPrintable(text));
    QVERIFY(name.startsWith(text.chopped(text.isEmpty() ? 0 : 1)));
    if (width > 4 && !text.isEmpty())
        QVERIFY(metrics.horizontalAdvance(text) <= width - 4);
}

void TestDiffGrid::shortLabelsDrawAsBefore()
{
    // Names that fit are drawn plainly, centred in their cells, as always.
    const std::vector<QString> names { "A", "B", "C" };
    const QSize size(703, 517);
    const QImage drawn = drawnLabels(size, names);
    QImage plain(size, QImage::Format_RGB32);
    plain.fill(Qt::white);
    QPainter painter(&plain);
    painter.setPen(QColor(100, 100, 100));
    const DiffGrid grid = diffGrid(703, 517, 0, 3);
    for (int c = 1; c <= 3; ++c) {
        painter.drawText(labelRowCell(grid, c), Qt::AlignCenter, names[size_t(c - 1)]);
        painter.drawText(labelColumnCell(grid, c), Qt::AlignCenter, names[size_t(c - 1)]);
    }
    painter.end();
    QCOMPARE(drawn, plain);
    QVERIFY(inkBounds(drawn, drawn.rect()).isValid());
}

void TestDiffGrid::longLabelsStayInTheirCells_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("701 x 613") << QSize(701, 613);
    QTest::newRow("301 x 203, narrow cells") << QSize(301, 203);
    // Cells 12 pixels high: lower than a line of text.
    QTest::newRow("401 x 49, low cells") << QSize(401, 49);
}

void TestDiffGrid::longLabelsStayInTheirCells()
{
    QFETCH(QSize, size);
    const std::vector<QString> names { "realgdp_growth_quarterly", "W", "unemployment_rate_total" };
    const DiffGrid grid = diffGrid(size.width(), size.height(), 0, 3);
    QImage scratch(10, 10, QImage::Format_RGB32);
    QPainter painter(&scratch);
    const QFontMetrics metrics = painter.fontMetrics();

    // Each label drawn alone leaves ink only in its own two cells, and some there.
    for (int c = 1; c <= 3; ++c) {
        std::vector<QString> one(3);
        one[size_t(c - 1)] = names[size_t(c - 1)];
        const QImage alone = drawnLabels(size, one);
        const QRect row = labelRowCell(grid, c);
        const QRect column = labelColumnCell(grid, c);
        for (int y = 0; y < alone.height(); ++y) {
            for (int x = 0; x < alone.width(); ++x) {
                if ((alone.pixel(x, y) | 0xff000000u) != white)
                    QVERIFY2(row.contains(x, y) || column.contains(x, y),
                             qPrintable(QStringLiteral("label %1 at %2,%3").arg(c).arg(x).arg(y)));
            }
        }
        if (grid.cellW >= 20)
            QVERIFY(inkBounds(alone, row).isValid());
    }
    const QImage image = drawnLabels(size, names);
    // The long names are drawn elided, not cut in the middle: the first
    // cell shows what fittedLabel gives for it.
    const QRect cell = labelRowCell(grid, 1);
    QImage expected(size, QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter reference(&expected);
    reference.setPen(QColor(100, 100, 100));
    reference.drawText(cell, Qt::AlignCenter, ::fittedLabel(metrics, names[0], grid.cellW));
    reference.end();
    QCOMPARE(image.copy(cell), expected.copy(cell));
}

QTEST_MAIN(TestDiffGrid)
void TestDiffGrid::textsShowNamesAsWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("markup") << "<b>x</b> &amp; y"
                            << "<b>x</b> &amp; y";
    QTest::newRow("control characters") << "a\x01\x1b[0m\u0085b"
                                        << "a\\x01\\x1B[0m\\x85b";
}

void TestDiffGrid::textsShowNamesAsWritten()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    // The legend and the tooltips are rich text; what they show is the name
    // as visibleText writes it.
    const auto plain = [](const QString &html) {
        QTextDocument document;
        document.setHtml(html);
        return document.toPlainText();
    };
    QVERIFY2(plain(legendText({ { Qt::red, name } })).endsWith(shown),
             qPrintable(legendText({ { Qt::red, name } })));
    QCOMPARE(plain(labelToolTip(name)), shown);
    const QString cell = plain(cellToolTip(name, QStringLiteral("c"), { { Qt::red, name, 1.5f } }));
    QVERIFY2(cell.startsWith(shown + QStringLiteral(" \u00d7 c")), qPrintable(cell));
    QVERIFY2(cell.contains(shown + QStringLiteral("  ")), qPrintable(cell));
}

#include "tst_diff_grid.moc"
