#include "frame/series_loader.h"

#include "app/general_exception.h"
#include "frame/frame.h"
#include "frame/frame_names.h"
#include "frame/load_error.h"

#include <vector>

namespace {

// The names of `frame`, at most `shown` of them, then an ellipsis.
QString someNames(const Frame &frame, int shown = 4)
{
    QStringList names;
    for (int i = 0; i < frame.conceptCount() && i < shown; ++i)
        names << frame.conceptName(i);
    if (frame.conceptCount() > shown)
        names << QStringLiteral("\u2026");
    return names.join(QStringLiteral(", "));
}

QString conceptWord(int count)
{
    return count == 1 ? QStringLiteral("1 concept") : QStringLiteral("%1 concepts").arg(count);
}

} // namespace

LoadError incompatibleError(const QString &path, const Frame &first, const Frame &frame)
{
    LoadError error;
    error.kind = LoadError::Incompatible;
    error.path = path;
    const auto describe = [](const Frame &f) {
        return QStringLiteral("%1: %2 (%3)")
            .arg(f.name(), conceptWord(f.conceptCount()), someNames(f));
    };
    error.expected = describe(first);
    error.text = describe(frame);
    return error;
}

QString explainIncompatible(const Frame &first, const Frame &frame)
{
    return explainLoadError(incompatibleError(QString(), first, frame));
}

SeriesLoad loadSeries(const QStringList &paths, const SeriesProgress &progress,
                      const SeriesFailureHandler &onFailure)
{
    SeriesLoad result;
    QStringList &loadedPaths = result.paths;
    // Every consumer sees the frames under names that tell them apart.
    const auto nameFrames = [&] {
        QStringList names;
        for (const std::unique_ptr<Frame> &frame : result.frames)
            names << frame->name();
        const QStringList distinct = distinctFrameNames(loadedPaths, names);
        for (size_t k = 0; k < result.frames.size(); ++k)
            result.frames[k]->setName(distinct[qsizetype(k)]);
    };
    const int total = int(paths.size());
    for (int i = 0; i < total; ++i) {
        if (progress && !progress(i, total)) {
            result.cancelled = true;
            nameFrames();
            return result;
        }
        const QString &path = paths[i];
        std::unique_ptr<Frame> frame(new Frame());
        SeriesFailure failure;
        bool loaded = false;
        try {
            // While the file is read, the progress may cancel the load too.
            if (!progress) {
                frame->load(path);
            } else if (!frame->load(path, [&] { return progress(i, total); })) {
                result.cancelled = true;
                nameFrames();
                return result;
            }
            loaded = true;
            if (!result.frames.empty())
                result.frames.front()->checkCompatible(*frame);
            result.frames.push_back(std::move(frame));
            loadedPaths << path;
            continue;
        } catch (const LoadFailure &e) {
            failure.path = path;
            failure.message = QString::fromUtf8(e.message());
            failure.error = e.error();
            failure.explanation = explainLoadError(failure.error);
        } catch (const GeneralException &e) {
            // Only a frame that loaded raises otherwise: it failed the
            // compatibility check.
            failure.path = path;
            failure.message = QString::fromUtf8(e.message());
            failure.error =
                loaded ? incompatibleError(path, *result.frames.front(), *frame) : LoadError();
            if (!loaded)
                failure.error.path = path;
            failure.explanation = explainLoadError(failure.error);
        }
        result.failures.push_back(failure);
        if (onFailure)
            onFailure(result.failures.back());
    }
    nameFrames();
    if (progress)
        progress(total, total);
    return result;
}
