#pragma once

#include "frame/load_error.h"
#include "frame/read_watcher.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class Frame;

// One file that did not join the series.
struct SeriesFailure
{
    QString path;    // the path as given
    QString message; // the GeneralException message as raised (module - line : text)
    LoadError error; // what went wrong, as a value: the message and the explanation come from it
    QString explanation; // plain words: what was wrong and where (explainLoadError of `error`)
};

// What reading a series gives: the frames in load order and the files that failed.
struct SeriesLoad
{
    std::vector<std::unique_ptr<Frame>> frames;
    // The path each frame was read from, as given, in the same order.
    QStringList paths;
    std::vector<SeriesFailure> failures;
    bool cancelled = false; // the progress callback asked to stop
};

// Called before each file with the number of files done so far and the total, and again with
// the same numbers every few tens of KiB while a file is read or while the load waits for another
// thread to finish reading it; returning false cancels the load (the frames before the file are
// kept; it and any file read ahead of it are dropped). Also called once at the end with
// done == total unless cancelled. Always called on the thread that called loadSeries.
using SeriesProgress = std::function<bool(int done, int total)>;
// Called for each failure, in load order, as soon as the load reaches it: before the load moves
// on to the next file (other threads may have read later files already). Called on the thread
// that called loadSeries.
using SeriesFailureHandler = std::function<void(const SeriesFailure &failure)>;

// Looks at the bytes of one file of a load as they are read, before they are parsed (see
// ReadWatcher): the file's one read serves both. A file it refuses is a failure of the load,
// reported as refusal() says.
class SeriesFileCheck : public ReadWatcher
{
public:
    // Whether the file is refused as it is, before it is opened (its caller knows enough
    // already). No by default.
    virtual bool refusesUnread() const { return false; }
    // Why the file was refused: the message and explanation of its failure (the load sets the
    // path).
    virtual SeriesFailure refusal() const = 0;
};
// The check of the file at `index` in the load's list, or null for none. Asked on the thread
// that called loadSeries, before any file is read; the check is used on the thread that reads
// the file.
using SeriesFileChecks = std::function<std::unique_ptr<SeriesFileCheck>(int index)>;

// Reads `paths` into frames, several files at once on Qt's global thread pool, joining them in
// order. A file that fails to load, or whose frame is not compatible with the first frame read
// (checked through Frame::checkCompatible, so the message has one source), is a failure and is
// skipped; the others are kept in order. A path given more than once is read once: its later
// places get copies of its frame, or its failure again, and `checks` is asked for its first
// place only.
SeriesLoad loadSeries(const QStringList &paths, const SeriesProgress &progress = {},
                      const SeriesFailureHandler &onFailure = {},
                      const SeriesFileChecks &checks = {});

// The value for a frame at `path` that does not fit the first frame of its series.
LoadError incompatibleError(const QString &path, const Frame &first, const Frame &frame);

// Plain words for a frame that does not fit the first frame of its series.
QString explainIncompatible(const Frame &first, const Frame &frame);
