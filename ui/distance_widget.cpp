/*
 * Draws a series of frames as a chart of nodes and finds the frame under a pointer position.
 * Frames, distances, marks and centre live in the SeriesModel: the setters forward to it, and its
 * signals, wired in connectSeries, either mark the buffers stale or repaint just the overlay. A
 * redraw computes the node points once and uses them for the chart pixmap and for a picking image,
 * in which a node's colour encodes its frame's index. Pointer lookups read that image. The long
 * searches and exports run through runCancellablePass, so cancelling has to leave the view and the
 * files as they were.
 */
#include "ui/distance_widget.h"

#include "app/general_exception.h"
#include "distance/distance_functions.h"
#include "distance/finite_search.h"
#include "distance/mean_frame.h"
#include "distance/result_files.h"
#include "distance/spd_frames.h"
#include "frame/frame.h"
#include "frame/visible_text.h"
#include "series/series_model.h"
#include "ui/busy_cursor.h"
#include "ui/cancellable_pass.h"
#include "ui/corvane_settings.h"
#include "ui/user_prompts.h"
#include "view/chart_geometry.h"
#include "view/chart_painter.h"
#include "view/series_pictures.h"
#include "view/tooltip_text.h"

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSettings>

#include <iostream>

namespace {

QString ringsSettingKey()
{
    return QStringLiteral("chart/showDistanceRings");
}

// Six significant digits: 0.123456789 becomes 0.123457, and 1234567 becomes 1.23457e+06.
QString distanceText(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

DistanceWidget::DistanceWidget(QWidget *parent)
    : DistanceWidget(nullptr, parent)
{
}

// The model pointer is taken from the base class once that is built, so the rest of the class need
// not care whether a series was passed in or null.
DistanceWidget::DistanceWidget(SeriesModel *series, QWidget *parent)
    : SeriesView(series, parent)
    , model(&SeriesView::series())
    , pickImage(nullptr)
    , chartPixmap(nullptr)
    , dirty(true)
    , diagnostics(&std::cout)
    , rings(corvaneSettings().value(ringsSettingKey(), false).toBool())
{
    // Both buffers exist from the start because the accessors dereference them without a check.
    // Their contents are undefined until the first refresh, which dirty forces.
    pickImage = new QImage(width(), height(), QImage::Format_ARGB32);
    chartPixmap = new QPixmap(width(), height());
    connectSeries();
}

DistanceWidget::~DistanceWidget()
{
    delete pickImage;
    delete chartPixmap;
}

void DistanceWidget::connectSeries()
{
    // A new series (in the default view) or new distances move the nodes;
    // the marks, the hover and the highlight only change the overlay.
    connect(model, &SeriesModel::framesChanged, this, [this] {
        // The marks refer to frames of the list just replaced, so listeners are told about them as
        // well.
        invalidate();
        emit marksChanged();
    });
    connect(model, &SeriesModel::distancesChanged, this, &DistanceWidget::invalidate);
    // The states' rings are drawn with the nodes.
    connect(model, &SeriesModel::statesChanged, this, &DistanceWidget::invalidate);
    connect(model, &SeriesModel::centerChanged, this, &DistanceWidget::marksChanged);
    connect(model, &SeriesModel::marksChanged, this, [this] {
        update();
        emit marksChanged();
    });
    // QWidget::update is overloaded; qOverload<>() picks the version without arguments.
    connect(model, &SeriesModel::hoverChanged, this, qOverload<>(&QWidget::update));
    connect(model, &SeriesModel::highlightChanged, this, qOverload<>(&QWidget::update));
    connect(model, &SeriesModel::meanSearchFailed, this, &DistanceWidget::meanSearchFailed);
}

void DistanceWidget::invalidate()
{
    // Only sets the flag and asks for a paint. The drawing waits for refreshBuffers, so several
    // changes in a row cost one redraw.
    dirty = true;
    update();
}

void DistanceWidget::clearFrames()
{
    model->clearFrames();
}

void DistanceWidget::setFrames(const std::vector<Frame *> &list)
{
    model->setFrames(list);
}

void DistanceWidget::setDistanceFunction(const QString &name)
{
    model->setMeasure(name);
}

void DistanceWidget::refreshDistances()
{
    // Marked stale here as well, so the chart is redrawn whether or not the model reports changed
    // distances.
    dirty = true;
    model->refreshDistances();
    update();
}

void DistanceWidget::setCenterFrame(Frame *frame)
{
    model->setCenterIndex(model->indexOfFrame(frame));
}

void DistanceWidget::selectedFrames(std::vector<Frame *> &out) const
{
    model->markedFrames(out);
}

Frame *DistanceWidget::currentCenterFrame() const
{
    return model->centerFrame();
}

const std::vector<Frame *> &DistanceWidget::shownFrames() const
{
    return model->frames();
}

const std::vector<float> &DistanceWidget::currentDistances() const
{
    return model->distances();
}

float DistanceWidget::largestDistance() const
{
    return model->largestDistance();
}

const QString &DistanceWidget::distanceFunction() const
{
    return model->measure();
}

const std::vector<int> &DistanceWidget::hoveredFlags() const
{
    return model->hoveredFlags();
}

const std::vector<int> &DistanceWidget::selectedFlags() const
{
    return model->markedFlags();
}

bool DistanceWidget::needsRedraw() const
{
    return dirty;
}

const QImage &DistanceWidget::pickingImage() const
{
    // Shows the chart as of the last redraw, and may lag behind the model while needsRedraw() is
    // true.
    return *pickImage;
}

Frame *DistanceWidget::frameForColor(unsigned int color) const
{
    return model->frame(indexForPickColor(color));
}

unsigned int DistanceWidget::colorForFrame(Frame *frame) const
{
    const int index = model->indexOfFrame(frame);
    // A frame that is not in the series gets 0, the picking image's background value, which pickAt
    // does not take for a node.
    return index < 0 ? 0u : pickColorForIndex(index);
}

DistanceMatrix &DistanceWidget::pairDistances()
{
    return model->pairDistances();
}

void DistanceWidget::setDiagnosticStream(std::ostream &stream)
{
    // Only the address is kept, so the stream must outlive its use by this widget.
    diagnostics = &stream;
}

void DistanceWidget::loadMinDistance()
{
    loadExtremeDistance(false);
}

void DistanceWidget::loadMaxDistance()
{
    loadExtremeDistance(true);
}

void DistanceWidget::loadExtremeDistance(bool largest)
{
    if (model->frameCount() == 0)
        return;
    const BusyCursor busy;
    // The direction is stored before the search, so code reached from it already sees the new one,
    // and is put back on Cancel. After a finished minimum search, a cancelled maximum search
    // leaves false, and searchWithoutNonFinite still looks for the minimum.
    const bool before = lastSearchLargest;
    lastSearchLargest = largest;
    // Cancelled, the view stays as it was.
    if (!runCancellablePass(userPrompts(), this, pairPassText(),
                            [&] { model->centerOnExtremeMean(largest); }))
        lastSearchLargest = before;
}

void DistanceWidget::searchWithoutNonFinite()
{
    if (model->frameCount() == 0)
        return;
    const BusyCursor busy;
    // The SPD measures read the series' shrinkage; the frames they leave out
    // make every mean NaN, as frames holding non-numbers do.
    setSpdShrinkage(model->shrinkage());
    // Filled by reference inside the pass; after Cancel the method returns before reading it.
    FiniteSearch search;
    if (!runCancellablePass(userPrompts(), this, pairPassText(), [&] {
            search = findMeanDistanceCentreOverTakingPart(findDistanceFunction(model->measure()),
                                                          model->frames(), lastSearchLargest);
        }))
        return;
    // A negative centre means that the search found no frame, and the present centre stays.
    if (search.centre >= 0)
        model->setCenterIndex(search.centre);
}

bool DistanceWidget::centreOnMeanFrame()
{
    if (model->frameCount() == 0)
        return false;
    const BusyCursor busy;
    return model->centreOnMean();
}

void DistanceWidget::saveMeanFrame()
{
    // Null unless a mean frame is the centre, in which case there is nothing to write and no
    // dialog opens.
    const MeanFrame *mean = model->meanCentre();
    if (!mean)
        return;
    const QString path =
        exportFileName(QStringLiteral("Save Mean Frame"), QStringLiteral("mean.csv"));
    if (path.isEmpty())
        return;
    try {
        mean->frame.saveLabelled(path);
    } catch (const GeneralException &error) {
        reportFailedExport(QStringLiteral("mean frame"), path, error);
    }
}

ChartGeometry DistanceWidget::chartGeometry() const
{
    // Worked out afresh on each call from the model, the size and the zoom, whereas `points` holds
    // the positions of the last redraw.
    return chartGeometryFor(*model, size(), zoomAndPan());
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
    return zoomAndPan();
}

void DistanceWidget::setChartView(const ChartView &changed)
{
    setZoomAndPan(changed);
}

void DistanceWidget::viewChanged()
{
    // Zooming and panning move the nodes, so both the chart and the picking image have to be
    // redrawn.
    dirty = true;
}

bool DistanceWidget::showsDistanceRings() const
{
    return rings;
}

void DistanceWidget::setShowsDistanceRings(bool shown)
{
    // Saved before the comparison: another view may have stored the opposite value since, and the
    // latest choice should win even if this view already shows it.
    corvaneSettings().setValue(ringsSettingKey(), shown);
    if (shown == rings)
        return;
    rings = shown;
    invalidate();
}

void DistanceWidget::setHighlightedFrame(Frame *frame)
{
    model->setHighlighted(model->indexOfFrame(frame));
}

Frame *DistanceWidget::highlightedFrame() const
{
    return model->frame(model->highlightedIndex());
}

void DistanceWidget::setFrameSelected(Frame *frame, bool marked)
{
    model->setMarked(model->indexOfFrame(frame), marked);
}

bool DistanceWidget::holdsNonFiniteValues(int index) const
{
    return model->holdsNonFiniteValues(index);
}

double DistanceWidget::meanDistance(int index)
{
    return model->meanDistance(index);
}

QString DistanceWidget::frameToolTip(int index)
{
    // The index must be valid, as it is used unchecked on the distances and the frame; toolTipAt
    // tests it before calling.
    const size_t i = size_t(index);
    QString text = visibleText(model->frame(index)->name());
    if (index == model->centerIndex())
        text += QStringLiteral(" (centre)");
    text += QStringLiteral("\nDistance from the centre: ")
            + distanceText(double(model->distances()[i]));
    text += QStringLiteral("\nMean distance to all frames: ") + distanceText(meanDistance(index));
    if (model->holdsNonFiniteValues(index))
        text += QStringLiteral("\nHolds values that are not numbers (nan or inf)");
    const QString note = leftOutNote(*model, index);
    if (!note.isEmpty())
        text += QLatin1Char('\n') + note;
    return plainToolTip(text);
}

int DistanceWidget::centerIndex() const
{
    return model->centerIndex();
}

void DistanceWidget::refreshBuffers()
{
    // A move to a screen of another pixel density redraws the chart for it.
    if (dirty || chartPixmap->devicePixelRatio() != devicePixelRatioF()) {
        redrawBuffers();
        dirty = false;
    }
}

void DistanceWidget::resizeEvent(QResizeEvent *)
{
    // Allocates nothing itself; ensureBuffers replaces the buffers at the next redraw, so resize
    // events between two paints cost one allocation.
    invalidate();
}

void DistanceWidget::ensureBuffers()
{
    // The chart is drawn at the screen's pixel density; the picking image
    // keeps one pixel per widget pixel.
    const qreal ratio = devicePixelRatioF();
    // Both buffers are replaced together, so the picking image's size stands for both and only the
    // ratio is read from the pixmap. A widget of 400 x 300 at ratio 2 has a 400 x 300 picking
    // image and an 800 x 600 pixmap.
    if (pickImage->width() == width() && pickImage->height() == height()
        && chartPixmap->devicePixelRatio() == ratio)
        return;
    delete pickImage;
    delete chartPixmap;
    pickImage = new QImage(width(), height(), QImage::Format_ARGB32);
    chartPixmap = new QPixmap(size() * ratio);
    chartPixmap->setDevicePixelRatio(ratio);
}

void DistanceWidget::redrawBuffers()
{
    ensureBuffers();
    // A new image is uninitialised and a reused one holds the old nodes. 0 is the value pickAt
    // reads as background.
    pickImage->fill(0u);

    const ChartGeometry geometry = chartGeometry();
    // Kept as a member because the overlay is painted later, over the finished pixmap, and must
    // hit the same positions.
    points = chartPoints(*model, geometry);
    QPainter painter;
    // Fails for a widget without area, whose image is null; nothing is drawn for picking then.
    if (painter.begin(pickImage)) {
        paintChartPicking(painter, *model, points);
        painter.end();
    }
    paintChartLayer(*chartPixmap, *model, geometry, points, rings);
}

void DistanceWidget::drawPicture(QPainter &painter, bool fromBuffer)
{
    // The buffers bring the frame points up to date, as a paint would.
    refreshBuffers();
    // From the buffer, the finished chart is copied and only the overlay is painted on top.
    // Otherwise the whole chart is painted again through the given painter, so its shapes are not
    // tied to the pixmap's resolution.
    if (fromBuffer) {
        painter.drawPixmap(0, 0, *chartPixmap);
        paintChartOverlay(painter, *model, points, size());
    } else {
        paintChartPicture(painter, *model, chartGeometry(), points, size(), rings);
    }
}

void DistanceWidget::paintPicture(QPainter &painter, bool raster)
{
    drawPicture(painter, raster);
}

qint64 DistanceWidget::pictureShapes() const
{
    return chartPictureShapes(*model);
}

// Returns a long long so that -1 for a position outside the image stays distinct from each 32-bit
// colour, including 0 for the background.
long long DistanceWidget::pickColorAt(const QPoint &position) const
{
    const int x = position.x();
    const int y = position.y();
    // In an image 400 pixels wide, x = 399 is read and x = 400 gives -1. The image can differ from
    // the widget's present size until the next redraw, so its own size is tested.
    if (x >= pickImage->width() || y >= pickImage->height() || x < 0 || y < 0)
        return -1;
    return pickColorOfPixel(pickImage->pixel(x, y));
}

int DistanceWidget::lookUpPick(unsigned int color)
{
    // An image drawn before the series changed can hold a colour whose index no longer exists; it
    // is reported and becomes -1.
    if (!model->isValidIndex(indexForPickColor(color))) {
        *diagnostics << "Failed to find color: " << color << std::endl;
        return -1;
    }
    return indexForPickColor(color);
}

ViewPick DistanceWidget::pickAt(QPoint position)
{
    const long long picked = pickColorAt(position);
    // Three cases are kept apart: negative lies outside the image, 0 is the background between
    // nodes, and other values go through lookUpPick.
    if (picked < 0)
        return ViewPick::outside();
    if (picked == 0)
        return ViewPick::onBackground();
    // An unknown colour picks no frame, after it is reported.
    return ViewPick::onFrame(lookUpPick(unsigned(picked)));
}

ChartView DistanceWidget::zoomedBy(const ChartView &view, int steps, QPoint around)
{
    // The zoom arithmetic knows nothing of the widget, so it is given the widget's middle and the
    // chart's present radius.
    return zoomedView(view, steps, around, QPoint(width() / 2, height() / 2),
                      chartGeometry().radius());
}

ChartView DistanceWidget::pannedBy(const ChartView &view, QPoint by)
{
    return pannedView(view, by, chartGeometry().radius());
}

QPoint DistanceWidget::keyZoomCentre()
{
    // A key press has no pointer position to zoom around, so the middle is used; a width of 401
    // gives x = 200.
    return QPoint(width() / 2, height() / 2);
}

bool DistanceWidget::doubleClickClearsHover() const
{
    return true;
}

void DistanceWidget::fillContextMenu(QMenu &menu)
{
    menu.addSeparator();
    QAction *ringsAction = menu.addAction(QStringLiteral("Show Distance Rings"));
    ringsAction->setCheckable(true);
    ringsAction->setChecked(rings);
    // Connected after setChecked, so that showing the present state in the menu does not count as
    // a user's choice and write the settings.
    connect(ringsAction, &QAction::toggled, this, &DistanceWidget::setShowsDistanceRings);
    menu.addSeparator();
    QAction *distancesAction = menu.addAction(QStringLiteral("Export Distances\u2026"), this,
                                              [this] { exportDistances(); });
    QAction *matrixAction = menu.addAction(QStringLiteral("Export Distance Matrix\u2026"), this,
                                           [this] { exportDistanceMatrix(); });
    // Without frames there is nothing to export.
    distancesAction->setEnabled(model->frameCount() != 0);
    matrixAction->setEnabled(model->frameCount() != 0);
    // Offered while the mean frame is the centre.
    if (model->centredOnMean())
        menu.addAction(QStringLiteral("Save Mean Frame\u2026"), this, [this] { saveMeanFrame(); });
}

QString DistanceWidget::exportFileName(const QString &caption, const QString &fileName)
{
    // Preselects the CSV filter. The filter chosen in the dialog stays in this local variable;
    // callers get the path alone and stop when it is empty.
    QString filter = csvFilter();
    return askSaveFileName(userPrompts(), this, caption, fileName,
                           csvFilter() + QStringLiteral(";;All files (*)"), &filter);
}

void DistanceWidget::reportFailedExport(const QString &what, const QString &path,
                                        const GeneralException &error)
{
    // The description and the path go in through one arg call, so a path that contains "%2" is not
    // substituted again.
    userPrompts().warning(
        this, QStringLiteral("Warning!!!"),
        QStringLiteral("Could not export the %1 to \"%2\".").arg(what, visibleText(path)),
        visibleText(QString::fromUtf8(messageWithoutOrigin(error.message()))), false);
}

void DistanceWidget::exportDistances()
{
    const QString path =
        exportFileName(QStringLiteral("Export Distances"), QStringLiteral("distances.csv"));
    if (path.isEmpty())
        return;
    try {
        // Created after the save dialog has closed, so the busy cursor covers the computation and
        // the writing but not the time spent choosing a file.
        const BusyCursor busy;
        // The distances the chart shows, and the means the min/max search
        // compares, as floats.
        DistanceMatrix &matrix = pairDistances();
        std::vector<float> meanValues;
        // The means are collected before the file is written. Cancel drops the partly filled list
        // and returns, so the chosen path is left untouched.
        if (!runCancellablePass(userPrompts(), this, pairPassText(), [&] {
                meanValues.reserve(model->frames().size());
                for (size_t i = 0; i < model->frames().size(); ++i)
                    meanValues.push_back(matrix.meanDistance(i));
            }))
            return;
        // Frames, distances and means share one order: entry i of each belongs to frame i.
        writeDistancesCsv(path, model->frames(), model->distances(), meanValues);
    } catch (const GeneralException &error) {
        reportFailedExport(QStringLiteral("distances"), path, error);
    }
}

void DistanceWidget::exportDistanceMatrix()
{
    const QString path =
        exportFileName(QStringLiteral("Export Distance Matrix"), QStringLiteral("matrix.csv"));
    if (path.isEmpty())
        return;
    try {
        const BusyCursor busy;
        DistanceMatrix &matrix = pairDistances();
        // The pairs measured first (where the matrix is kept), so that Cancel
        // leaves no file half written.
        if (!runCancellablePass(userPrompts(), this, pairPassText(), [&] { matrix.values(); }))
            return;
        writeDistanceMatrix(path, model->frames(), matrix);
    } catch (const GeneralException &error) {
        reportFailedExport(QStringLiteral("distance matrix"), path, error);
    }
}

// Tests from the top down: the mean's diamond, then the node under the pointer, then the caption.
// It reads pickColorAt rather than pickAt, because pickAt writes a diagnostic line for an unknown
// colour.
QString DistanceWidget::toolTipAt(QPoint position)
{
    // The mean's diamond lies over every node and says how the mean was made.
    if (const MeanFrame *mean = model->meanCentre()) {
        const QPoint offset = position - chartGeometry().middle();
        // The sum of the horizontal and vertical offsets describes a diamond. If the node size
        // were 20, an offset of (6, 4) would lie inside with 10 and (6, 5) outside with 11.
        if (offset.manhattanLength() <= chartNodeSize / 2)
            return plainToolTip(meanDescription(*mean, model->distancesMeasure()));
    }
    // The frame under the pointer, read from the picking image like a hover;
    // a colour no longer known shows nothing.
    const long long picked = pickColorAt(position);
    // Outside (-1) and background (0) both become 0, so either goes on to the caption test.
    const unsigned int color = picked > 0 ? unsigned(picked) : 0u;
    if (color != 0u && model->isValidIndex(indexForPickColor(color)))
        return frameToolTip(indexForPickColor(color));
    // The caption may be shortened; its tooltip gives it whole.
    if (chartCaptionRect(fontMetrics(), *model, size()).contains(position))
        return plainToolTip(chartCaptionText(visibleText(model->shownCentre()->name()),
                                             model->distancesMeasureCaption()));
    return QString();
}
