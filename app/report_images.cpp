/*
 * Checks and draws a report's pictures. The check works out shape counts for the vector formats;
 * the writer renders the chart from a temporary SeriesModel and, when frames are compared, two
 * more pictures from diff widgets it never shows. Each picture is encoded into one reused byte
 * buffer and added to the ResultSet under its name and suffix. A failure stops the writer, leaving
 * the pictures added before it in the results.
 */
#include "app/report_images.h"

#include "app/report.h"
#include "app/result_set.h"
#include "frame/frame.h"
#include "series/series_model.h"
#include "ui/compare/diff_registry.h"
#include "ui/compare/diff_widget.h"
#include "ui/picture_shapes.h"
#include "ui/view_image.h"

#include <map>
#include <memory>

QString reportImagesRefusal(const ReportRequest &request, const std::vector<Frame *> &frames,
                            const std::vector<Frame *> &compared)
{
    // Other formats pass, unknown ones too; those are left to imageFormatFor in writeReportImages.
    if (request.imageFormat != QLatin1String("svg") && request.imageFormat != QLatin1String("pdf"))
        return QString();
    // The chart shows the centre's caption and no other name.
    std::vector<std::pair<QString, qint64>> pictures { { QStringLiteral("chart"),
                                                         chartShapes(qint64(frames.size()), 0) } };
    if (!compared.empty()) {
        // The first compared frame's concept count stands for all of them.
        const qint64 concepts = compared[0]->conceptCount();
        pictures.push_back({ QStringLiteral("bar"), barShapes(concepts, qint64(compared.size())) });
        pictures.push_back({ QStringLiteral("lightness"), lightnessShapes(concepts) });
    }
    for (const auto &[name, shapes] : pictures) {
        const QString refusal = vectorShapesRefusal(shapes);
        if (!refusal.isEmpty())
            return name + QLatin1Char('.') + request.imageFormat + QStringLiteral(": ") + refusal;
    }
    return QString();
}

bool writeReportImages(const ReportRequest &request, const std::vector<Frame *> &frames, int centre,
                       const std::vector<Frame *> &compared, ResultSet &results, QString *error)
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
    const bool chartDrawn = seriesChartImageData(series, request.imageSize, format, &data, error);
    // Runs before the result is tested, so the model is cleared on failure as well.
    series.clearFrames();
    if (!chartDrawn)
        return false;
    results.add(QStringLiteral("chart") + suffix).write(data);

    if (compared.empty())
        return true;
    std::map<QString, DiffWidget *> created;
    createDiffWidgets(compared, created);
    // Takes over the raw pointers from `created`, so that the widgets are deleted on each return
    // below.
    std::map<QString, std::unique_ptr<DiffWidget>> views;
    for (const auto &[name, view] : created)
        views[name].reset(view);
    // Pairs a view's registered name with its file name: with "svg", "Bar" becomes bar.svg. A name
    // that is not registered is skipped without an error.
    for (const auto &[name, file] :
         { std::pair<const char *, const char *> { "Bar", "bar" },
           std::pair<const char *, const char *> { "Lightness", "lightness" } }) {
        const auto found = views.find(QString::fromLatin1(name));
        if (found == views.end())
            continue;
        // diffImageData is given no size, unlike seriesChartImageData, so the widget itself must
        // carry it.
        found->second->resize(request.imageSize);
        data.clear();
        if (!diffImageData(*found->second, format, &data, error))
            return false;
        results.add(QString::fromLatin1(file) + suffix).write(data);
    }
    return true;
}
