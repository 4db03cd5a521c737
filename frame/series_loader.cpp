#include "frame/series_loader.h"

#include "app/general_exception.h"
#include "frame/frame.h"
#include "frame/frame_names.h"
#include "frame/load_error.h"

#include <QHash>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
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

namespace {

// Files read ahead of the one the loader has reached, on pool threads. Each
// reader, the loader's own thread among them, takes the first file nobody has
// taken; the outcomes are used in load order, on the loader's thread. A later
// place of a path is never read: it takes its first place's outcome.
struct ReadAhead
{
    struct Outcome
    {
        std::unique_ptr<Frame> frame; // null when the read was stopped or refused
        std::exception_ptr error;
        bool refused = false; // the file's check refused it
        bool done = false;
    };

    ReadAhead(const QStringList &paths, std::vector<int> firstPlaces,
              std::vector<std::unique_ptr<SeriesFileCheck>> fileChecks)
        : paths(paths)
        , outcomes(size_t(paths.size()))
        , firstPlace(std::move(firstPlaces))
        , checks(std::move(fileChecks))
    {
        for (size_t k = 0; k < outcomes.size(); ++k)
            outcomes[k].done = firstPlace[k] != int(k);
    }

    // The next file nobody has taken, or -1; the mutex is held.
    int takeLocked()
    {
        const int total = int(outcomes.size());
        while (next < total && firstPlace[size_t(next)] != next)
            ++next;
        return stopped || next >= total ? -1 : next++;
    }

    int take()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return takeLocked();
    }

    // Reads file `k` into its slot; `keepGoing` may stop the read, and the
    // file's check refuse it.
    void read(int k, const std::function<bool()> &keepGoing)
    {
        // Passes the file's bytes on to its check and notes a refusal.
        struct Checked : ReadWatcher
        {
            explicit Checked(SeriesFileCheck *check)
                : check(check)
            {
            }
            bool bytesRead(QByteArrayView bytes) override
            {
                refused = !check->bytesRead(bytes);
                return !refused;
            }
            bool finished() override
            {
                refused = !check->finished();
                return !refused;
            }
            SeriesFileCheck *check;
            bool refused = false;
        };
        SeriesFileCheck *const check = checks[size_t(k)].get();
        Checked checked(check);
        std::unique_ptr<Frame> frame;
        std::exception_ptr error;
        if (check && check->refusesUnread()) {
            checked.refused = true;
        } else {
            frame.reset(new Frame());
            try {
                if (!frame->load(paths[k], keepGoing, check ? &checked : nullptr))
                    frame.reset();
            } catch (...) {
                error = std::current_exception(); // raised again on the loader's thread
            }
        }
        const std::lock_guard<std::mutex> lock(mutex);
        outcomes[size_t(k)].frame = std::move(frame);
        outcomes[size_t(k)].error = error;
        outcomes[size_t(k)].refused = checked.refused;
        outcomes[size_t(k)].done = true;
        changed.notify_all();
    }

    // A pool thread's work: files until none is left or the load stops. A
    // thread that starts after the load stopped does nothing.
    void help()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (stopped)
                return;
            ++helping;
        }
        for (int k = take(); k >= 0; k = take())
            read(k, [this] { return !stopRequested.load(std::memory_order_relaxed); });
        const std::lock_guard<std::mutex> lock(mutex);
        if (--helping == 0)
            changed.notify_all();
    }

    // Ends the reading ahead: returns once no pool thread is reading, with
    // the frames nobody used released.
    void stop()
    {
        stopRequested = true;
        std::unique_lock<std::mutex> lock(mutex);
        stopped = true;
        changed.wait(lock, [this] { return helping == 0; });
        outcomes.clear();
    }

    const QStringList paths;
    std::vector<Outcome> outcomes;
    // The place where each file's path first comes in the list.
    const std::vector<int> firstPlace;
    // The check of each file read (null: none).
    const std::vector<std::unique_ptr<SeriesFileCheck>> checks;
    std::mutex mutex;
    std::condition_variable changed;
    int next = 0;    // files [0, next) are taken
    int helping = 0; // pool threads reading files
    bool stopped = false;
    std::atomic<bool> stopRequested { false };
};

// How often the loader, waiting for a file another thread reads, gives the
// progress a chance to cancel.
constexpr std::chrono::milliseconds progressInterval(50);

} // namespace

