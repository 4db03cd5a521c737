#pragma once

#include "distance/distance_matrix.h"
#include "ui/series_view.h"
#include "view/chart_geometry.h"

#include <QColor>
#include <QString>

#include <iosfwd>
#include <vector>

class Frame;
class GeneralException;
class QImage;
class QPainter;
class QPixmap;
class SeriesModel;

// The radial chart of distances from the centre frame of a series. The
// series (frames, measure, centre, marks, hover) lives in a SeriesModel the
// widget reads and changes; the widget keeps only its buffers, and draws
// through the chart's painter functions (view/chart_painter.h). Zoom, pan,
// the context menu's images and the mouse's hover, marks and centre are a
// series view's (ui/series_view.h); the chart picks by the colours of its
// hidden picking image.
class DistanceWidget : public SeriesView
{
    Q_OBJECT

public:
    // A chart with a series model of its own.
    explicit DistanceWidget(QWidget *parent = nullptr);
    // A chart of `series` (not owned; it must outlive the widget).
    explicit DistanceWidget(SeriesModel *series, QWidget *parent = nullptr);
    ~DistanceWidget() override;

    // The operations below forward to the series, by frame where the series
    // takes an index.
    // Forgets every frame; the chart becomes empty.
    void clearFrames();
    // Shows the given frames (an empty list changes nothing); the first one
    // becomes the centre frame and the distances are computed.
    void setFrames(const std::vector<Frame *> &frames);
    // Chooses the measure by registry name; unknown names are ignored. Takes
    // effect at the next computation.
    void setDistanceFunction(const QString &name);
    // Recomputes the distances with the current measure and redraws.
    void refreshDistances();
    // Makes `frame` the centre frame if it is shown; otherwise nothing happens.
    void setCenterFrame(Frame *frame);
    // Replaces `out` with the selected frames, in list order.
    void selectedFrames(std::vector<Frame *> &out) const;

    // Read-only views of the state, for the main window and for tests.
    Frame *currentCenterFrame() const;
    const std::vector<Frame *> &shownFrames() const;
    const std::vector<float> &currentDistances() const;
    float largestDistance() const;
    const QString &distanceFunction() const;
    const std::vector<int> &hoveredFlags() const;
    const std::vector<int> &selectedFlags() const;
    // True while the off-screen buffers wait to be redrawn.
    bool needsRedraw() const;
    // The hidden picking image as drawn at the last redraw.
    const QImage &pickingImage() const;
    // The frame of a pick colour, or null; the pick colour of a frame, or 0.
    Frame *frameForColor(unsigned int color) const;
    unsigned int colorForFrame(Frame *frame) const;

    // The distances between every two shown frames under the current measure,
    // kept until the frames or the measure change.
    DistanceMatrix &pairDistances();

    // Where "Failed to find color" lines go; standard output by default.
    void setDiagnosticStream(std::ostream &stream);

    // The geometry the chart is drawn with for the current size, distances
    // and view; the frame points of the last redraw; the centre's index (-1
    // without frames).
    ChartGeometry chartGeometry() const;
    const std::vector<QPoint> &drawnPoints() const;
    int centerIndex() const;
    // The visible chart as drawn at the last redraw, at the device pixel ratio.
    const QPixmap &chartImage() const;

    // Draws the picture the chart shows on screen through `painter`, whose
    // device is width() by height() in its own units: from the screen buffer
    // when `fromBuffer` (raster targets: the very pixels of the screen), else
    // by drawing every pass anew (vector targets keep shapes and text).
    void drawPicture(QPainter &painter, bool fromBuffer);
    void paintPicture(QPainter &painter, bool raster) override;

    // How many shapes drawPicture draws (see view/picture_shapes.h), known
    // before anything is drawn.
    qint64 pictureShapes() const override;
    QString pictureName() const override { return QStringLiteral("chart"); }

    // Zoom and shift of the chart; the default view shows it unzoomed.
    const ChartView &chartView() const;
    void setChartView(const ChartView &view);

