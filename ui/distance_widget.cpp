#include "ui/distance_widget.h"

#include "app/general_exception.h"
#include "distance/batch_distances.h"
#include "distance/distance_functions.h"
#include "distance/finite_search.h"
#include "distance/result_files.h"
#include "frame/frame.h"
#include "frame/visible_text.h"
#include "ui/busy_cursor.h"
#include "ui/chart_geometry.h"
#include "ui/picture_shapes.h"
#include "ui/tooltip_text.h"
#include "ui/user_prompts.h"
#include "ui/view_image.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>

namespace {

const char *const defaultDistanceFunction = "Simple Distance";
const QColor spokeColor(150, 150, 150);
// One wheel notch, in eighths of a degree.
const int wheelNotch = 120;

QString distanceText(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

DistanceWidget::DistanceWidget(QWidget *parent)
    : QWidget(parent)
    , centerFrame(nullptr)
    , maxDistance(FLT_MIN)
    , pickImage(nullptr)
    , chartPixmap(nullptr)
    , dirty(true)
    , distanceFunctionName(QString::fromLatin1(defaultDistanceFunction))
    , nodeSize(40)
    , diagnostics(&std::cout)
    , chartMaxDistance(FLT_MIN)
    , highlighted(-1)
    , panning(false)
    , wheelRemainder(0)
    , trayColor(255, 190, 60)
    , prompts(nullptr)
{
    if (!findDistanceFunction(distanceFunctionName)) {
        throwGeneralException("distance_widget", __LINE__,
                              "Failed to find default distance function [%s]",
                              defaultDistanceFunction);
    }
    pickImage = new QImage(width(), height(), QImage::Format_ARGB32);
    chartPixmap = new QPixmap(width(), height());
    nodeColor = QColor(100, 255, 100, 255);
    centerColor = QColor(255, 100, 100, 255);
    // Moves must arrive without a button held, for the hover highlight.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Keys reset and zoom the view once the chart was clicked or scrolled.
    setFocusPolicy(Qt::WheelFocus);
}

DistanceWidget::~DistanceWidget()
{
    delete pickImage;
    delete chartPixmap;
}

void DistanceWidget::clearFrames()
{
    centerFrame = nullptr;
    frames.clear();
    distances.clear();
    colorToFrame.clear();
    frameToColor.clear();
    hovered.clear();
    selected.clear();
    pairMatrix.clear();
    nonFinite.clear();
    highlighted = -1;
    view = ChartView();
    means.clear();
    meanKnown.clear();
    dirty = true;
    update();
    emit marksChanged();
}

void DistanceWidget::setFrames(const std::vector<Frame *> &list)
{
    if (list.empty())
        return;
    frames = list;
    pairMatrix.clear();
    centerFrame = frames[0];
    colorToFrame.clear();
    frameToColor.clear();
    hovered.clear();
    selected.clear();
    for (size_t i = 0; i < frames.size(); ++i) {
        const unsigned int color = pickColorForIndex(int(i));
        colorToFrame[color] = frames[i];
        frameToColor[frames[i]] = color;
        hovered.push_back(0);
        selected.push_back(0);
    }
    nonFinite.clear();
    for (const Frame *frame : frames)
        nonFinite.push_back(::holdsNonFiniteValues(*frame) ? 1 : 0);
    highlighted = -1;
    view = ChartView();
    means.clear();
    meanKnown.clear();
    computeDistances();
    dirty = true;
    update();
    emit marksChanged();
}

void DistanceWidget::setDistanceFunction(const QString &name)
{
    if (findDistanceFunction(name) && name != distanceFunctionName) {
        distanceFunctionName = name;
        pairMatrix.clear();
    }
}

void DistanceWidget::refreshDistances()
{
    dirty = true;
    computeDistances();
    update();
}

void DistanceWidget::setCenterFrame(Frame *frame)
{
    for (Frame *candidate : frames) {
        if (candidate == frame) {
            centerFrame = candidate;
            computeDistances();
            dirty = true;
            update();
            emit marksChanged();
            return;
        }
    }
}

void DistanceWidget::selectedFrames(std::vector<Frame *> &out) const
{
    out.clear();
    for (size_t i = 0; i < frames.size(); ++i) {
        if (selected[i] != 0)
            out.push_back(frames[i]);
    }
}

Frame *DistanceWidget::currentCenterFrame() const
{
    return centerFrame;
}

const std::vector<Frame *> &DistanceWidget::shownFrames() const
{
    return frames;
}

const std::vector<float> &DistanceWidget::currentDistances() const
{
    return distances;
}

float DistanceWidget::largestDistance() const
{
    return maxDistance;
}

const QString &DistanceWidget::distanceFunction() const
{
    return distanceFunctionName;
}

const std::vector<int> &DistanceWidget::hoveredFlags() const
{
    return hovered;
}

const std::vector<int> &DistanceWidget::selectedFlags() const
{
    return selected;
}

bool DistanceWidget::needsRedraw() const
{
    return dirty;
}

const QImage &DistanceWidget::pickingImage() const
{
    return *pickImage;
}

Frame *DistanceWidget::frameForColor(unsigned int color) const
{
    const auto found = colorToFrame.find(color);
    return found == colorToFrame.end() ? nullptr : found->second;
}

unsigned int DistanceWidget::colorForFrame(Frame *frame) const
{
    const auto found = frameToColor.find(frame);
    return found == frameToColor.end() ? 0u : found->second;
}

DistanceMatrix &DistanceWidget::pairDistances()
{
    pairMatrix.setInput(findDistanceFunction(distanceFunctionName), frames);
    return pairMatrix;
}

void DistanceWidget::setDiagnosticStream(std::ostream &stream)
{
    diagnostics = &stream;
}

void DistanceWidget::loadMinDistance()
{
    centerOnExtremeMean(false);
}

void DistanceWidget::loadMaxDistance()
{
    centerOnExtremeMean(true);
}

void DistanceWidget::computeDistances()
{
    distances.clear();
    maxDistance = FLT_MIN;
    chartMaxDistance = FLT_MIN;
    distancesMeasure = distanceFunctionName;
    // No frames, no centre frame: nothing to measure.
    if (frames.empty())
        return;
    // Bit for bit the measure applied to (centre, frame) for every frame, in
    // list order; on an incompatible frame it raises with the distances
    // before it in place.
    distancesFromCentre(findDistanceFunction(distanceFunctionName), *centerFrame, frames,
                        distances);
    for (const float d : distances) {
        // Strictly greater: a NaN never becomes the largest distance.
        if (d > maxDistance)
            maxDistance = d;
        // An infinite distance goes to the tray; the finite ones keep the
        // chart's scale.
        if (std::isfinite(d) && d > chartMaxDistance)
            chartMaxDistance = d;
    }
}

void DistanceWidget::centerOnExtremeMean(bool largest)
{
    if (frames.empty())
        return;
    const BusyCursor busy;
    // Every frame is tried as centre: the mean of its distances to all frames
    // (its own zero included) in double, compared strictly with the best so
    // far kept as a float, so ties keep the earliest frame and NaN never wins.
    // Each pair is measured once and kept for the next search, and the search
    // raises for the first frame incompatible with the first, as trying the
    // first frame would.
    lastSearchLargest = largest;
    centerFrame = frames[0];
    DistanceMatrix &matrix = pairDistances();
    const int best = matrix.extremeMeanIndex(largest);
    const std::vector<double> found = matrix.meanDistances();
    centerFrame = frames[size_t(best)];
    computeDistances();
    dirty = true;
    update();
    // The means stay known for the tooltips.
    means = found;
    meanKnown.assign(frames.size(), 1);
    meansMeasure = distancesMeasure;
    emit marksChanged();
    if (std::none_of(means.begin(), means.end(), [](double m) { return std::isfinite(m); }))
        reportNoFiniteMean();
}

void DistanceWidget::searchWithoutNonFinite()
{
    if (frames.empty())
        return;
    const BusyCursor busy;
    const FiniteSearch search =
        findMeanDistanceCentreOverFinite(findDistanceFunction(distanceFunctionName), frames,
                                         lastSearchLargest);
    if (search.centre < 0)
        return;
    centerFrame = frames[size_t(search.centre)];
    computeDistances();
    dirty = true;
    update();
    emit marksChanged();
}

void DistanceWidget::reportNoFiniteMean()
{
    QStringList atFault;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (nonFinite[i] != 0)
            atFault << visibleText(frames[i]->name());
    }
    const QString text = QStringLiteral(
        "No frame has a finite mean distance to all frames, so the search cannot choose a "
        "centre; the first frame is shown as the centre.");
    QString details;
    if (!atFault.isEmpty()) {
        details = QStringLiteral("These frames hold values that are not numbers (nan or inf): ")
                  + atFault.join(QStringLiteral(", "));
    } else {
        details = QStringLiteral("The measure \"%1\" gives no finite distance between these "
                                 "frames.")
                      .arg(distancesMeasure);
    }
    emit meanSearchFailed(text, details);
}

ChartGeometry DistanceWidget::chartGeometry() const
{
    return ChartGeometry(width(), height(), nodeSize, chartMaxDistance, int(frames.size()), view);
}

const std::vector<QPoint> &DistanceWidget::drawnPoints() const
{
    return points;
}

const QPixmap &DistanceWidget::chartImage() const
{
    return *chartPixmap;
}

const ChartView &DistanceWidget::chartView() const
{
    return view;
}

void DistanceWidget::setChartView(const ChartView &changed)
{
    if (changed == view)
        return;
    view = changed;
    dirty = true;
    update();
}

void DistanceWidget::resetView()
{
    setChartView(ChartView());
}

void DistanceWidget::setHighlightedFrame(Frame *frame)
{
    const unsigned int color = colorForFrame(frame);
    const int index = color == 0u ? -1 : indexForPickColor(color);
    if (index == highlighted)
        return;
    highlighted = index;
    update();
}

Frame *DistanceWidget::highlightedFrame() const
{
    return highlighted < 0 ? nullptr : frames[size_t(highlighted)];
}

void DistanceWidget::setFrameSelected(Frame *frame, bool marked)
{
    const unsigned int color = colorForFrame(frame);
    if (color == 0u)
        return;
    int &flag = selected[size_t(indexForPickColor(color))];
    if ((flag != 0) == marked)
        return;
    flag = marked ? 1 : 0;
    update();
    emit marksChanged();
}

bool DistanceWidget::holdsNonFiniteValues(int index) const
{
    return index >= 0 && size_t(index) < nonFinite.size() && nonFinite[size_t(index)] != 0;
}

double DistanceWidget::meanDistance(int index)
{
    if (meansMeasure != distancesMeasure || means.size() != frames.size()) {
        means.assign(frames.size(), 0.0);
        meanKnown.assign(frames.size(), 0);
        meansMeasure = distancesMeasure;
    }
    const size_t i = size_t(index);
    if (meanKnown[i] == 0) {
        means[i] = meanDistanceOf(findDistanceFunction(distancesMeasure), frames, i);
        meanKnown[i] = 1;
    }
    return means[i];
}

QString DistanceWidget::frameToolTip(int index)
{
    const size_t i = size_t(index);
    QString text = visibleText(frames[i]->name());
    if (frames[i] == centerFrame)
        text += QStringLiteral(" (centre)");
    text += QStringLiteral("\nDistance from the centre: ") + distanceText(double(distances[i]));
    text += QStringLiteral("\nMean distance to all frames: ") + distanceText(meanDistance(index));
    if (nonFinite[i] != 0)
        text += QStringLiteral("\nHolds values that are not numbers (nan or inf)");
    return plainToolTip(text);
}

int DistanceWidget::centerIndex() const
{
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] == centerFrame)
            return int(i);
    }
    return -1;
}

