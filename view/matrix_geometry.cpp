/*
 * Works out where a square matrix, its marks, names and colour bar lie in a widget, and which cell
 * lies at a coordinate. The constructor decides whether names fit, then fixes the square, the cell
 * size and the shifted origin; the other methods derive their answers from these. A geometry is
 * not updated, so a new size, frame count or view needs a new one. The zoom and pan functions
 * compute a new view and bound its shift so the matrix still covers the square.
 */
#include "view/matrix_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

const int margin = 4;
// Between the colour bar's title and the bar's top.
const int titleGap = 10;
// Less than this above the bar holds no line of text.
const int smallestTitleHeight = 14;

// The square's side for a widget size, with or without the caption and
// the bands of names.
int squareSide(QSize size, bool labelled)
{
    const int label = labelled ? MatrixGeometry::labelSpace : 0;
    const int caption = labelled ? MatrixGeometry::captionHeight : 0;
    // The width also pays for the colour bar and the height for the caption. A labelled 600 x 400
    // widget has 600 - 8 - 14 - 110 - 64 = 404 across and 400 - 8 - 14 - 22 - 64 = 292 down, so
    // the side is 292.
    const int across =
        size.width() - 2 * margin - MatrixGeometry::stripWidth - MatrixGeometry::barSpace - label;
    const int down = size.height() - 2 * margin - MatrixGeometry::stripWidth - caption - label;
    // A widget smaller than the fixed parts gets a side of 0, not a negative one.
    return std::max(0, std::min(across, down));
}

bool hasRoomForLabels(QSize size)
{
    // Judged by the square that labels would leave. At 300 x 220 that is only 104, so they are
    // dropped and the square grows to 168.
    return squareSide(size, true) >= MatrixGeometry::smallestLabelledSide;
}

// The square's top-left corner.
QPoint squareCorner(bool labelled)
{
    // Must reserve the same space as squareSide. With labels the corner is at x = 4 + 14 + 64 = 82
    // and y = 4 + 14 + 22 + 64 = 104.
    const int label = labelled ? MatrixGeometry::labelSpace : 0;
    const int caption = labelled ? MatrixGeometry::captionHeight : 0;
    return QPoint(margin + MatrixGeometry::stripWidth + label,
                  margin + MatrixGeometry::stripWidth + caption + label);
}

// The shift along one axis bounded so that a matrix `length` long covers a
// square `side` long: between side - length and 0.
int boundedShift(int shift, double side, double length)
{
    // Rounding up keeps the far edge covered: side 292 and length 584.5 give -292, which ends the
    // matrix at 292.5, where -293 would end it at 291.5. The min with 0 keeps the bounds in order,
    // as std::clamp requires.
    const int lowest = std::min(0, int(std::ceil(side - length)));
    return std::clamp(shift, lowest, 0);
}

ChartView boundedView(ChartView view, QSize size, int frameCount)
{
    // Neither the square nor the cell size depends on the shift, so a geometry built from the
    // unbounded view measures both correctly.
    const MatrixGeometry geometry(size, frameCount, view);
    const double side = geometry.plotRect().width();
    const double length = geometry.cellSize() * frameCount;
    view.pan =
        QPoint(boundedShift(view.pan.x(), side, length), boundedShift(view.pan.y(), side, length));
    return view;
}

// The positions a span [from, to) covers, `start` being position 0's edge.
bool covered(double from, double to, double start, double cell, int count, int *first, int *last)
{
    // No frames or no square means a cell size of 0, which must not be divided by.
    if (count <= 0 || !(cell > 0.0))
        return false;
    // In cells from position 0. With start 100 and cell 10, the span [115, 140) gives a = 1.5 and
    // b = 4, so positions 1 to 3: the end is exclusive and 4 is left out.
    const double a = (from - start) / cell;
    const double b = (to - start) / cell;
    if (!(b > 0.0) || !(a < count) || !(b > a))
        return false;
    *first = std::max(0, int(std::floor(a)));
    *last = std::min(count - 1, int(std::ceil(b)) - 1);
    return *first <= *last;
}

} // namespace

// Members are initialised in the order the class declares them, and later ones use earlier ones:
// square needs labelled, cell needs count and square, corner needs square. Reordering the
// declarations would read unset values. A negative frame count is taken as 0, which makes the cell
// size 0.
MatrixGeometry::MatrixGeometry(QSize size, int frameCount, const ChartView &view)
    : whole(size)
    , labelled(hasRoomForLabels(size))
    , count(std::max(frameCount, 0))
    , matrixView(view)
    , square(squareCorner(labelled), QSize(squareSide(size, labelled), squareSide(size, labelled)))
    , cell(count > 0 ? double(square.width()) / count * view.zoom() : 0.0)
    , corner(QPointF(square.topLeft()) + QPointF(view.pan))
{
}

int MatrixGeometry::frameCount() const
{
    return count;
}

QSize MatrixGeometry::size() const
{
    return whole;
}

const ChartView &MatrixGeometry::view() const
{
    return matrixView;
}

QRect MatrixGeometry::plotRect() const
{
    return square;
}

double MatrixGeometry::cellSize() const
{
    return cell;
}

