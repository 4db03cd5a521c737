#include "ui/compare/lightness_diff.h"

#include "app/general_exception.h"
#include "compare_fixtures.h"
#include "frame/frame.h"
#include "support/raised_message.h"
#include "ui/ui_test_support.h"
#include "view/compare/diff_grid.h"
#include "view/compare/diff_text.h"
#include "view/compare/lightness_colors.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QtTest>

#include <cfloat>
#include <cmath>

using namespace fixtures;

namespace {

// Height of the caption strip the documented way: twice the height of the
// caption's bounding rectangle in (0, 0, 1000, 1000), in the default font.
int documentedTitleHeight(const QString &title)
{
    QPixmap pixmap(10, 10);
    QPainter painter(&pixmap);
    return 2 * painter.boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignCenter, title).height();
}

// The caption strip as the documented drawing gives it: grey text centred on white.
QImage documentedCaption(const QString &title, int width, int titleH)
{
    QPixmap pixmap(width, titleH);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(QColor(100, 100, 100));
    painter.drawText(QRect(0, 0, width, titleH), Qt::AlignCenter, title);
    painter.end();
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

// The middle of matrix cell (i, j) of a 3 x 3 view width x height whose
// caption strip is titleH high, by the documented grid: (n + 1) cells across
// and down below the strip.
QPoint cellMiddle(int width, int height, int titleH, int i, int j)
{
    const int cellW = width / 4;
    const int cellH = (height - titleH) / 4;
    return QPoint((j + 1) * cellW + cellW / 2, titleH + (i + 1) * cellH + cellH / 2);
}

QRgb swapRedGreen(QRgb color)
{
    return qRgb(qGreen(color), qRed(color), qBlue(color));
}

} // namespace

class TestLightnessDiff : public QObject
{
    Q_OBJECT

private slots:
    void fewerThanTwoFramesGiveNoView();
    void incompatibleFramesRaise();
    void cells_data();
    void cells();
    void captionAndGrid();
    void longCaptionLosesItsMiddle();
    void swappingFramesSwapsColours();
    void noDifferenceAboveFltMin();
    void colorBlindPairFromMenu();
    void colorBlindPairThroughRealContextMenu();
    void cellToolTips();
    void legendGivesTheFullColourDifference_data();
    void legendGivesTheFullColourDifference();
    void compareShowsAnotherPair();
};

void TestLightnessDiff::fewerThanTwoFramesGiveNoView()
{
    Frame frame = makeFrame("one", 1, { 1.0f });
    LightnessDiff prototype(nullptr);
    QVERIFY(prototype.createDiff({}) == nullptr);
    QVERIFY(prototype.createDiff({ &frame }) == nullptr);
}

void TestLightnessDiff::incompatibleFramesRaise()
{
    Frame x = makeFrame("x", 2, { 1.0f, 2.0f, 3.0f, 4.0f });
    Frame y = makeFrame("y", 3, std::vector<float>(9, 1.0f));
    LightnessDiff prototype(nullptr);
    const int widgets = QApplication::allWidgets().size();
    const QString message = raisedMessage([&] { prototype.createDiff({ &x, &y }); });
    QVERIFY2(message.endsWith(QStringLiteral("Frames [x] and [y] are not compatible")),
             qPrintable(message));
    QCOMPARE(QApplication::allWidgets().size(), widgets);
}

void TestLightnessDiff::cells_data()
{
    QTest::addColumn<std::vector<float>>("first");
    QTest::addColumn<std::vector<float>>("second");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("largestIntensity"); // 255 - c of the largest magnitude

    // Differences 0.3 (largest, one step lighter), -0.15, 0 (equal), -0 (negative zero), ...
    const std::vector<float> a { 1.3f, 0.0f, 2.0f, -0.0f, 0.5f, 0.25f, 4.0f, 4.0f, 1.0f };
    const std::vector<float> b { 1.0f, 0.15f, 2.0f, 0.0f, 0.4f, 0.5f, 4.0f, 3.9f, 1.0f };
    QTest::newRow("703 x 517, largest one step lighter") << a << b << 703 << 517 << 254;
    QTest::newRow("401 x 302, largest one step lighter") << a << b << 401 << 302 << 254;
    // Largest magnitude 1.7 (red), exactly 255 after truncation.
    const std::vector<float> c { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f };
    const std::vector<float> d { 1.7f, 1.0f, 1.0f, 3.5f, 4.0f, 5.0f, 5.0f, 7.85f, 7.0f };
    QTest::newRow("703 x 517, largest pure") << c << d << 703 << 517 << 255;
    QTest::newRow("640 x 520, largest pure") << c << d << 640 << 520 << 255;
}