void DistanceWidget::paintEvent(QPaintEvent *)
{
    refreshBuffers();
    QPainter painter(this);
    drawPicture(painter, true);
}

void DistanceWidget::refreshBuffers()
{
    // A move to a screen of another pixel density redraws the chart for it.
    if (dirty || chartPixmap->devicePixelRatio() != devicePixelRatioF()) {
        QPainter painter;
        redrawBuffers(painter);
        dirty = false;
    }
}

void DistanceWidget::resizeEvent(QResizeEvent *)
{
    dirty = true;
    update();
}

void DistanceWidget::ensureBuffers()
{
    // The chart is drawn at the screen's pixel density; the picking image
    // keeps one pixel per widget pixel.
    const qreal ratio = devicePixelRatioF();
    if (pickImage->width() == width() && pickImage->height() == height()
        && chartPixmap->devicePixelRatio() == ratio)
        return;
    delete pickImage;
    delete chartPixmap;
    pickImage = new QImage(width(), height(), QImage::Format_ARGB32);
    chartPixmap = new QPixmap(size() * ratio);
    chartPixmap->setDevicePixelRatio(ratio);
}

void DistanceWidget::redrawBuffers(QPainter &painter)
{
    ensureBuffers();
    pickImage->fill(0u);
    chartPixmap->fill(Qt::black);

    const ChartGeometry geometry = chartGeometry();
    const int center = centerIndex();
    points = geometry.framePoints(distances, center);
    // Frames without a finite distance sit in the tray, drawn over the chart.
    const auto inTray = [&](size_t i) { return int(i) != center && drawnInTray(distances[i]); };

    // Antialiasing off: every covered pixel must carry an exact pick colour.
    if (painter.begin(pickImage)) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (size_t i = 0; i < frames.size(); ++i) {
            if (inTray(i))
                continue;
            const bool isCenter = frames[i] == centerFrame;
            drawFrameNode(frames[i], points[i].x(), points[i].y(), painter, isCenter, true);
        }
        for (size_t i = 0; i < frames.size(); ++i) {
            if (inTray(i))
                drawTrayNode(frames[i], points[i], painter, true);
        }
        painter.end();
    }

    if (painter.begin(chartPixmap)) {
        drawChartPass(painter, geometry);
        painter.end();
    }
}

