#pragma once

#include "distance/distance_matrix.h"
#include "distance/mean_frame.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class Frame;

// The series every view shows: the frames in load order, the measure, the
// centre frame, the distances from it, the marks, the hovered and the
// highlighted frame, the states of a partition, and the kept matrix of all
// pairwise distances with the frames' mean distances. Everything is indexed
// by the frame's position in load order, never by its name (names may
// repeat). Frames are held by non-owning pointer; the owner calls
// clearFrames() before deleting them. No widgets: the chart, the lists, the
// other views and the report read and change the series through this object.
class SeriesModel : public QObject
{
    Q_OBJECT

public:
    // "Simple Distance", the measure a new series starts with.
    static QString defaultMeasure();

    // Raises when the default measure is not registered.
    explicit SeriesModel(QObject *parent = nullptr);
    ~SeriesModel() override;

    // --- Frames ---
    // Forgets every frame and everything computed from them.
    void clearFrames();
    // Takes the frames in this order (an empty list changes nothing): the
    // first becomes the centre, marks, hover, highlight and states are
    // cleared and the distances are computed. A measure that raises for
    // incompatible frames leaves the frames set and the distances partial.
    void setFrames(const std::vector<Frame *> &frames);
    const std::vector<Frame *> &frames() const;
    int frameCount() const;
    // The frame at `index`, or null outside the series.
    Frame *frame(int index) const;
    // The first index holding `frame`, or -1.
    int indexOfFrame(const Frame *frame) const;
    bool isValidIndex(int index) const;
    // Whether the frame at `index` holds values that are not numbers.
    bool holdsNonFiniteValues(int index) const;

    // --- Measure ---
    // The measure chosen by registry name; it takes effect at the next
    // computation of the distances. Unknown names are ignored.
    void setMeasure(const QString &name);
    const QString &measure() const;
    // The measure the current distances were computed with.
    const QString &distancesMeasure() const;
    // Computes the distances from the centre again with the chosen measure.
    void refreshDistances();
    // The shrinkage α (0 <= α < 1) the SPD measures (isSpdMeasure) apply; it
    // takes effect at the next computation of the distances. Other values
    // are ignored. Element-wise measures do not read it.
    void setShrinkage(double alpha);
    double shrinkage() const;
    // What the captions name: the measure, followed by ", shrinkage α" for an
    // SPD measure with α not 0 ("Log-Euclidean Distance, shrinkage 0.1").
    static QString measureCaption(const QString &measure, double alpha);
    // The caption of the chosen measure at the chosen shrinkage, and of the
    // measure and shrinkage the current distances were computed with.
    QString chosenMeasureCaption() const;
    QString distancesMeasureCaption() const;

    // --- Frames taking no part ---
    // Why the frame at `index` takes no part in the SPD measure the current
    // distances were computed with (spdMeasureFault: its distances are NaN);
    // empty when it takes part or the measure is element-wise.
    QString frameFault(int index) const;
    // How many frames take no part.
    int faultyFrameCount() const;

    // --- Centre ---
    // The centre's index, -1 without frames.
    int centerIndex() const;
    Frame *centerFrame() const;
    // Makes the frame at `index` the centre and computes the distances
    // (also when it already is the centre); an index outside is ignored.
    void setCenterIndex(int index);
    // Makes the frame with the smallest (largest false) or largest mean
    // distance to all frames the centre; ties keep the earliest frame and a
    // NaN mean never wins. Emits meanSearchFailed when no mean is finite.
    void centerOnExtremeMean(bool largest);

    // --- The mean frame as the centre ---
    // Makes the mean frame of the series (meanFrame) under the chosen
    // measure and shrinkage the centre: no frame is then the centre
    // (centerIndex() is -1, centerFrame() null) and distances()[i] is the
    // measure applied to (mean, frame i). The mean is made again when the
    // measure or the shrinkage changes, and is dropped when a frame is made
    // the centre or the frames change. False, and nothing changed, when no
    // frame takes part in the mean.
    bool centreOnMean();
    bool centredOnMean() const;
    // The mean the distances are measured from, or null when a frame is the
    // centre.
    const MeanFrame *meanCentre() const;
    // What the chart has in its middle: the centre frame, or the mean frame;
    // null without frames.
    const Frame *shownCentre() const;

    // --- Distances from the centre ---
    // distances()[i] is the measure applied to (centre, frame i).
    const std::vector<float> &distances() const;
    // The largest distance, never below FLT_MIN (a NaN never counts).
    float largestDistance() const;
    // The largest finite distance, never below FLT_MIN: the chart's scale.
    float chartMaxDistance() const;

