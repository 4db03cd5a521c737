#pragma once

#include "distance/distance_matrix.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <iosfwd>
#include <map>
#include <vector>

class Frame;
class QImage;
class QPainter;
class QPixmap;

// The radial chart of distances from the centre frame. Frames are held by
// non-owning pointer; the owner calls clearFrames() before deleting them.
class DistanceWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DistanceWidget(QWidget *parent = nullptr);
    ~DistanceWidget() override;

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

public slots:
    // Makes the frame with the smallest mean distance to all frames the centre.
    void loadMinDistance();
    // Makes the frame with the largest mean distance to all frames the centre.
    void loadMaxDistance();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void computeDistances();
    void centerOnExtremeMean(bool largest);
    void ensureBuffers();
    void redrawBuffers(QPainter &painter);
    void drawOverlay(QPainter &painter);
    void drawFrameNode(Frame *frame, int x, int y, QPainter &painter, bool isCenter,
                       bool forPicking);
    int centerIndex() const;
    // The pick colour under `position`, or -1 when it lies outside the image.
    long long pickAt(const QPoint &position) const;
    // The frame index of a non-zero pick colour, or -1 after reporting an
    // unknown colour.
    int lookUpPick(unsigned int color);
    void clearHovered();
    void clearSelected();

    Frame *centerFrame;
    std::vector<Frame *> frames;
    std::vector<float> distances;
    float maxDistance;
    QImage *pickImage;
    QPixmap *chartPixmap;
    bool dirty;
    QString distanceFunctionName;
    std::map<unsigned int, Frame *> colorToFrame;
    std::map<Frame *, unsigned int> frameToColor;
    QColor nodeColor;
    QColor centerColor;
    int nodeSize;
    std::vector<int> hovered;
    std::vector<int> selected;

    // Frame points of the last redraw, shared by the buffers and the overlay.
    std::vector<QPoint> points;
    std::ostream *diagnostics;
    // Serves the min/max search (and the matrix's users) from one pass.
    DistanceMatrix pairMatrix;
};