void DistanceWidget::drawChartPass(QPainter &painter, const ChartGeometry &geometry)
{
    const int center = centerIndex();
    const auto inTray = [&](size_t i) { return int(i) != center && drawnInTray(distances[i]); };
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPoint middle = geometry.middle();
    bool centerMet = false;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] == centerFrame) {
            centerMet = true;
            continue;
        }
        if (inTray(i))
            continue;
        painter.setPen(QPen(spokeColor, 0));
        painter.drawLine(middle, points[i]);
        drawFrameNode(frames[i], points[i].x(), points[i].y(), painter, false, false);
    }
    // The centre node goes last so that it lies over every spoke.
    if (centerMet)
        drawFrameNode(centerFrame, middle.x(), middle.y(), painter, true, false);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (inTray(i))
            drawTrayNode(frames[i], points[i], painter, false);
    }
}

void DistanceWidget::drawPicture(QPainter &painter, bool fromBuffer)
{
    // The buffers bring the frame points up to date, as a paint would.
    refreshBuffers();
    if (fromBuffer) {
        painter.drawPixmap(0, 0, *chartPixmap);
    } else {
        painter.fillRect(QRect(0, 0, width(), height()), Qt::black);
        drawChartPass(painter, chartGeometry());
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawOverlay(painter);
}

QRect DistanceWidget::labelBox(QPainter &painter, const QString &text, QPoint at,
                               bool caption) const
{
    const QRect bounds = painter.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter, text);
    // The geometry only needs the widget size for labels.
    const ChartGeometry geometry(width(), height(), nodeSize, FLT_MIN, 0);
    return caption ? geometry.captionRect(bounds.size()) : geometry.labelRect(at, bounds.size());
}