void TestLightnessDiff::cells()
{
    QFETCH(std::vector<float>, first);
    QFETCH(std::vector<float>, second);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, largestIntensity);

    Frame a = makeFrame("first.csv", 3, first);
    Frame b = makeFrame("second.csv", 3, second);
    LightnessDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &a, &b }));
    QVERIFY(view);
    const QImage image = render(*view, width, height);

    const int n = 3;
    const int titleH = documentedTitleHeight("first.csv - second.csv");
    const int cellW = width / (n + 1);
    const int cellH = (height - titleH) / (n + 1);

    std::vector<float> difference;
    float maxAbs = FLT_MIN;
    for (int i = 0; i < n * n; ++i) {
        difference.push_back(first[size_t(i)] - second[size_t(i)]);
        maxAbs = std::max(maxAbs, std::fabs(difference.back()));
    }
    // The fixture exercises the intended case: the documented intensity of the
    // largest magnitude, from the float scale.
    const float scale = 255.0f / maxAbs;
    QCOMPARE(int(double(maxAbs) * double(scale)), largestIntensity);

    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float v = difference[size_t(i * n + j)];
            const QRgb expected = lightnessColor(v, scale);
            if (std::fabs(v) == maxAbs) {
                const int c = 255 - largestIntensity;
                QCOMPARE(expected, v >= 0 ? qRgb(c, 255, c) : qRgb(255, c, c));
            }
            if (v == 0.0f)
                QCOMPARE(expected, white());

            const int left = (j + 1) * cellW;
            const int top = titleH + (i + 1) * cellH;
            const int right = j == n - 1 ? width - 1 : left + cellW - 1;
            const int bottom = i == n - 1 ? height - 1 : top + cellH - 1;
            const QString where = QStringLiteral("cell %1,%2").arg(i).arg(j);
            // Inside, and at the last pixel column and row of the cell: only the
            // last column and row reach the edges.
            const int middleX = (left + right) / 2;
            const int middleY = (top + bottom) / 2;
            QVERIFY2(rgbAt(image, middleX, middleY) == expected, qPrintable(where));
            QVERIFY2(rgbAt(image, right, middleY) == expected, qPrintable(where));
            QVERIFY2(rgbAt(image, middleX, bottom) == expected, qPrintable(where));
            // Past them lies the next thin grid line.
            if (j < n - 1)
                QVERIFY2(rgbAt(image, right + 1, middleY) == grey(), qPrintable(where));
            if (i < n - 1)
                QVERIFY2(rgbAt(image, middleX, bottom + 1) == grey(), qPrintable(where));
        }
    }
    QCOMPARE(rgbAt(image, width - 1, height - 1), lightnessColor(difference.back(), scale));
}

