#include "report/report_images.h"

#include "frame/frame.h"
#include "frame/result_set.h"
#include "report/report.h"
#include "series/series_model.h"
#include "view/chart_painter.h"
#include "view/compare/bar_colors.h"
#include "view/compare/bar_painter.h"
#include "view/compare/legend_strip.h"
#include "view/compare/lightness_painter.h"
#include "view/matrix_geometry.h"
#include "view/matrix_painter.h"
#include "view/picture_encoding.h"
#include "view/picture_shapes.h"
#include "view/series_pictures.h"
#include "view/timeline_geometry.h"
#include "view/timeline_painter.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <functional>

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
    // Every picture as a window of the request's size that is not shown would
    // draw it on the primary screen.
    const PictureCanvas canvas = screenCanvas(request.imageSize);
    const auto write = [&](const char *name, const PictureCanvas &on, const PictureDrawer &draw) {
        QByteArray data;
        if (!encodePicture(on, format, draw, &data, error))
            return false;
        results.add(QString::fromLatin1(name) + suffix).write(data);
        return true;
    };

    // The chart as the window shows it with this measure and centre, drawn
    // by the window's painter functions: from its buffered layer on a raster
    // picture, every pass anew on a vector one.
    SeriesModel series;
    // The series measures at the report's shrinkage (it sets the SPD
    // measures' shrinkage whenever it measures).
    series.setShrinkage(request.shrinkage);
    series.setMeasure(request.measure);
    series.setFrames(frames);
    // A centre of -1 is the mean frame of the series.
    if (centre < 0)
        series.centreOnMean();
    else
        series.setCenterIndex(centre);
    if (stateCount > 0)
        series.setStates(states, stateCount, medoids);
    const ChartGeometry chart = chartGeometryFor(series, canvas.size);
    const std::vector<QPoint> points = chartPoints(series, chart);
    bool drawn = write("chart", canvas, paintedBy([&](QPainter &painter, bool raster) {
                           if (raster)
                               paintChartPictureBuffered(painter, series, chart, points,
                                                         canvas.size, canvas.ratio);
                           else
                               paintChartPicture(painter, series, chart, points, canvas.size);
                       }));
    // The matrix and the timeline as their views draw them, by the same
    // painter functions.
    if (drawn) {
        const MatrixPicture matrix = matrixPicture(series);
        const MatrixGeometry geometry(request.imageSize, matrix.frameCount);
        drawn = write("matrix", canvas, paintedBy([&](QPainter &painter, bool) {
                          drawMatrix(painter, geometry, matrix);
                      }));
    }
    if (drawn) {
        const TimelinePicture timeline = timelinePicture(series);
        const TimelineGeometry geometry =
            timelineGeometry(request.imageSize, timeline, ChartView());
        drawn = write("timeline", canvas, paintedBy([&](QPainter &painter, bool) {
                          drawTimeline(painter, geometry, timeline);
                      }));
    }
    series.clearFrames();
    if (!drawn)
        return false;

    // The comparison views of the named frames, each with its legend line at
    // the bottom of the picture, in the application's font as the window's
    // legend line shows it. The bars take the fixed palette, not random
    // colours: the same files give the same picture.
    const QFont font = QGuiApplication::font();
    const QFontMetrics metrics(font);
    const auto keyed = [&](const char *name, const QString &legend,
                           const std::function<void(QPainter &, QSize)> &drawView) {
        const int width = request.imageSize.width();
        const QSize viewSize(width, request.imageSize.height() - legendHeight(legend, font, width));
        PictureCanvas on = canvas;
        on.size = QSize(width, viewSize.height() + legendHeight(legend, font, width));
        return write(name, on, paintedBy([&](QPainter &painter, bool) {
                         drawView(painter, viewSize);
                         drawLegendBelow(painter, legend, font, viewSize);
                     }));
    };
    if (compared.empty())
        return true;
    // Both pictures first: frames the lightness view cannot compare raise
    // before any picture is written.
    BarPicture bars = barPicture(compared);
    for (int k = 0; k < bars.frameCount; ++k)
        bars.colors.push_back(QColor(distinctColor(k)));
    LightnessPicture lightness;
    if (compared.size() >= 2)
        lightness = lightnessPicture(*compared[0], *compared[1]);
    if (!keyed("bar", barLegend(bars, metrics),
               [&](QPainter &painter, QSize size) { drawBars(painter, size, bars); }))
        return false;
    if (lightness.difference
        && !keyed("lightness", lightnessLegend(lightness),
                  [&](QPainter &painter, QSize size) { drawLightness(painter, size, lightness); }))
        return false;
    return true;
}
