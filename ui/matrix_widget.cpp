/*
 * Shows the distances between all pairs of a series' frames as an image and turns pointer
 * positions into pairs of frames. Two caches feed the drawing: the matrix read from the model, and
 * its pixels pooled for the current size, view and order. Model signals and view changes only mark
 * these stale and ask for a repaint; currentPicture() rebuilds what is stale when the view is
 * painted. Rows and columns are counted in display positions, which the display order translates
 * to frame indices, so the two must not be mixed.
 */
#include "ui/matrix_widget.h"

#include "app/general_exception.h"
#include "frame/frame.h"
#include "series/series_model.h"
#include "ui/busy_cursor.h"
#include "view/matrix_pooling.h"
#include "view/picture_shapes.h"
#include "view/series_pictures.h"

#include <QPainter>

#include <algorithm>

namespace {

// Takes the list by value because sorting must not disturb the caller's order.
bool isPermutation(std::vector<int> order, int count)
{
    if (int(order.size()) != count)
        return false;
    // Once sorted, a permutation reads 0, 1, 2 and so on: {2, 0, 1} passes, while {0, 0, 2} fails
    // at i = 1, where it holds 0.
    std::sort(order.begin(), order.end());
    for (int i = 0; i < count; ++i) {
        if (order[size_t(i)] != i)
            return false;
    }
    return true;
}

} // namespace

MatrixWidget::MatrixWidget(SeriesModel *seriesModel, QWidget *parent)
    : SeriesView(seriesModel, parent)
    , model(seriesModel)
{
    // A new series (in the default view) or measure means another matrix;
    // marks only repaint.
    connect(model, &SeriesModel::framesChanged, this, [this] {
        // The old order indexes the previous series' frames and could point past the end of the
        // new one.
        order.clear();
        forgetMatrix();
    });
    connect(model, &SeriesModel::measureChanged, this, &MatrixWidget::forgetMatrix);
    connect(model, &SeriesModel::distancesChanged, this, &MatrixWidget::forgetMatrix);
    // These signals need no stale flag, since marks and hovered cell are copied into the picture
    // at each paint.
    for (auto signal : { &SeriesModel::centerChanged, &SeriesModel::marksChanged,
                         &SeriesModel::hoverChanged, &SeriesModel::statesChanged })
        connect(model, signal, this, qOverload<>(&QWidget::update));
}

void MatrixWidget::forgetMatrix()
{
    matrixStale = true;
    pooledStale = true;
    hoveredRow = hoveredColumn = -1;
    update();
}

void MatrixWidget::setDisplayOrder(const std::vector<int> &displayOrder)
{
    // An empty list skips the check and restores load order; a rejected one leaves the current
    // order in place.
    if (!displayOrder.empty() && !isPermutation(displayOrder, model->frameCount()))
        return;
    order = displayOrder;
    // The matrix stays valid because the order is applied only while pooling.
    pooledStale = true;
    update();
}

const std::vector<int> &MatrixWidget::displayOrder() const
{
    return order;
}

const ChartView &MatrixWidget::matrixView() const
{
    return zoomAndPan();
}

void MatrixWidget::setMatrixView(const ChartView &next)
{
    setZoomAndPan(next);
}

void MatrixWidget::viewChanged()
{
    pooledStale = true;
}

MatrixGeometry MatrixWidget::geometry() const
{
    return MatrixGeometry(size(), model->frameCount(), zoomAndPan());
}

bool MatrixWidget::cellAt(QPoint position, int *rowFrame, int *columnFrame) const
{
    const MatrixGeometry cells = geometry();
    // Half a pixel is added to test the pixel's centre: position 10 is looked up at 10.5.
    const int row = cells.rowAt(position.y() + 0.5);
    const int column = cells.columnAt(position.x() + 0.5);
    if (row < 0 || column < 0)
        return false;
    *rowFrame = order.empty() ? row : order[size_t(row)];
    *columnFrame = order.empty() ? column : order[size_t(column)];
    return true;
}

