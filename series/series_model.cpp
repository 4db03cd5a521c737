#include "series/series_model.h"

#include "app/general_exception.h"
#include "distance/batch_distances.h"
#include "distance/distance_functions.h"
#include "distance/spd_frames.h"
#include "distance/spd_measures.h"
#include "frame/frame.h"
#include "frame/visible_text.h"

#include <QStringList>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

const char *const defaultDistanceFunction = "Simple Distance";

} // namespace

QString SeriesModel::defaultMeasure()
{
    return QString::fromLatin1(defaultDistanceFunction);
}

SeriesModel::SeriesModel(QObject *parent)
    : QObject(parent)
    , measureName(defaultMeasure())
    , computedMeasure(defaultMeasure())
    , maxDistance(FLT_MIN)
    , chartScaleDistance(FLT_MIN)
{
    if (!findDistanceFunction(measureName)) {
        throwGeneralException("distance_widget", __LINE__,
                              "Failed to find default distance function [%s]",
                              defaultDistanceFunction);
    }
}

SeriesModel::~SeriesModel() = default;

void SeriesModel::clearFrames()
{
    const bool hadStates = statesCount > 0;
    frameList.clear();
    faults.clear();
    faultCount = 0;
    center = -1;
    mean.reset();
    centreDistances.clear();
    maxDistance = FLT_MIN;
    chartScaleDistance = FLT_MIN;
    resetFrameState();
    emit framesChanged();
    // The states went with the frames they partitioned; told after the
    // frames, so that whoever shows them reads the new series.
    if (hadStates)
        emit statesChanged();
}

void SeriesModel::setFrames(const std::vector<Frame *> &list)
{
    if (list.empty())
        return;
    const bool hadStates = statesCount > 0;
    frameList = list;
    center = 0;
    mean.reset();
    resetFrameState();
    nonFinite.reserve(frameList.size());
    for (const Frame *frame : frameList)
        nonFinite.push_back(::holdsNonFiniteValues(*frame) ? 1 : 0);
    faults.clear();
    computeDistances();
    emit framesChanged();
    if (hadStates)
        emit statesChanged();
}

void SeriesModel::resetFrameState()
{
    const size_t n = frameList.size();
    matrix.clear();
    nonFinite.clear();
    marked.assign(n, 0);
    hovered.assign(n, 0);
    highlighted = -1;
    states.clear();
    stateMedoidList.clear();
    statesCount = 0;
    means.clear();
    meanFlags.clear();
}

const std::vector<Frame *> &SeriesModel::frames() const
{
    return frameList;
}

int SeriesModel::frameCount() const
{
    return int(frameList.size());
}

Frame *SeriesModel::frame(int index) const
{
    return isValidIndex(index) ? frameList[size_t(index)] : nullptr;
}

int SeriesModel::indexOfFrame(const Frame *frame) const
{
    for (size_t i = 0; i < frameList.size(); ++i) {
        if (frameList[i] == frame)
            return int(i);
    }
    return -1;
}

bool SeriesModel::isValidIndex(int index) const
{
    return index >= 0 && size_t(index) < frameList.size();
}

bool SeriesModel::holdsNonFiniteValues(int index) const
{
    return index >= 0 && size_t(index) < nonFinite.size() && nonFinite[size_t(index)] != 0;
}

void SeriesModel::setMeasure(const QString &name)
{
    if (!findDistanceFunction(name) || name == measureName)
        return;
    measureName = name;
    matrix.clear();
    // A partition found on the matrix of another measure no longer holds.
    clearStates();
    emit measureChanged();
}

const QString &SeriesModel::measure() const
{
    return measureName;
}

const QString &SeriesModel::distancesMeasure() const
{
    return computedMeasure;
}

void SeriesModel::refreshDistances()
{
    computeDistances();
}

void SeriesModel::setShrinkage(double alpha)
{
    if (!(alpha >= 0.0 && alpha < 1.0) || alpha == shrinkageValue)
        return;
    shrinkageValue = alpha;
    if (isSpdMeasure(findDistanceFunction(measureName))) {
        // The kept matrix and a partition found on it were measured at the
        // old shrinkage.
        matrix.clear();
        clearStates();
    }
    emit shrinkageChanged();
}

double SeriesModel::shrinkage() const
{
    return shrinkageValue;
}

double SeriesModel::shrinkageOf(const QString &measure) const
{
    // Element-wise measures do not read it: their distances, means and
    // captions stay as they are at any shrinkage.
    return isSpdMeasure(findDistanceFunction(measure)) ? shrinkageValue : 0.0;
}

