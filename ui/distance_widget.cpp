#include "ui/distance_widget.h"

#include "app/general_exception.h"
#include "distance/batch_distances.h"
#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "ui/busy_cursor.h"
#include "ui/chart_geometry.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cfloat>
#include <iostream>

namespace {

const char *const defaultDistanceFunction = "Simple Distance";
const QColor spokeColor(150, 150, 150);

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
    dirty = true;
    update();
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
    computeDistances();
    dirty = true;
    update();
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
    centerFrame = frames[0];
    const int best = pairDistances().extremeMeanIndex(largest);
    centerFrame = frames[size_t(best)];
    computeDistances();
    dirty = true;
    update();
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
    QPainter painter;
    if (dirty) {
        redrawBuffers(painter);
        dirty = false;
    }
    painter.begin(this);
    painter.drawPixmap(0, 0, *chartPixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawOverlay(painter);
}

void DistanceWidget::resizeEvent(QResizeEvent *)
{
    dirty = true;
    update();
}

void DistanceWidget::ensureBuffers()
{
    if (pickImage->width() == width() && pickImage->height() == height())
        return;
    delete pickImage;
    delete chartPixmap;
    pickImage = new QImage(width(), height(), QImage::Format_ARGB32);
    chartPixmap = new QPixmap(width(), height());
}

void DistanceWidget::redrawBuffers(QPainter &painter)
{
    ensureBuffers();
    pickImage->fill(0u);
    chartPixmap->fill(Qt::black);

    const ChartGeometry geometry(width(), height(), nodeSize, maxDistance, int(frames.size()));
    const int center = centerIndex();
    points = geometry.framePoints(distances, center);

    // Antialiasing off: every covered pixel must carry an exact pick colour.
    if (painter.begin(pickImage)) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (size_t i = 0; i < frames.size(); ++i) {
            const bool isCenter = frames[i] == centerFrame;
            drawFrameNode(frames[i], points[i].x(), points[i].y(), painter, isCenter, true);
        }
        painter.end();
    }

    if (painter.begin(chartPixmap)) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QPoint middle = geometry.middle();
        bool centerMet = false;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (frames[i] == centerFrame) {
                centerMet = true;
                continue;
            }
            painter.setPen(QPen(spokeColor, 0));
            painter.drawLine(middle, points[i]);
            drawFrameNode(frames[i], points[i].x(), points[i].y(), painter, false, false);
        }
        // The centre node goes last so that it lies over every spoke.
        if (centerMet)
            drawFrameNode(centerFrame, middle.x(), middle.y(), painter, true, false);
        painter.end();
    }
}

void DistanceWidget::drawOverlay(QPainter &painter)
{
    const int half = nodeSize / 2;
    for (size_t i = 0; i < hovered.size() && i < points.size(); ++i) {
        if (hovered[i] != 1 && selected[i] != 1)
            continue;
        const int x = points[i].x();
        const int y = points[i].y();
        painter.setPen(QPen(Qt::white, 5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRect(x - half, y - half, nodeSize, nodeSize));

        const QString text = frames[i]->name();
        const QRect bounds =
                painter.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter, text);
        const QRect label(x + half, y - half - bounds.height(), bounds.width(), bounds.height());
        painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        painter.drawRect(label);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawText(label, Qt::AlignHCenter, text);
    }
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
    const long long picked = pickAt(event->position().toPoint());
    if (picked < 0)
        return;
    if (picked != 0) {
        const int index = lookUpPick(unsigned(picked));
        if (index < 0)
            return;
        if (event->button() == Qt::LeftButton)
            selected[size_t(index)] = selected[size_t(index)] == 0 ? 1 : 0;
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
        }
    }
    update();
}

void DistanceWidget::clearHovered()
{
    std::fill(hovered.begin(), hovered.end(), 0);
}

void DistanceWidget::clearSelected()
{
    std::fill(selected.begin(), selected.end(), 0);
}