SeriesLoad loadSeries(const QStringList &paths, const SeriesProgress &progress,
                      const SeriesFailureHandler &onFailure, const SeriesFileChecks &checks)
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

    // A path given again is read once; its checks are made before any read.
    std::vector<int> firstPlace(static_cast<size_t>(total));
    std::vector<std::unique_ptr<SeriesFileCheck>> fileChecks(static_cast<size_t>(total));
    {
        QHash<QString, int> seen;
        for (int k = 0; k < total; ++k) {
            firstPlace[size_t(k)] = seen.value(paths[k], k);
            if (firstPlace[size_t(k)] != k)
                continue;
            seen.insert(paths[k], k);
            if (checks)
                fileChecks[size_t(k)] = checks(k);
        }
    }
    // Where each place's frame or failure went, for the later places of its path.
    std::vector<int> frameAt(size_t(total), -1);
    std::vector<int> failureAt(size_t(total), -1);

    // Small files are mostly the cost of opening and parsing them, which one
    // thread per core does side by side; the frames still join in load order.
    const std::shared_ptr<ReadAhead> ahead =
        std::make_shared<ReadAhead>(paths, firstPlace, std::move(fileChecks));
    QThreadPool *const pool = QThreadPool::globalInstance();
    const int helpers = pool ? qMin(QThread::idealThreadCount() - 1, total - 1) : 0;
    for (int h = 0; h < helpers; ++h)
        pool->start([ahead] { ahead->help(); });
    // However the load ends, no pool thread reads on after it.
    const std::unique_ptr<ReadAhead, void (*)(ReadAhead *)> stopAhead(ahead.get(),
                                                                      [](ReadAhead *r) {
                                                                          r->stop();
                                                                      });
    const auto cancel = [&] {
        ahead->stop();
        result.cancelled = true;
        nameFrames();
    };

    for (int i = 0; i < total; ++i) {
        if (progress && !progress(i, total)) {
            cancel();
            return result;
        }
        // File i, read here or by a pool thread. While waiting for it, this
        // thread reads the next file nobody has taken.
        bool stoppedHere = false;
        const auto keepGoing = [&] {
            if (progress && !progress(i, total))
                stoppedHere = true;
            return !stoppedHere;
        };
        std::unique_lock<std::mutex> lock(ahead->mutex);
        while (!ahead->outcomes[size_t(i)].done) {
            const int k = ahead->takeLocked();
            if (k >= 0) {
                lock.unlock();
                if (progress)
                    ahead->read(k, keepGoing);
                else
                    ahead->read(k, {});
                if (stoppedHere) {
                    cancel();
                    return result;
                }
                lock.lock();
            } else if (!ahead->changed.wait_for(lock, progressInterval,
                                                [&] { return ahead->outcomes[size_t(i)].done; })) {
                lock.unlock();
                if (progress && !progress(i, total)) {
                    cancel();
                    return result;
                }
                lock.lock();
            }
        }
        ReadAhead::Outcome read = std::move(ahead->outcomes[size_t(i)]);
        lock.unlock();

        const QString &path = paths[i];
        const int first = firstPlace[size_t(i)];
        if (first != i && frameAt[size_t(first)] >= 0) {
            frameAt[size_t(i)] = int(result.frames.size());
            result.frames.push_back(
                std::make_unique<Frame>(*result.frames[size_t(frameAt[size_t(first)])]));
            loadedPaths << path;
            continue;
        }
        std::unique_ptr<Frame> &frame = read.frame;
        SeriesFailure failure;
        bool loaded = false;
        if (first != i) {
            failure = result.failures[size_t(failureAt[size_t(first)])];
        } else if (read.refused) {
            failure = ahead->checks[size_t(i)]->refusal();
            failure.path = path;
        } else {
            try {
                if (read.error)
                    std::rethrow_exception(read.error);
                loaded = true;
                if (!result.frames.empty())
                    result.frames.front()->checkCompatible(*frame);
                frameAt[size_t(i)] = int(result.frames.size());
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
        }
        failureAt[size_t(i)] = int(result.failures.size());
        result.failures.push_back(failure);
        if (onFailure)
            onFailure(result.failures.back());
    }
    ahead->stop();
    nameFrames();
    if (progress)
        progress(total, total);
    return result;
}
