#include "report/report_images.h"

#include "frame/frame.h"
#include "frame/result_set.h"
#include "report/report.h"
#include "series/series_model.h"
#include "ui/compare/diff_registry.h"
#include "ui/compare/diff_widget.h"
#include "ui/view_image.h"
#include "view/matrix_geometry.h"
#include "view/matrix_painter.h"
#include "view/picture_shapes.h"
#include "view/series_pictures.h"
#include "view/timeline_geometry.h"
#include "view/timeline_painter.h"

#include <QPainter>

#include <map>
#include <memory>

QString reportImagesRefusal(const ReportRequest &request, const std::vector<Frame *> &frames,
                            const std::vector<Frame *> &compared)
{
    if (request.imageFormat != QLatin1String("svg") && request.imageFormat != QLatin1String("pdf"))
        return QString();
    // The chart shows the centre's caption and no other name, and with
    // states at most one state ring per frame.
    const qint64 stateRings = request.states > 0 ? qint64(frames.size()) : 0;
    std::vector<std::pair<QString, qint64>> pictures {
        { QStringLiteral("chart"), chartShapes(qint64(frames.size()), 0) + stateRings }
    };
    if (!compared.empty()) {
        const qint64 concepts = compared[0]->conceptCount();
        pictures.push_back({ QStringLiteral("bar"), barShapes(concepts, qint64(compared.size())) });
        pictures.push_back({ QStringLiteral("lightness"), lightnessShapes(concepts) });
    }
    // Nothing is marked or hovered in the report's timeline.
    pictures.push_back({ QStringLiteral("matrix"), matrixShapes(qint64(frames.size())) });
    pictures.push_back({ QStringLiteral("timeline"), timelineShapes(qint64(frames.size()), 0) });
    for (const auto &[name, shapes] : pictures) {
        const QString refusal = vectorShapesRefusal(shapes);
        if (!refusal.isEmpty())
            return name + QLatin1Char('.') + request.imageFormat + QStringLiteral(": ") + refusal;
    }
    return QString();
}

bool writeReportImages(const ReportRequest &request, const std::vector<Frame *> &frames, int centre,
                       const std::vector<int> &states, int stateCount,
                       const std::vector<Frame *> &compared, ResultSet &results, QString *error,
                       const std::vector<int> &medoids)
{
    const QString suffix = QLatin1Char('.') + request.imageFormat;
    ImageFormat format;
    if (!imageFormatFor(suffix, QString(), &format)) {
        *error = QStringLiteral("Unknown image format \"%1\"").arg(request.imageFormat);
        return false;
    }
    QByteArray data;

    // The chart as the window shows it with this measure and centre, drawn
    // by the window's painter functions.
    SeriesModel series;
    series.setMeasure(request.measure);
    series.setFrames(frames);
    series.setCenterIndex(centre);
    if (stateCount > 0)
        series.setStates(states, stateCount, medoids);
    bool drawn = seriesChartImageData(series, request.imageSize, format, &data, error);
    if (drawn)
        results.add(QStringLiteral("chart") + suffix).write(data);
    // The matrix and the timeline as their views draw them, by the same
    // painter functions.
    if (drawn) {
        const MatrixPicture matrix = matrixPicture(series);
        const MatrixGeometry geometry(request.imageSize, matrix.frameCount);
        data.clear();
        drawn = paintedImageData(
            request.imageSize, format,
            [&](QPainter &painter) { drawMatrix(painter, geometry, matrix); }, &data, error);
        if (drawn)
            results.add(QStringLiteral("matrix") + suffix).write(data);
    }
    if (drawn) {
        const TimelinePicture timeline = timelinePicture(series);
        const TimelineGeometry geometry =
            timelineGeometry(request.imageSize, timeline, ChartView());
        data.clear();
        drawn = paintedImageData(
            request.imageSize, format,
            [&](QPainter &painter) { drawTimeline(painter, geometry, timeline); }, &data, error);
        if (drawn)
            results.add(QStringLiteral("timeline") + suffix).write(data);
    }
    series.clearFrames();
    if (!drawn)
        return false;

    if (compared.empty())
        return true;
    std::map<QString, DiffWidget *> created;
    createDiffWidgets(compared, created);
    std::map<QString, std::unique_ptr<DiffWidget>> views;
    for (const auto &[name, view] : created)
        views[name].reset(view);
    for (const auto &[name, file] :
         { std::pair<const char *, const char *> { "Bar", "bar" },
           std::pair<const char *, const char *> { "Lightness", "lightness" } }) {
        const auto found = views.find(QString::fromLatin1(name));
        if (found == views.end())
            continue;
        // The fixed palette, not the random colours: the same files give the
        // same picture. The legend strip under the view completes the size.
        DiffWidget &view = *found->second;
        if (QLatin1String(name) == QLatin1String("Bar"))
            view.setColorChoice(true);
        const int width = request.imageSize.width();
        view.resize(width, request.imageSize.height() - view.legendStripHeight(width));
        data.clear();
        if (!keyedDiffImageData(view, format, &data, error))
            return false;
        results.add(QString::fromLatin1(file) + suffix).write(data);
    }
    return true;
}
