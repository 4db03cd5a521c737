/*
 * Checks the comparison view's bars from numbers to pixels and texts, using two frames of two
 * concepts. Each test fills a TwoConceptFrames, turns its frames into a BarPicture with
 * barPicture, and then reads that picture directly or passes it on to drawBars, barLegend or
 * barToolTip. Drawing is judged by single pixels at hand-computed places, the texts by the parts
 * they must contain. Colours are no part of what barPicture returns, so they have to be set before
 * anything is drawn or listed in a legend.
 */
#include "view/compare/bar_painter.h"

#include "frame/frame.h"
#include "view/compare/diff_text.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Frames of two concepts ("rows", "cols"), cells row-major.
struct TwoConceptFrames
{
    // Keeps the frames alive for the raw pointers in `frames`, so the struct must outlive each use
    // of them. Both vectors have the same order.
    std::vector<std::unique_ptr<Frame>> owned;
    std::vector<Frame *> frames;

    void add(const QString &name, const std::vector<float> &cells)
    {
        auto frame = std::make_unique<Frame>();
        frame->init(2);
        frame->setName(name);
        // `cells` needs at least four values, as the index is unchecked. With { 1, 2, 3, 4 } the 3
        // lands in row 1, column 0.
        for (int i = 0; i < 4; ++i)
            frame->data()[i] = cells[size_t(i)];
        // The pointer has to be taken before the move below, which leaves `frame` null.
        frames.push_back(frame.get());
        owned.push_back(std::move(frame));
    }
};

const QRgb firstColour = qRgb(200, 30, 30);
const QRgb secondColour = qRgb(30, 30, 200);
const QRgb white = qRgb(255, 255, 255);

// On 300 x 300 pixels two concepts make 100 x 100 cells below and right of
// the labels; two frames make bars 50 pixels wide.
QImage drawnBars(BarPicture picture)
{
    // One colour for each frame, in frame order. The picture is passed by value, so the caller's
    // copy stays uncoloured.
    picture.colors = { QColor(firstColour), QColor(secondColour) };
    QImage image(300, 300, QImage::Format_RGB32);
    // Black is neither the background nor a bar colour, so a pixel that drawBars leaves unpainted
    // fails each check, even in the empty corner.
    image.fill(Qt::black);
    QPainter painter(&image);
    drawBars(painter, image.size(), picture);
    return image;
}

} // namespace

class TestBarPainter : public QObject
{
    Q_OBJECT

private slots:
    void picturesTheFramesValues();
    void barsStandOnTheBottomOfTheirCells_data();
    void barsStandOnTheBottomOfTheirCells();
    void negativeBarsHangFromTheZeroLine_data();
    void negativeBarsHangFromTheZeroLine();
    void legendNamesEveryFrameAndTheScale();
    void toolTipOfACellListsEveryFrame();
};

void TestBarPainter::picturesTheFramesValues()
{
    TwoConceptFrames input;
    input.add(QStringLiteral("first"), { 1, 2, 3, 4 });
    input.add(QStringLiteral("second"), { 0, -1, 2, 2 });
    const BarPicture picture = barPicture(input.frames);
    QCOMPARE(picture.frameCount, 2);
    QCOMPARE(picture.values.size(), size_t(2));
    // Indexed by row, column, then frame: cell (1, 0) is the third value of each list, 3 and 2.
    QCOMPARE(picture.values[1][0], std::vector<float>({ 3.0f, 2.0f }));
    QCOMPARE(picture.values[0][1], std::vector<float>({ 2.0f, -1.0f }));
    // The extremes span both frames: 4 comes from the first, -1 from the second.
    QCOMPARE(picture.maxValue, 4.0f);
    QCOMPARE(picture.minValue, -1.0f);
    QCOMPARE(picture.frameNames,
             std::vector<QString>({ QStringLiteral("first"), QStringLiteral("second") }));
    QCOMPARE(picture.conceptNames.size(), size_t(2));
    QVERIFY(picture.colors.empty());
}

void TestBarPainter::barsStandOnTheBottomOfTheirCells_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QRgb>("colour");

    // Cell (1, 1) spans x 200..299, y 200..299: the first frame's 4 fills it,
    // the second frame's 2 fills its lower half.
    QTest::newRow("first frame, top of a full bar") << QPoint(225, 210) << firstColour;
    QTest::newRow("first frame, bottom") << QPoint(225, 290) << firstColour;
    // The second frame's bar takes x 250..299. Its 2 out of 4 is 50 of 100 pixels, y 250..299, so
    // y 280 is inside and y 230 above.
    QTest::newRow("second frame, lower half") << QPoint(275, 280) << secondColour;
    QTest::newRow("second frame, above its bar") << QPoint(275, 230) << white;
    // Cell (0, 0) spans x 100..199, y 100..199: 1 is a quarter, 0 no bar.
    QTest::newRow("a quarter bar") << QPoint(125, 190) << firstColour;
    // A quarter of 100 pixels covers y 175..199, which holds 190 but not 160.
    QTest::newRow("above a quarter bar") << QPoint(125, 160) << white;
    // Close to the bottom edge, so that even a bar five pixels high would be caught.
    QTest::newRow("a zero draws no bar") << QPoint(175, 195) << white;
    QTest::newRow("the empty corner") << QPoint(50, 50) << white;
}