void TestLightnessDiff::captionAndGrid()
{
    Frame a = makeFrame("first.csv", 3, std::vector<float>(9, 1.0f));
    Frame b = makeFrame("second.csv", 3, std::vector<float>(9, 0.5f));
    Frame c = makeFrame("ignored.csv", 3, std::vector<float>(9, 9.0f));
    LightnessDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &a, &b, &c }));
    const int width = 703;
    const int height = 517;
    const QImage image = render(*view, width, height);

    const QString title = QStringLiteral("first.csv - second.csv");
    const int titleH = documentedTitleHeight(title);
    const int cellW = width / 4;
    const int cellH = (height - titleH) / 4;

    // The strip shows "first - second", centred; only the first two frames count.
    // Its last rows are left out: the ends of the thick vertical line reach into them.
    const QRect strip(0, 0, width, titleH - 3);
    QCOMPARE(image.copy(strip), documentedCaption(title, width, titleH).copy(strip));
    QVERIFY(hasInk(image, strip));

    // No line between the caption and the label row.
    QCOMPARE(rgbAt(image, 5, titleH), white());
    QCOMPARE(rgbAt(image, width - 5, titleH), white());
    // The thick first lines, five pixels wide, start below the caption.
    const int labelRowY = titleH + 5;
    for (int d = -2; d <= 2; ++d) {
        QCOMPARE(rgbAt(image, cellW + d, labelRowY), grey());
        QCOMPARE(rgbAt(image, 5, titleH + cellH + d), grey());
    }
    QCOMPARE(rgbAt(image, cellW + 3, labelRowY), white());
    QCOMPARE(rgbAt(image, cellW - 3, labelRowY), white());
    QCOMPARE(rgbAt(image, 5, titleH + cellH - 3), white());
    // Thin lines between matrix cells; none after the last.
    QCOMPARE(rgbAt(image, 2 * cellW, labelRowY), grey());
    QCOMPARE(rgbAt(image, 2 * cellW + 1, labelRowY), white());
    QCOMPARE(rgbAt(image, 4 * cellW, labelRowY), white());

    // Labels in the label row and column, the corner cell empty.
    for (int k = 1; k <= 3; ++k) {
        QVERIFY(hasInk(image, QRect(k * cellW, titleH, cellW, cellH).adjusted(3, 3, -3, -3)));
        QVERIFY(hasInk(image, QRect(0, titleH + k * cellH, cellW, cellH).adjusted(3, 3, -3, -3)));
    }
    QVERIFY(!hasInk(image, QRect(0, titleH, cellW, cellH).adjusted(0, 0, -3, -3)));
}

void TestLightnessDiff::longCaptionLosesItsMiddle()
{
    Frame a = makeFrame("rolling window 1970Q2-1975Q1.csv", 3, std::vector<float>(9, 1.0f));
    Frame b = makeFrame("rolling window 1970Q3-1975Q2.csv", 3, std::vector<float>(9, 0.5f));
    LightnessDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &a, &b }));
    const QString title = a.name() + QStringLiteral(" - ") + b.name();
    const int titleH = documentedTitleHeight(title);
    const int width = QFontMetrics(QFont()).horizontalAdvance(title) / 2;
    const QImage image = render(*view, width, 300);
    // Shortened, the caption keeps clear of both edges instead of being cut there.
    const QRect strip(0, 0, width, titleH - 3);
    QVERIFY(hasInk(image, strip));
    QVERIFY(!hasInk(image, QRect(0, 0, 2, titleH - 3)));
    QVERIFY(!hasInk(image, QRect(width - 2, 0, 2, titleH - 3)));
}

void TestLightnessDiff::swappingFramesSwapsColours()
{
    Frame a = makeFrame("alpha", 3, { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f });
    Frame b = makeFrame("beta", 3, { 2.0f, 2.0f, 1.0f, 4.5f, 3.0f, 6.0f, 7.25f, 0.0f, 9.5f });
    LightnessDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> forward(prototype.createDiff({ &a, &b }));
    std::unique_ptr<DiffWidget> backward(prototype.createDiff({ &b, &a }));
    const int width = 703;
    const int height = 517;
    const QImage one = render(*forward, width, height);
    const QImage other = render(*backward, width, height);

    // Both captions are as high, so the cells lie in the same places.
    const int titleH = documentedTitleHeight("alpha - beta");
    QCOMPARE(documentedTitleHeight("beta - alpha"), titleH);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const QPoint p = cellMiddle(width, height, titleH, i, j);
            QCOMPARE(rgbAt(other, p.x(), p.y()), swapRedGreen(rgbAt(one, p.x(), p.y())));
        }
    }
    // Both forms occur, so the swap was seen: 1 - 2 is a light red, 8 - 0 the
    // largest magnitude (255 / 8 is exact), pure green.
    const QPoint first = cellMiddle(width, height, titleH, 0, 0);
    const QRgb lightRed = rgbAt(one, first.x(), first.y());
    QVERIFY(qRed(lightRed) == 255 && qGreen(lightRed) < 255 && qGreen(lightRed) == qBlue(lightRed));
    const QPoint largest = cellMiddle(width, height, titleH, 2, 1);
    QCOMPARE(rgbAt(one, largest.x(), largest.y()), qRgb(0, 255, 0));

    const QRect strip(0, 0, width, titleH - 3);
    QCOMPARE(other.copy(strip), documentedCaption("beta - alpha", width, titleH).copy(strip));
}