QString SeriesModel::measureCaption(const QString &measure, double alpha)
{
    if (alpha == 0.0 || !isSpdMeasure(findDistanceFunction(measure)))
        return measure;
    return measure + QStringLiteral(", shrinkage ") + QString::number(alpha);
}

QString SeriesModel::chosenMeasureCaption() const
{
    return measureCaption(measureName, shrinkageValue);
}

QString SeriesModel::distancesMeasureCaption() const
{
    return measureCaption(computedMeasure, computedShrinkage);
}

QString SeriesModel::frameFault(int index) const
{
    return index >= 0 && size_t(index) < faults.size() ? faults[size_t(index)] : QString();
}

int SeriesModel::faultyFrameCount() const
{
    return faultCount;
}

void SeriesModel::findFaults()
{
    // Each frame is looked at once per measure and shrinkage, not at every
    // move of the centre.
    if (faults.size() == frameList.size() && faultsMeasure == computedMeasure
        && faultsShrinkage == computedShrinkage)
        return;
    faultsMeasure = computedMeasure;
    faultsShrinkage = computedShrinkage;
    faults.assign(frameList.size(), QString());
    faultCount = 0;
    const DistanceFunction f = findDistanceFunction(computedMeasure);
    if (!isSpdMeasure(f))
        return;
    for (size_t i = 0; i < frameList.size(); ++i) {
        faults[i] = spdMeasureFault(f, *frameList[i]);
        if (!faults[i].isEmpty())
            ++faultCount;
    }
}

void SeriesModel::computeDistances()
{
    centreDistances.clear();
    maxDistance = FLT_MIN;
    chartScaleDistance = FLT_MIN;
    computedMeasure = measureName;
    computedShrinkage = shrinkageOf(measureName);
    setSpdShrinkage(shrinkageValue);
    // No frames, no centre frame: nothing to measure.
    if (frameList.empty())
        return;
    findFaults();
    // The mean follows the measure and the shrinkage; when none of the
    // frames takes part in the new one, the first frame is the centre.
    bool meanDropped = false;
    if (mean && (meanMeasure != measureName || meanShrinkage != computedShrinkage) && !makeMean()) {
        mean.reset();
        center = 0;
        meanDropped = true;
    }
    // Bit for bit the measure applied to (centre, frame) for every frame, in
    // list order; on an incompatible frame it raises with the distances
    // before it in place.
    distancesFromCentre(findDistanceFunction(measureName),
                        mean ? mean->frame : *frameList[size_t(center)], frameList,
                        centreDistances);
    for (const float d : centreDistances) {
        // Strictly greater: a NaN never becomes the largest distance.
        if (d > maxDistance)
            maxDistance = d;
        // An infinite distance goes to the tray; the finite ones keep the
        // chart's scale.
        if (std::isfinite(d) && d > chartScaleDistance)
            chartScaleDistance = d;
    }
    emit distancesChanged();
    if (meanDropped)
        emit centerChanged();
}

int SeriesModel::centerIndex() const
{
    return center;
}

Frame *SeriesModel::centerFrame() const
{
    return frame(center);
}

void SeriesModel::setCenterIndex(int index)
{
    if (!isValidIndex(index))
        return;
    center = index;
    mean.reset();
    computeDistances();
    emit centerChanged();
}

void SeriesModel::centerOnExtremeMean(bool largest)
{
    if (frameList.empty())
        return;
    // Every frame is tried as centre: the mean of its distances to all frames
    // (its own zero included) in double, compared strictly with the best so
    // far kept as a float, so ties keep the earliest frame and NaN never wins.
    // Each pair is measured once and kept for the next search, and the search
    // raises for the first frame incompatible with the first, as trying the
    // first frame would.
    const int previous = center;
    center = 0;
    int best = 0;
    std::vector<double> found;
    try {
        DistanceMatrix &kept = pairDistances();
        best = kept.extremeMeanIndex(largest);
        found = kept.meanDistances();
    } catch (...) {
        // A pass stopped (or one that failed) leaves the centre as it was,
        // the mean frame too when it was the centre.
        center = previous;
        throw;
    }
    mean.reset();
    center = best;
    computeDistances();
    // The means stay known for the tooltips.
    means = found;
    meanFlags.assign(frameList.size(), 1);
    meansMeasure = computedMeasure;
    meansShrinkage = computedShrinkage;
    emit centerChanged();
    if (std::none_of(means.begin(), means.end(), [](double m) { return std::isfinite(m); }))
        reportNoFiniteMean();
}

