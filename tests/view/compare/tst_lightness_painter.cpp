/*
 * Draws the lightness picture of two small frames into an image and reads pixels back. The path is
 * the same in most tests: build two 2 x 2 frames, turn them into a picture, draw it, then find a
 * cell's middle from the caption height that the drawing returned. That height depends on the
 * font, so it is passed along and never assumed. The legend, the tool tip and the refusal of
 * frames of different sizes are checked as well.
 */
#include "view/compare/lightness_painter.h"

#include "app/general_exception.h"
#include "frame/frame.h"
#include "support/raised_message.h"
#include "view/compare/diff_grid.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <memory>

namespace {

// Fills the frame row by row: index 1 is row 0, column 1, and index 2 is row 1, column 0. The list
// must hold at least four values, as indexes 0 to 3 are read without a check.
Frame twoByTwo(const QString &name, const std::vector<float> &cells)
{
    Frame frame;
    frame.init(2);
    frame.setName(name);
    for (int i = 0; i < 4; ++i)
        frame.data()[i] = cells[size_t(i)];
    return frame;
}

// The image together with the caption height it was drawn with; cells can't be located without
// that height.
struct Drawn
{
    QImage image;
    int captionHeight;
};

// The image starts black, so a pixel the drawing leaves out can't pass for white. RGB32 pixels
// read back with full alpha and therefore compare equal to qRgb() values.
Drawn drawnLightness(const LightnessPicture &picture, QSize size = QSize(300, 300))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    const int caption = drawLightness(painter, size, picture);
    // Painting must be over before the image is copied into the result, since the painter would
    // otherwise still be active on it.
    painter.end();
    return { image, caption };
}

// The middle of matrix cell (i, j) as drawn below a caption `caption` high.
QPoint cellMiddle(QSize size, int caption, int i, int j)
{
    const DiffGrid grid = diffGrid(size.width(), size.height(), caption, 2);
    return stretchedMatrixCell(grid, 2, i, j).center();
}

} // namespace

class TestLightnessPainter : public QObject
{
    Q_OBJECT

private slots:
    void cellsTakeTheDifferencesColours_data();
    void cellsTakeTheDifferencesColours();
    void captionStripIsWhiteAboveTheGrid();
    void incompatibleFramesRaise();
    void legendAndToolTipNameBothFrames();
};

void TestLightnessPainter::cellsTakeTheDifferencesColours_data()
{
    QTest::addColumn<bool>("colorBlind");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QRgb>("colour");

    // first - second = { 4, -4, 0, 2 }: the largest magnitude is full colour,
    // half of it halfway to white, nothing white.
    QTest::newRow("first larger, full") << false << 0 << 0 << qRgb(0, 255, 0);
    QTest::newRow("second larger, full") << false << 0 << 1 << qRgb(255, 0, 0);
    QTest::newRow("equal") << false << 1 << 0 << qRgb(255, 255, 255);
    // 3 - 1 = 2 with the scale 255 / 4 = 63.75 gives 127.5, truncated to 127, so the other two
    // channels are 255 - 127 = 128.
    QTest::newRow("first larger, half") << false << 1 << 1 << qRgb(128, 255, 128);
    QTest::newRow("colour-blind, first larger") << true << 0 << 0 << qRgb(0, 114, 178);
    QTest::newRow("colour-blind, second larger") << true << 0 << 1 << qRgb(230, 159, 0);
    QTest::newRow("colour-blind, equal") << true << 1 << 0 << qRgb(255, 255, 255);
}

void TestLightnessPainter::cellsTakeTheDifferencesColours()
{
    QFETCH(bool, colorBlind);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QRgb, colour);
    const Frame first = twoByTwo(QStringLiteral("first"), { 5, 1, 3, 3 });
    const Frame second = twoByTwo(QStringLiteral("second"), { 1, 5, 3, 1 });
    LightnessPicture picture = lightnessPicture(first, second);
    // The pair is chosen on the finished picture, so the same differences can be drawn in either
    // pair of colours.
    picture.colorBlindPair = colorBlind;
    const Drawn drawn = drawnLightness(picture);
    QCOMPARE(drawn.image.pixel(cellMiddle(drawn.image.size(), drawn.captionHeight, row, column)),
             colour);
}