void TestLightnessDiff::noDifferenceAboveFltMin()
{
    // The scale overflows: equal cells are white, the one differing by a
    // subnormal amount takes the full colour of its form.
    const std::vector<float> cells { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f };
    Frame a = makeFrame("a", 3, cells);
    Frame same = makeFrame("same", 3, cells);
    std::vector<float> tiny(9, 0.0f);
    tiny[4] = -1e-39f;
    Frame zero = makeFrame("zero", 3, std::vector<float>(9, 0.0f));
    Frame below = makeFrame("below", 3, tiny);

    LightnessDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> identical(prototype.createDiff({ &a, &same }));
    std::unique_ptr<DiffWidget> subnormal(prototype.createDiff({ &zero, &below }));
    const int width = 703;
    const int height = 517;
    const QImage allEqual = render(*identical, width, height);
    const QImage one = render(*subnormal, width, height);
    const int titleH = documentedTitleHeight("a - same");
    QCOMPARE(documentedTitleHeight("zero - below"), titleH);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const QPoint p = cellMiddle(width, height, titleH, i, j);
            QCOMPARE(rgbAt(allEqual, p.x(), p.y()), white());
            // 0 - (-1e-39) is positive: full green.
            QCOMPARE(rgbAt(one, p.x(), p.y()), i == 1 && j == 1 ? qRgb(0, 255, 0) : white());
        }
    }
}

namespace {

// Colours at the middle of the 3 x 3 cells of a lightness view's picture.
std::vector<QRgb> cellColors(const QImage &image, const QString &title)
{
    const int titleH = documentedTitleHeight(title);
    const DiffGrid grid = diffGrid(image.width(), image.height(), titleH, 3);
    std::vector<QRgb> colors;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            colors.push_back(rgbAt(image, stretchedMatrixCell(grid, 3, i, j).center().x(),
                                   stretchedMatrixCell(grid, 3, i, j).center().y()));
    }
    return colors;
}

const std::vector<float> pairFirst { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f };
const std::vector<float> pairSecond { 2.0f, 2.0f, 1.0f, 4.5f, 3.0f, 6.0f, 7.25f, 0.0f, 9.5f };

// The colours the documented rule gives the fixture's cells with `pair`.
std::vector<QRgb> expectedCellColors(const LightnessPair &pair)
{
    std::vector<QRgb> colors;
    for (size_t c = 0; c < 9; ++c) {
        // The largest magnitude is 8: the scale 255 / 8 is exact.
        colors.push_back(lightnessColor(pairFirst[c] - pairSecond[c], 255.0f / 8.0f, pair));
    }
    return colors;
}

} // namespace

