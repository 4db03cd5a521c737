#pragma once

#include <QString>

#include <vector>

class Frame;
struct ReportRequest;

// Draws the report's pictures with the program's own widgets, at the
// request's size, into `directory`: chart.<ext> with the measure and the
// centre frame, and for --compare the bar and lightness views of the named
// frames (`compared`, in order) as bar.<ext> and lightness.<ext>. Needs the
// application object of the widgets. Returns false with the reason in `error`
// when a picture cannot be written.
// Why the pictures of the request cannot be written, naming the picture;
// empty when they can. An SVG or PDF picture with more shapes than
// maxVectorShapes (ui/picture_shapes.h) is refused. Told from the counts
// alone, before any picture is drawn.
QString reportImagesRefusal(const ReportRequest &request, const std::vector<Frame *> &frames,
                            const std::vector<Frame *> &compared);

bool writeReportImages(const ReportRequest &request, const std::vector<Frame *> &frames, int centre,
                       const std::vector<Frame *> &compared, const QString &directory,
                       QString *error);
