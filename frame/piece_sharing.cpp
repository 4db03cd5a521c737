#include "frame/piece_sharing.h"

#include <QThreadPool>

#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// The state both threads share. The helper holds it through a shared pointer,
// so it may start after the caller has returned; it then finds nothing left
// to take and never calls `back`.
struct Sharing
{
    std::function<void(int)> back;
    std::mutex mutex;
    std::condition_variable helperIdle;
    int front = 0; // pieces [0, front) belong to the caller
    int end = 0;   // pieces [end, count) belong to the helper
    int helperBusy = 0;
    std::exception_ptr helperError;

    // The next piece from the front, or -1 when none is left.
    int takeFront()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return front < end ? front++ : -1;
    }
    // Ends the sharing: the helper takes nothing more. Returns once no piece
    // it took is still being worked on.
    void finish()
    {
        std::unique_lock<std::mutex> lock(mutex);
        end = front;
        helperIdle.wait(lock, [this] { return helperBusy == 0; });
    }
    // The helper's loop: pieces from the back until the two ends meet.
    void help()
    {
        for (;;) {
            int k;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (front >= end || helperError)
                    return;
                k = --end;
                ++helperBusy;
            }
            std::exception_ptr error;
            try {
                back(k);
            } catch (...) {
                error = std::current_exception(); // raised again on the caller's thread
            }
            const std::lock_guard<std::mutex> lock(mutex);
            if (error && !helperError)
                helperError = error;
            if (--helperBusy == 0)
                helperIdle.notify_all();
        }
    }
};

} // namespace

std::vector<TextPiece> cutIntoLinePieces(const char *begin, const char *end, qsizetype pieceBytes)
{
    pieceBytes = qMax<qsizetype>(pieceBytes, 1);
    std::vector<TextPiece> pieces;
    const char *p = begin;
    while (p < end) {
        const char *cut = end;
        if (end - p > pieceBytes) {
            const void *lf =
                std::memchr(p + pieceBytes - 1, '\n', size_t(end - (p + pieceBytes - 1)));
            cut = lf ? static_cast<const char *>(lf) + 1 : end;
        }
        pieces.push_back({ p, cut });
        p = cut;
    }
    return pieces;
}

int sharePieces(int count, const std::function<bool(int)> &front,
                const std::function<void(int)> &back)
{
    const std::shared_ptr<Sharing> sharing = std::make_shared<Sharing>();
    {
        // Published under the lock the helper takes first.
        const std::lock_guard<std::mutex> lock(sharing->mutex);
        sharing->back = back;
        sharing->end = count;
    }
    QThreadPool *const pool = QThreadPool::globalInstance();
    if (count > 1 && pool)
        pool->start([sharing] { sharing->help(); });

    try {
        for (int k = sharing->takeFront(); k >= 0 && front(k); k = sharing->takeFront()) { }
    } catch (...) {
        sharing->finish();
        throw;
    }
    sharing->finish();
    if (sharing->helperError)
        std::rethrow_exception(sharing->helperError);
    return sharing->front;
}