void TestLightnessPainter::captionStripIsWhiteAboveTheGrid()
{
    const Frame first = twoByTwo(QStringLiteral("first"), { 5, 1, 3, 3 });
    const Frame second = twoByTwo(QStringLiteral("second"), { 1, 5, 3, 1 });
    const LightnessPicture picture = lightnessPicture(first, second);
    QCOMPARE(picture.title, QStringLiteral("first - second"));
    const Drawn drawn = drawnLightness(picture);
    // Twice the caption's text height, and the caption is drawn in it.
    QVERIFY(drawn.captionHeight > 0);
    // A height that is twice a whole number of pixels has to be even.
    QCOMPARE(drawn.captionHeight % 2, 0);
    bool inked = false;
    for (int y = 0; y < drawn.captionHeight; ++y) {
        // Column 2 is taken as margin left of the text and must be white in each row of the strip;
        // the inner loop then looks for at least one pixel of text across the full width.
        QCOMPARE(drawn.image.pixel(2, y), qRgb(255, 255, 255));
        for (int x = 0; x < 300; ++x)
            inked = inked || drawn.image.pixel(x, y) != qRgb(255, 255, 255);
    }
    QVERIFY(inked);
    // The grid starts under the caption: a cell's colour, not the caption's white.
    QCOMPARE(drawn.image.pixel(cellMiddle(QSize(300, 300), drawn.captionHeight, 0, 0)),
             qRgb(0, 255, 0));
}

void TestLightnessPainter::incompatibleFramesRaise()
{
    const Frame first = twoByTwo(QStringLiteral("first"), { 5, 1, 3, 3 });
    Frame three;
    three.init(3);
    three.setName(QStringLiteral("three"));
    // The lambda hands the call over unexecuted, so that raisedMessage can run it and return the
    // message as a string.
    QVERIFY(!raisedMessage([&] { lightnessPicture(first, three); }).isEmpty());
}

// Legend and tool tip are searched for fragments only, which leaves their wording free. The last
// check uses the point (150, 1): the caption height is positive and even, hence at least 2, so row
// 1 is inside the caption.
void TestLightnessPainter::legendAndToolTipNameBothFrames()
{
    const Frame first = twoByTwo(QStringLiteral("first"), { 5, 1, 3, 3 });
    const Frame second = twoByTwo(QStringLiteral("second"), { 1, 5, 3, 1 });
    const LightnessPicture picture = lightnessPicture(first, second);
    const QString legend = lightnessLegend(picture);
    // 4 x 63.75 is exactly 255, so full colour starts at 4 itself and not at the next float above
    // it.
    QVERIFY(legend.contains(QStringLiteral("first larger (full colour at +4)")));
    QVERIFY(legend.contains(QStringLiteral("second larger (full colour at -4)")));

    const Drawn drawn = drawnLightness(picture);
    QRect area;
    // Cell (1, 1) holds 3 in the first frame and 1 in the second.
    const QPoint cell = cellMiddle(QSize(300, 300), drawn.captionHeight, 1, 1);
    const QString text =
        lightnessToolTip(picture, QSize(300, 300), drawn.captionHeight, cell, &area);
    QVERIFY(text.contains(QStringLiteral("difference")));
    QVERIFY(text.contains(QStringLiteral("first")));
    QVERIFY(text.contains(QStringLiteral("second")));
    QVERIFY(area.contains(cell));
    // Over the caption: none.
    QCOMPARE(lightnessToolTip(picture, QSize(300, 300), drawn.captionHeight, QPoint(150, 1), &area),
             QString());
}

// Drawing text needs fonts, and those need the application object that this macro creates.
QTEST_MAIN(TestLightnessPainter)
#include "tst_lightness_painter.moc"