bool SeriesModel::makeMean()
{
    const double alpha = shrinkageOf(measureName);
    auto made =
        std::make_unique<MeanFrame>(meanFrame(frameList, findDistanceFunction(measureName), alpha));
    if (!made->valid())
        return false;
    mean = std::move(made);
    meanMeasure = measureName;
    meanShrinkage = alpha;
    return true;
}

bool SeriesModel::centreOnMean()
{
    if (frameList.empty())
        return false;
    auto kept = std::move(mean);
    if (!makeMean()) {
        mean = std::move(kept);
        return false;
    }
    center = -1;
    computeDistances();
    emit centerChanged();
    return true;
}

bool SeriesModel::centredOnMean() const
{
    return mean != nullptr;
}

const MeanFrame *SeriesModel::meanCentre() const
{
    return mean.get();
}

const Frame *SeriesModel::shownCentre() const
{
    return mean ? &mean->frame : centerFrame();
}

void SeriesModel::reportNoFiniteMean()
{
    QStringList atFault;
    for (size_t i = 0; i < frameList.size(); ++i) {
        if (nonFinite[i] != 0)
            atFault << visibleText(frameList[i]->name());
    }
    const QString text = QStringLiteral(
        "No frame has a finite mean distance to all frames, so the search cannot choose a "
        "centre; the first frame is shown as the centre.");
    QStringList notTakingPart;
    for (size_t i = 0; i < frameList.size() && i < faults.size(); ++i) {
        if (nonFinite[i] == 0 && !faults[i].isEmpty())
            notTakingPart << visibleText(frameList[i]->name());
    }
    QString details;
    if (!atFault.isEmpty()) {
        details = QStringLiteral("These frames hold values that are not numbers (nan or inf): ")
                  + atFault.join(QStringLiteral(", "));
        if (!notTakingPart.isEmpty())
            details += QStringLiteral("\nThese frames take no part in the %1: ")
                           .arg(distancesMeasureCaption())
                       + notTakingPart.join(QStringLiteral(", "));
    } else {
        details = QStringLiteral("The measure \"%1\" gives no finite distance between these "
                                 "frames.")
                      .arg(computedMeasure);
        // Under an SPD measure, the frames that take no part are why.
        if (!notTakingPart.isEmpty())
            details += QStringLiteral("\nThese frames take no part in it (their distances are "
                                      "not numbers): ")
                       + notTakingPart.join(QStringLiteral(", "));
    }
    emit meanSearchFailed(text, details);
}

const std::vector<float> &SeriesModel::distances() const
{
    return centreDistances;
}

float SeriesModel::largestDistance() const
{
    return maxDistance;
}

float SeriesModel::chartMaxDistance() const
{
    return chartScaleDistance;
}

const std::vector<int> &SeriesModel::markedFlags() const
{
    return marked;
}

bool SeriesModel::isMarked(int index) const
{
    return isValidIndex(index) && marked[size_t(index)] != 0;
}

void SeriesModel::setMarked(int index, bool mark)
{
    if (!isValidIndex(index) || isMarked(index) == mark)
        return;
    marked[size_t(index)] = mark ? 1 : 0;
    emit marksChanged();
}

void SeriesModel::toggleMarked(int index)
{
    setMarked(index, !isMarked(index));
}

void SeriesModel::clearMarks()
{
    if (std::none_of(marked.begin(), marked.end(), [](int flag) { return flag != 0; }))
        return;
    std::fill(marked.begin(), marked.end(), 0);
    emit marksChanged();
}

std::vector<int> SeriesModel::markedIndices() const
{
    std::vector<int> indices;
    for (size_t i = 0; i < marked.size(); ++i) {
        if (marked[i] != 0)
            indices.push_back(int(i));
    }
    return indices;
}

void SeriesModel::markedFrames(std::vector<Frame *> &out) const
{
    out.clear();
    for (const int index : markedIndices())
        out.push_back(frameList[size_t(index)]);
}

const std::vector<int> &SeriesModel::hoveredFlags() const
{
    return hovered;
}

int SeriesModel::hoveredIndex() const
{
    const auto found = std::find(hovered.begin(), hovered.end(), 1);
    return found == hovered.end() ? -1 : int(found - hovered.begin());
}

