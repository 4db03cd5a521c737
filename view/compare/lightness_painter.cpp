/*
 * Builds a self-contained lightness picture from two frames, then draws it, words its legend and
 * answers its tooltips. drawLightness returns the caption height, which lightnessToolTip needs
 * together with the drawn size to rebuild the same grid. Drawing, legend and tooltip each derive
 * their colours from the largest magnitude of the same difference, so they agree with one another.
 */
#include "view/compare/lightness_painter.h"

#include "frame/frame.h"
#include "frame/visible_text.h"
#include "view/compare/diff_grid.h"
#include "view/compare/diff_text.h"
#include "view/compare/lightness_colors.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>

#include <cfloat>
#include <cmath>

namespace {

// The caption strip is twice as high as the caption's text.
int captionHeight(QPainter &painter, const QString &title)
{
    // Measured in the painter's current font, so the strip can differ between devices: text 15
    // high gives a strip of 30.
    return 2 * painter.boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignCenter, title).height();
}

float largestMagnitude(const Frame &frame)
{
    // Not 0: the scale divides by it.
    float maxAbs = FLT_MIN;
    const int n = frame.conceptCount();
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float magnitude = std::fabs(frame.cell(i, j));
            // False for a NaN magnitude, so a NaN cell neither becomes the maximum nor hides the
            // numbers after it.
            if (magnitude > maxAbs)
                maxAbs = magnitude;
        }
    }
    return maxAbs;
}

std::vector<float> cellsOf(const Frame &frame)
{
    const int n = frame.conceptCount();
    // Copies n x n floats in row-major order, the layout that the index in lightnessToolTip counts
    // on.
    return std::vector<float>(frame.data(), frame.data() + size_t(n) * size_t(n));
}

LightnessPair pairOf(const LightnessPicture &picture)
{
    return picture.colorBlindPair ? blueOrangePair() : greenRedPair();
}

} // namespace

LightnessPicture lightnessPicture(const Frame &first, const Frame &second)
{
    // Held by shared pointer, so copies of the picture share one difference frame instead of
    // duplicating its cells.
    auto difference = std::make_shared<Frame>();
    Frame::difference(first, second, *difference);
    LightnessPicture picture;
    // Only the title is stored in display form; firstName and secondName below keep the names as
    // the frames give them.
    picture.title = visibleText(first.name()) + QStringLiteral(" - ") + visibleText(second.name());
    picture.firstName = first.name();
    picture.secondName = second.name();
    picture.firstCells = cellsOf(first);
    picture.secondCells = cellsOf(second);
    // Has to come before the move on the next line, which leaves the local pointer null.
    difference->concepts(picture.conceptNames);
    picture.difference = std::move(difference);
    return picture;
}

int drawLightness(QPainter &painter, QSize size, const LightnessPicture &picture)
{
    const int w = size.width();
    const int h = size.height();
    painter.fillRect(0, 0, w, h, QBrush(Qt::white));

    // Measured from the full title, before it is shortened to the width.
    const int titleH = captionHeight(painter, picture.title);
    QPen grey;
    grey.setColor(gridGrey());
    painter.setPen(grey);
    // Too long a title keeps both names' ends: they tell the frames apart.
    painter.drawText(QRect(0, 0, w, titleH), Qt::AlignCenter,
                     painter.fontMetrics().elidedText(picture.title, Qt::ElideMiddle, w));
    // Before a comparison only the white background and the caption are drawn; the caller still
    // gets a valid strip height.
    if (!picture.difference)
        return titleH;

    const Frame &difference = *picture.difference;
    const int n = difference.conceptCount();
    const DiffGrid grid = diffGrid(w, h, titleH, n);
    // Taken once before the loops, because finding the largest magnitude reads the whole frame.
    const float scale = lightnessScale(largestMagnitude(difference));
    const LightnessPair pair = pairOf(picture);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const QRgb color = lightnessColor(difference.cell(i, j), scale, pair);
            painter.fillRect(stretchedMatrixCell(grid, n, i, j), QBrush(QColor::fromRgba(color)));
        }
    }

    // Drawn after the cells, so that their fills cannot cover the lines and labels.
    drawGridLines(painter, grid, n);
    drawLabels(painter, grid, picture.conceptNames);
    return titleH;
}

QString lightnessLegend(const LightnessPicture &picture)
{
    const LightnessPair pair = pairOf(picture);
    QString larger = picture.firstName + QStringLiteral(" larger");
    QString smaller = picture.secondName + QStringLiteral(" larger");
    const float full =
        picture.difference ? fullColorMagnitude(largestMagnitude(*picture.difference)) : 0;
    // Zero without a difference frame, or when no magnitude exceeds FLT_MIN; the legend then names
    // the colours without a threshold.
    if (full != 0.0f) {
        // Differences are first minus second: positive where the first is larger.
        larger += QStringLiteral(" (full colour at +%1)").arg(valueText(full));
        // The minus sign comes with the number, while the plus above has to be written out. The
        // number is filled into the literal before it joins the name, so a "%1" in a frame's name
        // stays as it is.
        smaller += QStringLiteral(" (full colour at %1)").arg(valueText(-full));
    }
    return legendText({ { QColor(pair.larger), larger }, { QColor(pair.smaller), smaller } });
}

QString lightnessToolTip(const LightnessPicture &picture, QSize size, int captionHeight,
                         const QPoint &pos, QRect *area)
{
    if (!picture.difference)
        return QString();
    const Frame &difference = *picture.difference;
    const int n = difference.conceptCount();
    // `size` and `captionHeight` must be those of the drawing on screen, otherwise `pos` lands on
    // a different cell.
    const DiffGrid grid = diffGrid(size.width(), size.height(), captionHeight, n);
    GridToolTip target;
    if (!gridToolTipAt(grid, picture.conceptNames, true, pos, &target))
        return QString();
    *area = target.area;
    // Labels are answered here, before the hit is turned into matrix indices that would not fit
    // them.
    if (!target.labelText.isEmpty())
        return target.labelText;
    // Hits on cells count from 1, so a hit at row 3, column 2 is matrix cell (2, 1).
    const int i = target.hit.row - 1;
    const int j = target.hit.column - 1;
    // With 5 concepts, cell (2, 1) is at 2 x 5 + 1 = 11 in both frames' cell lists.
    const size_t index = size_t(i) * size_t(n) + size_t(j);
    const float value = difference.cell(i, j);
    const LightnessPair pair = pairOf(picture);
    const float scale = lightnessScale(largestMagnitude(difference));
    // The frames' lines carry the full colours as a key; the difference line carries the colour
    // the cell itself is painted in, from the same scale and pair.
    const std::vector<CellValue> lines {
        { QColor(pair.larger), picture.firstName, picture.firstCells[index] },
        { QColor(pair.smaller), picture.secondName, picture.secondCells[index] },
        { QColor(lightnessColor(value, scale, pair)), QStringLiteral("difference"), value },
    };
    return cellToolTip(picture.conceptNames[size_t(i)], picture.conceptNames[size_t(j)], lines);
}