void TestLightnessDiff::colorBlindPairFromMenu()
{
    Frame a = makeFrame("alpha", 3, pairFirst);
    Frame b = makeFrame("beta", 3, pairSecond);
    LightnessDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &a, &b }));
    view->resize(703, 517);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    const QImage greenRed = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(cellColors(greenRed, "alpha - beta"), expectedCellColors(greenRedPair()));
    QVERIFY(view->legend().contains("#00ff00") && view->legend().contains("#ff0000"));

    QMenu menu;
    view->fillContextMenu(menu);
    QCOMPARE(menu.actions().size(), 2);
    QCOMPARE(menu.actions().at(1)->text(), QStringLiteral("Export Difference\u2026"));
    QAction *action = menu.actions().first();
    QCOMPARE(action->text(), QStringLiteral("Colour-Blind Safe Colours"));
    QVERIFY(action->isCheckable());
    QVERIFY(!action->isChecked());

    QSignalSpy legendChanges(view.get(), &DiffWidget::legendChanged);
    action->trigger();
    QVERIFY(action->isChecked());
    QCOMPARE(legendChanges.size(), 1);
    QVERIFY(view->legend().contains("#0072b2") && view->legend().contains("#e69f00"));
    QCoreApplication::processEvents();
    const QImage blueOrange = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::vector<QRgb> expected = expectedCellColors(blueOrangePair());
    QCOMPARE(cellColors(blueOrange, "alpha - beta"), expected);
    // 8 - 0 is the largest magnitude: full blue; 1 - 2 a light orange.
    QCOMPARE(expected[7], qRgb(0, 114, 178));
    QVERIFY(qRed(expected[0]) > qBlue(expected[0]) && expected[0] != white());
    // Caption, grid and labels are as before.
    const int titleH = documentedTitleHeight("alpha - beta");
    QCOMPARE(blueOrange.copy(0, 0, 703, titleH), greenRed.copy(0, 0, 703, titleH));

    // A menu built later shows the choice, and unchecking restores the picture.
    QMenu again;
    view->fillContextMenu(again);
    QVERIFY(again.actions().first()->isChecked());
    again.actions().first()->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(view->grab().toImage().convertToFormat(QImage::Format_RGB32), greenRed);
    QCOMPARE(legendChanges.size(), 2);
}

void TestLightnessDiff::colorBlindPairThroughRealContextMenu()
{
    Frame a = makeFrame("alpha", 3, pairFirst);
    Frame b = makeFrame("beta", 3, pairSecond);
    LightnessDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &a, &b }));
    view->resize(703, 517);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));

    // The menu is modal: a timer picks the action in it, as a user would.
    const MenuAnswer answer(QStringLiteral("Colour-Blind Safe Colours"));
    const QPoint point(400, 300);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, view->mapToGlobal(point));
    QApplication::sendEvent(view.get(), &event);
    QCOMPARE(int(answer.menus.size()), 1);
    // The images first, then the view's own actions.
    QCOMPARE(answer.menus[0],
             QStringList({ QStringLiteral("Save Image\u2026"), QStringLiteral("Copy Image"),
                           QString(), QStringLiteral("Colour-Blind Safe Colours"),
                           QStringLiteral("Export Difference\u2026") }));
    QTRY_COMPARE(cellColors(view->grab().toImage().convertToFormat(QImage::Format_RGB32),
                            "alpha - beta"),
                 expectedCellColors(blueOrangePair()));
}

void TestLightnessDiff::cellToolTips()
{
    Frame a = makeFrame("alpha", 3, pairFirst);
    Frame b = makeFrame("<beta>", 3, pairSecond);
    LightnessDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &a, &b }));
    const QSize size(703, 517);
    view->resize(size);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QCoreApplication::processEvents();

    const int titleH = documentedTitleHeight("alpha - <beta>");
    const DiffGrid grid = diffGrid(size.width(), size.height(), titleH, 3);
    const std::vector<QRgb> colors = expectedCellColors(greenRedPair());
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const size_t c = size_t(i * 3 + j);
            const QString expected =
                cellToolTip(a.conceptName(i), a.conceptName(j),
                            { { QColor(0, 255, 0), "alpha", pairFirst[c] },
                              { QColor(255, 0, 0), "<beta>", pairSecond[c] },
                              { QColor(colors[c]), "difference", pairFirst[c] - pairSecond[c] } });
            const QRect cell = stretchedMatrixCell(grid, 3, i, j);
            // The stretched last cells answer up to the widget's edges.
            for (const QPoint point : { cell.topLeft(), cell.center(), cell.bottomRight() })
                QCOMPARE(hoverToolTip(*view, point), expected);
        }
    }
    QVERIFY(hoverToolTip(*view, QPoint(702, 516)).contains("&lt;beta&gt;"));
    QVERIFY(hoverToolTip(*view, QPoint(702, 516)).contains(">-0.5<"));
    // Labels under the caption; nothing over the caption or the corner.
    QCOMPARE(hoverToolTip(*view, QPoint(grid.cellW + 3, titleH + 3)), labelToolTip("A"));
    QVERIFY(hoverToolTip(*view, QPoint(400, titleH - 1)).isEmpty());
    QVERIFY(hoverToolTip(*view, QPoint(3, titleH + 3)).isEmpty());
}