    // Whether the chart shows its distance rings; the choice is remembered
    // (QSettings) for later charts.
    bool showsDistanceRings() const;
    void setShowsDistanceRings(bool shown);

    // A frame drawn with a ring and its name, as if hovered (null for none).
    void setHighlightedFrame(Frame *frame);
    Frame *highlightedFrame() const;
    // Marks or unmarks a shown frame for comparison.
    void setFrameSelected(Frame *frame, bool marked);

    // Whether the frame at `index` holds values that are not numbers.
    bool holdsNonFiniteValues(int index) const;
    // The mean distance of the frame at `index` to all frames, the value the
    // min/max search compares; computed on first use and kept.
    double meanDistance(int index);
    // The tooltip of the frame at `index`: name, distance, mean distance, and
    // why an SPD measure leaves the frame out (SeriesModel::frameFault). The
    // name is shown as written (its control characters as visibleText writes
    // them), also when it looks like markup (see plainToolTip).
    QString frameToolTip(int index);

signals:
    // The centre frame or the marked frames changed.
    void marksChanged();
    // "Load Min Distance" or "Load Max Distance" found no finite mean.
    void meanSearchFailed(const QString &text, const QString &details);

public slots:
    // Makes the frame with the smallest mean distance to all frames the centre.
    void loadMinDistance();
    // Makes the frame with the largest mean distance to all frames the centre.
    void loadMaxDistance();
    // Runs the last min or max search again over the frames whose values are
    // all finite and, under an SPD measure, that take part in it, means over
    // those frames only, and centres its choice; the centre stays when no
    // frame is left.
    void searchWithoutNonFinite();
    // Makes the mean frame of the series under the current measure the
    // centre (SeriesModel::centreOnMean); false when no frame takes part.
    bool centreOnMeanFrame();
    // "Save Mean Frame…": asks for a file (offering mean.csv) and writes the
    // mean frame there as a labelled frame file; nothing unless the chart is
    // centred on the mean.
    void saveMeanFrame();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The frame whose pick colour lies under the point: outside the picking
    // image nothing; an unknown colour is reported and picks no frame.
    ViewPick pickAt(QPoint position) override;
    // About the point, keeping the chart's middle in place.
    ChartView zoomedBy(const ChartView &view, int steps, QPoint around) override;
    ChartView pannedBy(const ChartView &view, QPoint by) override;
    // The widget's middle.
    QPoint keyZoomCentre() override;
    // A frame's tooltip, over the mean's diamond how the mean was made, or
    // over the caption the caption whole.
    QString toolTipAt(QPoint position) override;
    void viewChanged() override;
    // "Show Distance Rings", "Export Distances…", "Export Distance Matrix…",
    // and while the mean frame is the centre "Save Mean Frame…".
    void fillContextMenu(QMenu &menu) override;
    // The chart moves its frames about the new centre.
    bool doubleClickClearsHover() const override;

private:
    void connectSeries();
    // The chart must be drawn again (the series or the size changed).
    void invalidate();
    void ensureBuffers();
    void refreshBuffers();
    // The context menu's exports.
    void exportDistances();
    void exportDistanceMatrix();
    // The min (largest false) or max search, under a progress with Cancel.
    void loadExtremeDistance(bool largest);
    QString exportFileName(const QString &caption, const QString &fileName);
    void reportFailedExport(const QString &what, const QString &path,
                            const GeneralException &error);
    void redrawBuffers();
    // The pick colour under `position`, or -1 when it lies outside the image.
    long long pickColorAt(const QPoint &position) const;
    // The frame index of a non-zero pick colour, or -1 after reporting an
    // unknown colour.
    int lookUpPick(unsigned int color);

    SeriesModel *model;
    QImage *pickImage;
    QPixmap *chartPixmap;
    bool dirty;

    // Frame points of the last redraw, shared by the buffers and the overlay.
    std::vector<QPoint> points;
    std::ostream *diagnostics;
    // Whether the last mean search looked for the largest mean.
    bool lastSearchLargest = false;
    bool rings;
};