void DistanceWidget::drawLabel(QPainter &painter, const QRect &box, const QString &text)
{
    painter.setPen(QPen(Qt::white, 5));
    painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    painter.drawRect(box);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawText(box, Qt::AlignHCenter, text);
}

void DistanceWidget::drawOverlay(QPainter &painter)
{
    // The centre frame's name stays in view in the top-left corner.
    if (centerFrame) {
        const QString caption = QStringLiteral("Centre: ") + visibleText(centerFrame->name());
        drawLabel(painter, labelBox(painter, caption, QPoint(), true), caption);
    }
    const int half = nodeSize / 2;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!drawsLabel(i))
            continue;
        const int x = points[i].x();
        const int y = points[i].y();
        painter.setPen(QPen(Qt::white, 5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRect(x - half, y - half, nodeSize, nodeSize));

        const QString text = visibleText(frames[i]->name());
        drawLabel(painter, labelBox(painter, text, points[i], false), text);
    }
}

bool DistanceWidget::drawsLabel(size_t index) const
{
    return index < hovered.size()
           && (hovered[index] == 1 || selected[index] == 1 || int(index) == highlighted);
}

qint64 DistanceWidget::pictureShapes() const
{
    qint64 labels = 0;
    for (size_t i = 0; i < frames.size(); ++i)
        labels += drawsLabel(i) ? 1 : 0;
    return chartShapes(qint64(frames.size()), labels);
}