QPointF MatrixGeometry::origin() const
{
    return corner;
}

QRect MatrixGeometry::columnStrip() const
{
    return QRect(square.left(), square.top() - stripWidth, square.width(), stripWidth);
}

QRect MatrixGeometry::rowStrip() const
{
    return QRect(square.left() - stripWidth, square.top(), stripWidth, square.height());
}

QRect MatrixGeometry::colourBar() const
{
    // QRect::right() is the last pixel inside, hence the + 1. A square at 82 that is 292 wide has
    // right() 373, so the bar starts at 390.
    return QRect(square.right() + 1 + 16, square.top(), 18, square.height());
}

QRect MatrixGeometry::colourBarTitle() const
{
    // Clear of the top label, which is centred on the bar's top edge.
    const QRect bar = colourBar();
    // With labels the bar starts at y = 104, so the title gets 72 to 94. Without them it starts at
    // 18, which leaves 8 and so no title.
    const int bottom = bar.top() - titleGap;
    const int height = std::min(captionHeight, bottom);
    if (height < smallestTitleHeight)
        return QRect();
    return QRect(bar.left(), bottom - height,
                 std::max(0, std::min(barSpace, whole.width() - bar.left())), height);
}

bool MatrixGeometry::hasLabels() const
{
    return labelled;
}

QRect MatrixGeometry::captionRect() const
{
    if (!labelled)
        return QRect();
    return QRect(margin, margin, std::max(0, whole.width() - 2 * margin), captionHeight);
}

QRect MatrixGeometry::columnLabels() const
{
    if (!labelled)
        return QRect();
    const QRect strip = columnStrip();
    // Fits between caption and strip: with the square's top at 104 the strip starts at 90, this
    // band at 26, just where the caption ends.
    return QRect(strip.left(), strip.top() - labelSpace, strip.width(), labelSpace);
}

QRect MatrixGeometry::rowLabels() const
{
    if (!labelled)
        return QRect();
    const QRect strip = rowStrip();
    return QRect(strip.left() - labelSpace, strip.top(), labelSpace, strip.height());
}

int MatrixGeometry::rowAt(double y) const
{
    // The square is tested first because a zoomed matrix reaches beyond it, and cells clipped from
    // view must not be hit.
    if (y < square.top() || y >= square.top() + square.height() || !(cell > 0.0))
        return -1;
    const double place = std::floor((y - corner.y()) / cell);
    // Compared while still a double, so only a position inside the matrix is converted to int.
    return place >= 0 && place < count ? int(place) : -1;
}

int MatrixGeometry::columnAt(double x) const
{
    if (x < square.left() || x >= square.left() + square.width() || !(cell > 0.0))
        return -1;
    const double place = std::floor((x - corner.x()) / cell);
    return place >= 0 && place < count ? int(place) : -1;
}

QRectF MatrixGeometry::cellRect(int row, int column) const
{
    // The column sets x and the row sets y. When zoomed, the rectangle may lie partly or wholly
    // outside the square.
    return QRectF(columnStart(column), rowStart(row), cell, cell);
}

double MatrixGeometry::columnStart(int position) const
{
    return corner.x() + position * cell;
}

double MatrixGeometry::rowStart(int position) const
{
    return corner.y() + position * cell;
}

bool MatrixGeometry::columnsCovered(double from, double to, int *first, int *last) const
{
    return covered(from, to, corner.x(), cell, count, first, last);
}

bool MatrixGeometry::rowsCovered(double from, double to, int *first, int *last) const
{
    return covered(from, to, corner.y(), cell, count, first, last);
}

ChartView zoomedMatrixView(const ChartView &view, int steps, QPoint pointer, QSize size,
                           int frameCount)
{
    ChartView next = view;
    next.zoomLevel = std::clamp(view.zoomLevel + steps, 0, ChartView::maxZoomLevel);
    // Drops the shift as well, since the whole matrix then fills the square.
    if (next.zoomLevel == 0)
        return ChartView();
    // The matrix point under the pointer, in cells, stays under the pointer.
    const MatrixGeometry before(size, frameCount, view);
    const MatrixGeometry after(size, frameCount, next);
    // Without frames or without a square there is no point to hold on to, and the division below
    // would be by 0.
    if (!(before.cellSize() > 0.0))
        return ChartView();
    // Along one axis with the square and origin at 100, cell size 10 and the pointer at 150, the
    // pointer is 5 cells in. At cell size 20 the corner must move to 150 - 100 = 50, a shift of
    // -50.
    const QPointF cells = (QPointF(pointer) - before.origin()) / before.cellSize();
    const QPointF corner = QPointF(pointer) - cells * after.cellSize();
    next.pan = (corner - QPointF(after.plotRect().topLeft())).toPoint();
    // Covering the square takes precedence: near an edge, bounding may move the point away from
    // the pointer.
    return boundedView(next, size, frameCount);
}

ChartView pannedMatrixView(const ChartView &view, QPoint delta, QSize size, int frameCount)
{
    ChartView next = view;
    next.pan += delta;
    // At zoom 1 the matrix just fills its square, so the shift is bounded back to 0.
    return boundedView(next, size, frameCount);
}
