#pragma once

#include "view/series_marks.h"
#include "view/short_names.h"
#include "view/state_key.h"

#include <QColor>
#include <QSize>
#include <QString>

#include <vector>

class QFontMetrics;
class QPainter;
class TimelineGeometry;
struct ChartView;

// What the timeline view draws: per frame, in load order, its distance from
// the centre and its mean distance to all frames, and the names shown beside
// marked and hovered frames.
struct TimelinePicture
{
    std::vector<float> distances;
    // Empty when the means are not known: only the distance line is drawn.
    std::vector<float> means;
    // Names as they are shown (control characters made visible), and what
    // they all share (dropped first where a name is shortened).
    std::vector<QString> names;
    SharedNameParts sharedNames;
    // The measure of the distances (SeriesModel::measureCaption), named in
    // the caption beside the centre.
    QString measure;
    SeriesMarks marks;
};

// The colours of the two lines.
QColor distanceLineColour();
QColor meanLineColour();

// The geometry of `picture` drawn at `size`: the y axis covers every finite
// value of both lines.
TimelineGeometry timelineGeometry(QSize size, const TimelinePicture &picture,
                                  const ChartView &view);
// Where frame `index` is drawn on the distance line: its distance, or the
// bottom of the axis when that is not finite.
double timelineMarkValue(const TimelineGeometry &geometry, const TimelinePicture &picture,
                         int index);

// Where the key of the states' colours goes: the plot's top-right corner.
StateKeyLayout timelineStateKeyLayout(const QFontMetrics &metrics, const TimelineGeometry &geometry,
                                      const TimelinePicture &picture);

// Draws the whole view through `painter`: the background, the axes with
// their ticks and titles, both lines (broken where a value is not finite),
// the frames' own colours as a band under the x axis, the centre, the marked
// and hovered frames with rings and names (placed by
// TimelineGeometry::placedLabels, clear of each other and of the caption),
// the caption ("Centre: NAME · MEASURE") and the legend; with states, their key.
void drawTimeline(QPainter &painter, const TimelineGeometry &geometry,
                  const TimelinePicture &picture);
