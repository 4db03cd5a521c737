#pragma once

#include <QString>

#include <vector>

class Frame;
class ResultSet;
struct ReportRequest;

// Why the pictures of the request cannot be written, naming the picture;
// empty when they can. An SVG or PDF picture with more shapes than
// maxVectorShapes (view/picture_shapes.h) is refused. Told from the counts
// alone, before any picture is drawn.
QString reportImagesRefusal(const ReportRequest &request, const std::vector<Frame *> &frames,
                            const std::vector<Frame *> &compared);

// Draws the report's pictures with the window's painter functions (no
// widget), at the request's size, as files of `results`: chart.<ext> with the measure and
// the centre frame, matrix.<ext> and timeline.<ext> of the series as their
// views draw them, and for --compare the bar and lightness views of the
// named frames (`compared`, in order) as bar.<ext> and lightness.<ext>, each
// with its legend line at the bottom of the picture and the bars in the
// "Distinct Colours" palette, so that the same files give the same pictures.
// With `states` (one entry per frame, 0..stateCount; empty for none) the
// chart, the matrix and the timeline show each frame's state colour and the
// key of the states as the window does, naming each state's medoid (frame
// index by state - 1, `medoids`) in the key. Needs a QGuiApplication (screen and fonts). Returns
// false with the reason in `error` when a picture cannot be drawn; a failed write raises, as the
// result set's files do. A `centre` of -1 puts the series' mean frame in the
// chart's middle (SeriesModel::centreOnMean).
bool writeReportImages(const ReportRequest &request, const std::vector<Frame *> &frames, int centre,
                       const std::vector<int> &states, int stateCount,
                       const std::vector<Frame *> &compared, ResultSet &results, QString *error,
                       const std::vector<int> &medoids = {});