    // --- Marks (the frames marked for comparison) ---
    // One flag (0 or 1) per frame index.
    const std::vector<int> &markedFlags() const;
    bool isMarked(int index) const;
    void setMarked(int index, bool marked);
    void toggleMarked(int index);
    void clearMarks();
    // The marked indices, in increasing index (the "selected frames" order).
    std::vector<int> markedIndices() const;
    // Replaces `out` with the marked frames, in increasing index.
    void markedFrames(std::vector<Frame *> &out) const;

    // --- Hover and highlight ---
    // One flag per frame index; at most one is 1: the frame under the pointer.
    const std::vector<int> &hoveredFlags() const;
    // The hovered index, or -1.
    int hoveredIndex() const;
    // Hovers the frame at `index`; -1 (or any index outside) hovers none.
    void setHovered(int index);
    // The frame drawn with a ring and its name as if hovered (the Frames
    // list's current row), or -1.
    int highlightedIndex() const;
    void setHighlighted(int index);
    // Whether the frame at `index` is drawn with a ring and its name: hovered,
    // marked or highlighted.
    bool drawsLabel(int index) const;

    // --- States (a partition of the frames into recurring states) ---
    // One state number per frame index, 1..stateCount(), 0 for a frame
    // without state; empty while no partition is set. Cleared when the frames
    // or the measure (whose kept matrix the partition is found on) change.
    const std::vector<int> &frameStates() const;
    int frameState(int index) const;
    int stateCount() const;
    // Sets the partition (`states` has one entry per frame, each 0..count),
    // with each state's medoid (frame index by state - 1) where known.
    void setStates(const std::vector<int> &states, int count, const std::vector<int> &medoids = {});
    // The medoid frame of `state` (1..stateCount()), or -1 when not known.
    int stateMedoid(int state) const;
    void clearStates();

    // --- The kept matrix and the means ---
    // The distances between every two frames under the chosen measure,
    // computed on first need and kept until the frames or the measure change.
    DistanceMatrix &pairDistances();
    // Entry (row, column) of the kept matrix, or measured anew past its bound.
    float pairDistance(int row, int column);
    // The mean distance of the frame at `index` to all frames under the
    // measure of the distances, in double (the value the min/max search
    // compares): computed on first use and kept.
    double meanDistance(int index);
    // Every frame's mean distance, as meanDistance gives it.
    const std::vector<double> &meanDistances();
    // Whether the mean of the frame at `index` is known without measuring.
    bool meanKnown(int index) const;

signals:
    // The frames were set or cleared (everything else changed with them).
    void framesChanged();
    // The chosen measure changed (the distances follow at the next computation).
    void measureChanged();
    // The centre moved to another frame (or was set again).
    void centerChanged();
    // The distances from the centre were computed.
    void distancesChanged();
    // A frame was marked or unmarked.
    void marksChanged();
    // The hovered frame changed.
    void hoverChanged();
    // The highlighted frame changed.
    void highlightChanged();
    // The states were set or cleared.
    void statesChanged();
    // The min/max search found no finite mean: the warning's text and details.
    void meanSearchFailed(const QString &text, const QString &details);
    // The shrinkage changed (the distances follow at the next computation).
    void shrinkageChanged();

private:
    void computeDistances();
    void resetFrameState();
    void forgetMeansIfStale();
    void reportNoFiniteMean();
    void findFaults();
    // Makes the mean under the chosen measure and shrinkage; false when no
    // frame takes part.
    bool makeMean();
    // The shrinkage `measure` reads: 0 for an element-wise one.
    double shrinkageOf(const QString &measure) const;

    std::vector<Frame *> frameList;
    int center = -1;
    // The mean frame in the middle, while centred on it; the measure and
    // shrinkage it was made under.
    std::unique_ptr<MeanFrame> mean;
    QString meanMeasure;
    double meanShrinkage = 0.0;
    QString measureName;
    QString computedMeasure;
    double shrinkageValue = 0.0;
    // The shrinkage the current distances read (0 for element-wise measures).
    double computedShrinkage = 0.0;
    // Why each frame takes no part, for `faultsMeasure` at `faultsShrinkage`
    // (empty for frames that take part; all empty for element-wise measures).
    std::vector<QString> faults;
    int faultCount = 0;
    QString faultsMeasure;
    double faultsShrinkage = 0.0;
    std::vector<float> centreDistances;
    float maxDistance;
    float chartScaleDistance;
    std::vector<char> nonFinite;
    std::vector<int> marked;
    std::vector<int> hovered;
    int highlighted = -1;
    std::vector<int> states;
    int statesCount = 0;
    std::vector<int> stateMedoidList;
    // Serves the min/max search, the exports and the matrix views from one pass.
    DistanceMatrix matrix;
    // Mean distances by frame index for `meansMeasure`, where known.
    std::vector<double> means;
    std::vector<char> meanFlags;
    QString meansMeasure;
    double meansShrinkage = 0.0;
};