QString MatrixWidget::cellToolTip(int rowFrame, int columnFrame)
{
    // A NaN cell says which of its frames the SPD measure leaves out.
    QStringList notes;
    // On the diagonal both frames are the same, so the duplicate check keeps its note from
    // appearing twice.
    for (const int frame : { rowFrame, columnFrame }) {
        const QString note = leftOutNote(*model, frame, true);
        if (!note.isEmpty() && !notes.contains(note))
            notes << note;
    }
    return matrixCellToolTip(model->frame(rowFrame)->name(), model->frame(columnFrame)->name(),
                             model->pairDistance(rowFrame, columnFrame), notes);
}

const MatrixPicture &MatrixWidget::currentPicture()
{
    if (matrixStale) {
        const BusyCursor busy;
        try {
            picture = matrixPicture(*model);
        } catch (const GeneralException &error) {
            // Frames a measure cannot compare: the message takes the matrix's place.
            picture = MatrixPicture();
            picture.frameCount = model->frameCount();
            picture.message = QString::fromUtf8(messageWithoutOrigin(error.message()));
        }
        // Cleared after a failure too, so a measure that cannot compare the frames is not tried
        // again at every paint.
        matrixStale = false;
        pooledStale = true;
    }
    picture.marks = seriesMarks(*model);
    picture.order = order;
    picture.hoveredRow = hoveredRow;
    picture.hoveredColumn = hoveredColumn;
    const qreal ratio = devicePixelRatioF();
    // The ratio is compared as well, because it can change without either stale flag being set, as
    // when the window moves to another screen.
    if (pooledStale || pooled.devicePixelRatio() != ratio) {
        pooled = pooledMatrixImage(picture.values, order, geometry(), picture.lowest,
                                   picture.highest, ratio);
        pooledStale = false;
    }
    return picture;
}

void MatrixWidget::drawPicture(QPainter &painter)
{
    // Must come before drawMatrix, since this call also refreshes the pooled image passed there.
    const MatrixPicture &shown = currentPicture();
    drawMatrix(painter, geometry(), shown, pooled);
}

void MatrixWidget::paintPicture(QPainter &painter, bool)
{
    drawPicture(painter);
}

qint64 MatrixWidget::pictureShapes() const
{
    return matrixShapes(model->frameCount());
}

void MatrixWidget::resizeEvent(QResizeEvent *)
{
    // The view is kept within bounds for the new size.
    setZoomAndPan(pannedMatrixView(zoomAndPan(), QPoint(), size(), model->frameCount()));
    // A new size needs new pixels even if the view's zoom and shift stay the same.
    pooledStale = true;
    update();
}

ViewPick MatrixWidget::pickAt(QPoint position)
{
    int rowFrame = -1;
    int columnFrame = -1;
    if (!cellAt(position, &rowFrame, &columnFrame))
        return ViewPick::onBackground();
    return ViewPick::onFrame(rowFrame, columnFrame);
}

ChartView MatrixWidget::zoomedBy(const ChartView &view, int steps, QPoint around)
{
    return zoomedMatrixView(view, steps, around, size(), model->frameCount());
}

ChartView MatrixWidget::pannedBy(const ChartView &view, QPoint by)
{
    return pannedMatrixView(view, by, size(), model->frameCount());
}

QPoint MatrixWidget::keyZoomCentre()
{
    return geometry().plotRect().center();
}

void MatrixWidget::pointerMoved(QPoint position)
{
    const MatrixGeometry cells = geometry();
    int rowFrame = -1;
    int columnFrame = -1;
    if (cellAt(position, &rowFrame, &columnFrame)) {
        // Stores display positions, not the frames from cellAt: with order {2, 0, 1}, the first
        // row gives 0 here although its frame is 2.
        hoveredRow = cells.rowAt(position.y() + 0.5);
        hoveredColumn = cells.columnAt(position.x() + 0.5);
    } else {
        hoveredRow = hoveredColumn = -1;
    }
    update();
}

bool MatrixWidget::releaseAfterDoubleClickMarks() const
{
    return false;
}

void MatrixWidget::leaveEvent(QEvent *)
{
    hoveredRow = hoveredColumn = -1;
    update();
}

QString MatrixWidget::toolTipAt(QPoint position)
{
    int rowFrame = -1;
    int columnFrame = -1;
    if (!cellAt(position, &rowFrame, &columnFrame))
        return QString();
    return cellToolTip(rowFrame, columnFrame);
}