void DistanceWidget::drawFrameNode(Frame *frame, int x, int y, QPainter &painter, bool isCenter,
                                   bool forPicking)
{
    const QRect square(x - nodeSize / 2, y - nodeSize / 2, nodeSize, nodeSize);
    QColor color;
    if (forPicking) {
        const auto found = frameToColor.find(frame);
        color = QColor::fromRgb(pickPixel(found == frameToColor.end() ? 0u : found->second));
    } else {
        color = isCenter ? centerColor : nodeColor;
    }
    painter.setPen(QPen(color, 0));
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    painter.drawEllipse(square);
}

void DistanceWidget::drawTrayNode(Frame *frame, QPoint point, QPainter &painter, bool forPicking)
{
    if (forPicking) {
        drawFrameNode(frame, point.x(), point.y(), painter, false, true);
        return;
    }
    const QRect square(point.x() - nodeSize / 2, point.y() - nodeSize / 2, nodeSize, nodeSize);
    painter.setPen(QPen(trayColor, 0));
    painter.setBrush(QBrush(trayColor, Qt::SolidPattern));
    painter.drawEllipse(square);
}

long long DistanceWidget::pickAt(const QPoint &position) const
{
    const int x = position.x();
    const int y = position.y();
    if (x >= pickImage->width() || y >= pickImage->height() || x < 0 || y < 0)
        return -1;
    return pickColorOfPixel(pickImage->pixel(x, y));
}

int DistanceWidget::lookUpPick(unsigned int color)
{
    if (colorToFrame.find(color) == colorToFrame.end()) {
        *diagnostics << "Failed to find color: " << color << std::endl;
        return -1;
    }
    return indexForPickColor(color);
}

void DistanceWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging with the middle button shifts the chart; nothing is hovered.
    if (panning) {
        const QPoint position = event->position().toPoint();
        setChartView(pannedView(view, position - panFrom, chartGeometry().radius()));
        panFrom = position;
        return;
    }
    const long long picked = pickAt(event->position().toPoint());
    if (picked < 0)
        return;
    clearHovered();
    if (picked != 0) {
        const int index = lookUpPick(unsigned(picked));
        if (index < 0)
            return;
        hovered[size_t(index)] = 1;
    }
    update();
}

void DistanceWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton)
        panning = false;
    const long long picked = pickAt(event->position().toPoint());
    if (picked < 0)
        return;
    if (picked != 0) {
        const int index = lookUpPick(unsigned(picked));
        if (index < 0)
            return;
        if (event->button() == Qt::LeftButton) {
            selected[size_t(index)] = selected[size_t(index)] == 0 ? 1 : 0;
            emit marksChanged();
        }
    }
    update();
}

void DistanceWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    const long long picked = pickAt(event->position().toPoint());
    if (picked < 0)
        return;
    if (picked != 0) {
        const int index = lookUpPick(unsigned(picked));
        if (index < 0)
            return;
        if (event->button() == Qt::LeftButton) {
            setCenterFrame(frames[size_t(index)]);
            clearHovered();
            clearSelected();
            emit marksChanged();
        }
    } else if (event->button() == Qt::LeftButton) {
        // A double-click on the background returns to the unzoomed chart.
        resetView();
    }
    update();
}

void DistanceWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        panning = true;
        panFrom = event->position().toPoint();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DistanceWidget::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Save Image\u2026"), this, [this] { saveImage(); });
    menu.addAction(QStringLiteral("Copy Image"), this, [this] { copyImage(); });
    menu.addSeparator();
    QAction *distancesAction = menu.addAction(QStringLiteral("Export Distances\u2026"), this,
                                              [this] { exportDistances(); });
    QAction *matrixAction = menu.addAction(QStringLiteral("Export Distance Matrix\u2026"), this,
                                           [this] { exportDistanceMatrix(); });
    // Without frames there is nothing to export.
    distancesAction->setEnabled(!frames.empty());
    matrixAction->setEnabled(!frames.empty());
    menu.exec(event->globalPos());
}

