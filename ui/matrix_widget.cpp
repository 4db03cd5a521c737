#include "ui/matrix_widget.h"

#include "app/general_exception.h"
#include "frame/frame.h"
#include "series/series_model.h"
#include "ui/busy_cursor.h"
#include "ui/user_prompts.h"
#include "ui/view_image.h"
#include "view/matrix_pooling.h"
#include "view/picture_shapes.h"
#include "view/series_pictures.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {

// One wheel notch, in eighths of a degree.
const int wheelNotch = 120;

bool isPermutation(std::vector<int> order, int count)
{
    if (int(order.size()) != count)
        return false;
    std::sort(order.begin(), order.end());
    for (int i = 0; i < count; ++i) {
        if (order[size_t(i)] != i)
            return false;
    }
    return true;
}

} // namespace

MatrixWidget::MatrixWidget(SeriesModel *seriesModel, QWidget *parent)
    : QWidget(parent)
    , model(seriesModel)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::WheelFocus);
    // A new series or measure means another matrix; marks only repaint.
    connect(model, &SeriesModel::framesChanged, this, [this] {
        order.clear();
        view = ChartView();
        forgetMatrix();
    });
    connect(model, &SeriesModel::measureChanged, this, &MatrixWidget::forgetMatrix);
    connect(model, &SeriesModel::distancesChanged, this, &MatrixWidget::forgetMatrix);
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
    if (!displayOrder.empty() && !isPermutation(displayOrder, model->frameCount()))
        return;
    order = displayOrder;
    pooledStale = true;
    update();
}

const std::vector<int> &MatrixWidget::displayOrder() const
{
    return order;
}

const ChartView &MatrixWidget::matrixView() const
{
    return view;
}

void MatrixWidget::setMatrixView(const ChartView &next)
{
    if (next == view)
        return;
    view = next;
    pooledStale = true;
    update();
}

void MatrixWidget::resetView()
{
    setMatrixView(ChartView());
}

MatrixGeometry MatrixWidget::geometry() const
{
    return MatrixGeometry(size(), model->frameCount(), view);
}

bool MatrixWidget::cellAt(QPoint position, int *rowFrame, int *columnFrame) const
{
    const MatrixGeometry cells = geometry();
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
    return matrixCellToolTip(model->frame(rowFrame)->name(), model->frame(columnFrame)->name(),
                             model->pairDistance(rowFrame, columnFrame));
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
        matrixStale = false;
        pooledStale = true;
    }
    picture.marks = seriesMarks(*model);
    picture.order = order;
    picture.hoveredRow = hoveredRow;
    picture.hoveredColumn = hoveredColumn;
    const qreal ratio = devicePixelRatioF();
    if (pooledStale || pooled.devicePixelRatio() != ratio) {
        pooled = pooledMatrixImage(picture.values, order, geometry(), picture.lowest,
                                   picture.highest, ratio);
        pooledStale = false;
    }
    return picture;
}

void MatrixWidget::drawPicture(QPainter &painter)
{
    const MatrixPicture &shown = currentPicture();
    drawMatrix(painter, geometry(), shown, pooled);
}

qint64 MatrixWidget::pictureShapes() const
{
    return matrixShapes(model->frameCount());
}

void MatrixWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawPicture(painter);
}

void MatrixWidget::resizeEvent(QResizeEvent *)
{
    // The view is kept within bounds for the new size.
    view = pannedMatrixView(view, QPoint(), size(), model->frameCount());
    pooledStale = true;
    update();
}

void MatrixWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    if (panning) {
        setMatrixView(pannedMatrixView(view, position - panFrom, size(), model->frameCount()));
        panFrom = position;
        return;
    }
    int rowFrame = -1;
    int columnFrame = -1;
    const MatrixGeometry cells = geometry();
    if (cellAt(position, &rowFrame, &columnFrame)) {
        hoveredRow = cells.rowAt(position.y() + 0.5);
        hoveredColumn = cells.columnAt(position.x() + 0.5);
    } else {
        hoveredRow = hoveredColumn = -1;
    }
    model->setHovered(rowFrame);
    update();
}

void MatrixWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        panning = true;
        panFrom = event->position().toPoint();
        return;
    }
    if (event->button() == Qt::LeftButton)
        releaseEndsDoubleClick = false;
    QWidget::mousePressEvent(event);
}

void MatrixWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        panning = false;
        return;
    }
    // The release that ends a double-click only lets go: the double-click
    // has centred, and the new centre starts with no marks.
    if (event->button() == Qt::LeftButton && releaseEndsDoubleClick) {
        releaseEndsDoubleClick = false;
        return;
    }
    int rowFrame = -1;
    int columnFrame = -1;
    if (event->button() != Qt::LeftButton
        || !cellAt(event->position().toPoint(), &rowFrame, &columnFrame))
        return;
    // A cell marks both of its frames, ready for "Compare".
    model->setMarked(rowFrame, true);
    model->setMarked(columnFrame, true);
}

void MatrixWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    releaseEndsDoubleClick = true;
    int rowFrame = -1;
    int columnFrame = -1;
    if (!cellAt(event->position().toPoint(), &rowFrame, &columnFrame)) {
        // A double-click beside the matrix returns to the whole matrix.
        resetView();
        return;
    }
    // As on the chart: the new centre starts with no marks.
    model->setCenterIndex(rowFrame);
    model->clearMarks();
}

void MatrixWidget::leaveEvent(QEvent *)
{
    hoveredRow = hoveredColumn = -1;
    update();
}

void MatrixWidget::wheelEvent(QWheelEvent *event)
{
    // Fine-grained wheels add up to whole steps.
    wheelRemainder += event->angleDelta().y();
    const int steps = wheelRemainder / wheelNotch;
    wheelRemainder -= steps * wheelNotch;
    if (steps != 0)
        setMatrixView(zoomedMatrixView(view, steps, event->position().toPoint(), size(),
                                       model->frameCount()));
    event->accept();
}

void MatrixWidget::keyPressEvent(QKeyEvent *event)
{
    const QPoint middle = geometry().plotRect().center();
    switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_0:
        resetView();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setMatrixView(zoomedMatrixView(view, 1, middle, size(), model->frameCount()));
        break;
    case Qt::Key_Minus:
        setMatrixView(zoomedMatrixView(view, -1, middle, size(), model->frameCount()));
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MatrixWidget::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Save Image\u2026"), this, [this] { saveImage(); });
    menu.addAction(QStringLiteral("Copy Image"), this, [this] { copyImage(); });
    menu.exec(event->globalPos());
}

bool MatrixWidget::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    int rowFrame = -1;
    int columnFrame = -1;
    if (cellAt(help->pos(), &rowFrame, &columnFrame)) {
        QToolTip::showText(help->globalPos(), cellToolTip(rowFrame, columnFrame), this);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

void MatrixWidget::setUserPrompts(UserPrompts *replacement)
{
    prompts = replacement;
}

UserPrompts &MatrixWidget::userPrompts()
{
    return prompts ? *prompts : DialogPrompts::shared();
}

void MatrixWidget::saveImage()
{
    const PicturePainter paint = [this](QPainter &painter) { drawPicture(painter); };
    askAndSaveImage(this, userPrompts(), QStringLiteral("matrix"), pictureShapes(),
                    [this, paint](const QString &path, QString *error, const QString &filter) {
                        return savePaintedImage(*this, pictureShapes(), path, error, filter, paint);
                    });
}

void MatrixWidget::copyImage()
{
    QGuiApplication::clipboard()->setImage(
        paintedPicture(*this, [this](QPainter &painter) { drawPicture(painter); }));
}