void SeriesModel::setHovered(int index)
{
    const int wanted = isValidIndex(index) ? index : -1;
    if (wanted == hoveredIndex())
        return;
    std::fill(hovered.begin(), hovered.end(), 0);
    if (wanted >= 0)
        hovered[size_t(wanted)] = 1;
    emit hoverChanged();
}

int SeriesModel::highlightedIndex() const
{
    return highlighted;
}

void SeriesModel::setHighlighted(int index)
{
    const int wanted = isValidIndex(index) ? index : -1;
    if (wanted == highlighted)
        return;
    highlighted = wanted;
    emit highlightChanged();
}

bool SeriesModel::drawsLabel(int index) const
{
    return isValidIndex(index)
           && (hovered[size_t(index)] == 1 || marked[size_t(index)] == 1 || index == highlighted);
}

const std::vector<int> &SeriesModel::frameStates() const
{
    return states;
}

int SeriesModel::frameState(int index) const
{
    return index >= 0 && size_t(index) < states.size() ? states[size_t(index)] : 0;
}

int SeriesModel::stateCount() const
{
    return statesCount;
}

int SeriesModel::stateMedoid(int state) const
{
    return state >= 1 && size_t(state) <= stateMedoidList.size()
               ? stateMedoidList[size_t(state - 1)]
               : -1;
}

void SeriesModel::setStates(const std::vector<int> &list, int count,
                            const std::vector<int> &medoids)
{
    // A partition of other frames, or with numbers outside 0..count, is no
    // partition of this series.
    if (list.size() != frameList.size() || count <= 0
        || std::any_of(list.begin(), list.end(), [count](int s) { return s < 0 || s > count; }))
        return;
    states = list;
    statesCount = count;
    // A medoid that is no frame of its state is not known.
    stateMedoidList.assign(size_t(count), -1);
    for (size_t s = 0; s < medoids.size() && s < size_t(count); ++s) {
        const int frame = medoids[s];
        if (frame >= 0 && size_t(frame) < list.size() && list[size_t(frame)] == int(s) + 1)
            stateMedoidList[s] = frame;
    }
    emit statesChanged();
}

void SeriesModel::clearStates()
{
    if (statesCount == 0)
        return;
    states.clear();
    stateMedoidList.clear();
    statesCount = 0;
    emit statesChanged();
}

DistanceMatrix &SeriesModel::pairDistances()
{
    // The SPD measures read the shrinkage of this series.
    setSpdShrinkage(shrinkageValue);
    matrix.setInput(findDistanceFunction(measureName), frameList);
    return matrix;
}

float SeriesModel::pairDistance(int row, int column)
{
    const size_t n = frameList.size();
    if (const CellVector *kept = pairDistances().values())
        return (*kept)[size_t(row) * n + size_t(column)];
    return findDistanceFunction(measureName)(*frameList[size_t(row)], *frameList[size_t(column)]);
}

void SeriesModel::forgetMeansIfStale()
{
    if (meansMeasure != computedMeasure || meansShrinkage != computedShrinkage
        || means.size() != frameList.size()) {
        means.assign(frameList.size(), 0.0);
        meanFlags.assign(frameList.size(), 0);
        meansMeasure = computedMeasure;
        meansShrinkage = computedShrinkage;
    }
}

double SeriesModel::meanDistance(int index)
{
    forgetMeansIfStale();
    const size_t i = size_t(index);
    if (meanFlags[i] == 0) {
        setSpdShrinkage(computedShrinkage);
        means[i] = meanDistanceOf(findDistanceFunction(computedMeasure), frameList, i);
        meanFlags[i] = 1;
    }
    return means[i];
}

const std::vector<double> &SeriesModel::meanDistances()
{
    forgetMeansIfStale();
    if (std::find(meanFlags.begin(), meanFlags.end(), 0) == meanFlags.end())
        return means;
    if (computedMeasure == measureName && computedShrinkage == shrinkageOf(measureName)) {
        // One pass over the kept matrix gives every mean.
        means = pairDistances().meanDistances();
        meanFlags.assign(frameList.size(), 1);
        return means;
    }
    for (int i = 0; i < frameCount(); ++i)
        meanDistance(i);
    return means;
}

bool SeriesModel::meanKnown(int index) const
{
    return meansMeasure == computedMeasure && meansShrinkage == computedShrinkage && index >= 0
           && size_t(index) < meanFlags.size() && meanFlags[size_t(index)] != 0;
}