void DistanceWidget::setUserPrompts(UserPrompts *replacement)
{
    prompts = replacement;
}

UserPrompts &DistanceWidget::userPrompts()
{
    return prompts ? *prompts : DialogPrompts::shared();
}

void DistanceWidget::saveImage()
{
    askAndSaveImage(this, userPrompts(), pictureShapes(),
                    [this](const QString &path, QString *error, const QString &filter) {
                        return saveChartImage(*this, path, error, filter);
                    });
}

QString DistanceWidget::exportFileName(const QString &caption)
{
    QString filter = csvFilter();
    return userPrompts().saveFileName(this, caption, QString(),
                                      csvFilter() + QStringLiteral(";;All files (*)"), &filter);
}

void DistanceWidget::reportFailedExport(const QString &what, const QString &path,
                                        const GeneralException &error)
{
    userPrompts().warning(
        this, QStringLiteral("Warning!!!"),
        QStringLiteral("Could not export the %1 to \"%2\".").arg(what, visibleText(path)),
        visibleText(QString::fromUtf8(messageWithoutOrigin(error.message()))), false);
}

void DistanceWidget::exportDistances()
{
    const QString path = exportFileName(QStringLiteral("Export Distances"));
    if (path.isEmpty())
        return;
    try {
        const BusyCursor busy;
        // The distances the chart shows, and the means the min/max search
        // compares, as floats.
        DistanceMatrix &matrix = pairDistances();
        std::vector<float> meanValues;
        meanValues.reserve(frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            meanValues.push_back(matrix.meanDistance(i));
        writeDistancesCsv(path, frames, distances, meanValues);
    } catch (const GeneralException &error) {
        reportFailedExport(QStringLiteral("distances"), path, error);
    }
}

void DistanceWidget::exportDistanceMatrix()
{
    const QString path = exportFileName(QStringLiteral("Export Distance Matrix"));
    if (path.isEmpty())
        return;
    try {
        const BusyCursor busy;
        writeDistanceMatrix(path, frames, pairDistances());
    } catch (const GeneralException &error) {
        reportFailedExport(QStringLiteral("distance matrix"), path, error);
    }
}

void DistanceWidget::copyImage()
{
    QGuiApplication::clipboard()->setImage(chartPicture(*this));
}

void DistanceWidget::wheelEvent(QWheelEvent *event)
{
    // Fine-grained wheels add up to whole steps.
    wheelRemainder += event->angleDelta().y();
    const int steps = wheelRemainder / wheelNotch;
    wheelRemainder -= steps * wheelNotch;
    if (steps != 0) {
        const ChartGeometry geometry = chartGeometry();
        setChartView(zoomedView(view, steps, event->position().toPoint(),
                                QPoint(width() / 2, height() / 2), geometry.radius()));
    }
    event->accept();
}

void DistanceWidget::keyPressEvent(QKeyEvent *event)
{
    const QPoint middle(width() / 2, height() / 2);
    const int radius = chartGeometry().radius();
    switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_0:
        resetView();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setChartView(zoomedView(view, 1, middle, middle, radius));
        break;
    case Qt::Key_Minus:
        setChartView(zoomedView(view, -1, middle, middle, radius));
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool DistanceWidget::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    // The frame under the pointer, read from the picking image like a hover;
    // a colour no longer known shows nothing.
    auto *help = static_cast<QHelpEvent *>(event);
    const long long picked = pickAt(help->pos());
    const unsigned int color = picked > 0 ? unsigned(picked) : 0u;
    if (color != 0u && colorToFrame.find(color) != colorToFrame.end()) {
        QToolTip::showText(help->globalPos(), frameToolTip(indexForPickColor(color)), this);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

void DistanceWidget::clearHovered()
{
    std::fill(hovered.begin(), hovered.end(), 0);
}

void DistanceWidget::clearSelected()
{
    std::fill(selected.begin(), selected.end(), 0);
}