void TestLightnessDiff::legendGivesTheFullColourDifference_data()
{
    QTest::addColumn<std::vector<float>>("first");
    QTest::addColumn<std::vector<float>>("second");
    QTest::addColumn<QString>("larger");
    QTest::addColumn<QString>("smaller");
    // 8 - 0 is the largest magnitude, and 255 / 8 is exact.
    QTest::newRow("largest magnitude 8")
        << pairFirst << pairSecond << "alpha larger (full colour at +8)"
        << "beta larger (full colour at -8)";
    // 0.3 x (255 / 0.3f) falls just below 255: full colour starts a float higher.
    QTest::newRow("one float above 0.3")
        << std::vector<float> { 0.3f, 0, 0, 0 } << std::vector<float> { 0, 0, 0, 0 }
        << "alpha larger (full colour at +0.30000004)"
        << "beta larger (full colour at -0.30000004)";
    // Nothing is coloured: no number to give.
    QTest::newRow("identical frames")
        << std::vector<float> { 1, 2, 3, 4 } << std::vector<float> { 1, 2, 3, 4 } << "alpha larger"
        << "beta larger";
}

void TestLightnessDiff::legendGivesTheFullColourDifference()
{
    QFETCH(std::vector<float>, first);
    QFETCH(std::vector<float>, second);
    QFETCH(QString, larger);
    QFETCH(QString, smaller);
    const int n = first.size() == 9 ? 3 : 2;
    Frame a = makeFrame("alpha", n, first);
    Frame b = makeFrame("beta", n, second);
    LightnessDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &a, &b }));
    QCOMPARE(view->legend(),
             legendText({ { QColor(0, 255, 0), larger }, { QColor(255, 0, 0), smaller } }));
}

void TestLightnessDiff::compareShowsAnotherPair()
{
    Frame a = makeFrame("alpha", 3, pairFirst);
    Frame b = makeFrame("beta", 3, pairSecond);
    Frame c = makeFrame("gamma", 3, { 9, 8, 7, 6, 5, 4, 3, 2, 1 });
    Frame wide = makeFrame("wide", 4, std::vector<float>(16, 1.0f));
    LightnessDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &a, &b }));
    auto *lightness = static_cast<LightnessDiff *>(view.get());
    render(*view, 401, 302);
    QSignalSpy legendChanges(view.get(), &DiffWidget::legendChanged);

    lightness->compare(c, a);
    QCOMPARE(legendChanges.size(), 1);
    QCOMPARE(lightness->firstFrame(), &c);
    QCOMPARE(lightness->secondFrame(), &a);
    std::unique_ptr<DiffWidget> direct(prototype.createDiff({ &c, &a }));
    const QImage shown = render(*view, 401, 302);
    QCOMPARE(shown, render(*direct, 401, 302));
    QCOMPARE(view->legend(), direct->legend());
    QCOMPARE(hoverToolTip(*view, QPoint(200, 200)), hoverToolTip(*direct, QPoint(200, 200)));

    // Frames that do not fit together: raised, and the view stays as it was.
    const QString raised = raisedMessage([&] { lightness->compare(a, wide); });
    QVERIFY2(raised.contains("not compatible"), qPrintable(raised));
    QCOMPARE(lightness->secondFrame(), &a);
    QCOMPARE(render(*view, 401, 303).copy(0, 0, 401, 200), shown.copy(0, 0, 401, 200));
}

QTEST_MAIN(TestLightnessDiff)
#include "tst_lightness_diff.moc"