void TestBarPainter::barsStandOnTheBottomOfTheirCells()
{
    QFETCH(QPoint, point);
    QFETCH(QRgb, colour);
    TwoConceptFrames input;
    input.add(QStringLiteral("first"), { 1, 2, 3, 4 });
    // No value is below zero here, so the zero line is the bottom of the cell.
    input.add(QStringLiteral("second"), { 0, 1, 1, 2 });
    const QImage image = drawnBars(barPicture(input.frames));
    QCOMPARE(image.pixel(point), colour);
}

void TestBarPainter::negativeBarsHangFromTheZeroLine_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QRgb>("colour");

    // From -4 to 4 the zero line lies halfway down every cell (y 150 in the
    // first row of cells): 4 stands from it to the top, -4 hangs from it to
    // the bottom.
    QTest::newRow("standing bar") << QPoint(125, 120) << firstColour;
    QTest::newRow("below a standing bar") << QPoint(125, 180) << white;
    // Row 0, column 1 starts at x 200, and -4 fills y 150..199 there.
    QTest::newRow("hanging bar") << QPoint(225, 180) << firstColour;
    QTest::newRow("above a hanging bar") << QPoint(225, 120) << white;
}

void TestBarPainter::negativeBarsHangFromTheZeroLine()
{
    QFETCH(QPoint, point);
    QFETCH(QRgb, colour);
    TwoConceptFrames input;
    input.add(QStringLiteral("first"), { 4, -4, 0, 0 });
    input.add(QStringLiteral("second"), { 0, 0, 0, 0 });
    const QImage image = drawnBars(barPicture(input.frames));
    QCOMPARE(image.pixel(point), colour);
}

void TestBarPainter::legendNamesEveryFrameAndTheScale()
{
    TwoConceptFrames input;
    // The legend is rich text, so the markup in this name must come out escaped.
    input.add(QStringLiteral("first <b>"), { 4, -2, 0, 0 });
    input.add(QStringLiteral("second"), { 0, 0, 0, 1 });
    BarPicture picture = barPicture(input.frames);
    picture.colors = { QColor(firstColour), QColor(secondColour) };
    // The legend and its tooltip get the same metrics, so both judge alike which names are too
    // wide.
    const QFontMetrics metrics(QGuiApplication::font());
    const QString legend = barLegend(picture, metrics);
    QVERIFY(legend.contains(QStringLiteral("first &lt;b&gt;")));
    QVERIFY(legend.contains(QStringLiteral("second")));
    QVERIFY(legend.contains(colorSwatch(QColor(secondColour))));
    QVERIFY(legend.endsWith(QStringLiteral("Cell height: -2 (bottom) to 4 (top)")));
    // Short names are whole already: no tooltip.
    QCOMPARE(barLegendToolTip(picture, metrics), QString());

    // A name wider than a legend entry is shortened there, whole in the tooltip.
    TwoConceptFrames longNamed;
    // 23 characters repeated 20 times make 460.
    const QString longName = QStringLiteral("a very long frame name ").repeated(20);
    longNamed.add(longName, { 1, 1, 1, 1 });
    BarPicture shortened = barPicture(longNamed.frames);
    shortened.colors = { QColor(firstColour) };
    QVERIFY(!barLegend(shortened, metrics).contains(longName));
    QVERIFY(barLegendToolTip(shortened, metrics).contains(longName));
}

void TestBarPainter::toolTipOfACellListsEveryFrame()
{
    TwoConceptFrames input;
    input.add(QStringLiteral("first"), { 1, 2, 3, 4 });
    input.add(QStringLiteral("second"), { 0, 1, 1, 2.5f });
    BarPicture picture = barPicture(input.frames);
    picture.colors = { QColor(firstColour), QColor(secondColour) };
    QRect area;
    // The point lies in cell (1, 1), over the second frame's half, yet the first frame must be
    // listed too.
    const QString text = barToolTip(picture, QSize(300, 300), QPoint(250, 250), &area);
    QVERIFY(text.contains(QStringLiteral("first")));
    // 2.5 occurs in this cell alone, so finding it proves the right cell was read.
    QVERIFY(text.contains(QStringLiteral("2.5")));
    QVERIFY(area.contains(QPoint(250, 250)));
    // This point is in the neighbouring cell (1, 0), which the area must leave out.
    QVERIFY(!area.contains(QPoint(150, 250)));
    // The empty corner has no tooltip.
    QCOMPARE(barToolTip(picture, QSize(300, 300), QPoint(50, 50), &area), QString());
}

QTEST_MAIN(TestBarPainter)
#include "tst_bar_painter.moc"
