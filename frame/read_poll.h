#pragma once

#include <QtGlobal>

#include <functional>

// Lets a long read be cancelled between pieces of its input. The readers
// report how much input they have gone through (bytes or characters); each
// time `step` more has passed, the poll asks `keepGoing`, and once that says
// no the poll stays cancelled. A poll belongs to the thread that reads: the
// readers never ask it from a helper thread.
class ReadPoll
{
public:
    static constexpr qint64 defaultStep = 64 * 1024;

    explicit ReadPoll(std::function<bool()> keepGoing, qint64 step = defaultStep)
        : keepGoing(std::move(keepGoing))
        , step(step)
    {
    }

    // Notes `amount` more input read; false once the read is to stop.
    bool advance(qint64 amount)
    {
        if (cancelled)
            return false;
        pending += amount;
        if (pending < step)
            return true;
        pending = 0;
        cancelled = keepGoing && !keepGoing();
        return !cancelled;
    }

    bool isCancelled() const { return cancelled; }

private:
    std::function<bool()> keepGoing;
    qint64 step;
    qint64 pending = 0;
    bool cancelled = false;
};

// advance() on a poll that may be missing (no poll: never cancelled).
inline bool keepReading(ReadPoll *poll, qint64 amount)
{
    return !poll || poll->advance(amount);
}
