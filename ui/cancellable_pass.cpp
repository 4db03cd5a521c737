/*
 * Tells a cancelled pass from a failed one by a flag: the poll sets it when the progress says
 * stop, and it decides whether a caught exception becomes false or travels on.
 */
#include "ui/cancellable_pass.h"

#include "app/general_exception.h"
#include "distance/batch_distances.h"
#include "ui/user_prompts.h"

#include <memory>

bool runCancellablePass(UserPrompts &prompts, QWidget *parent, const QString &text,
                        const std::function<void()> &pass)
{
    const std::unique_ptr<PassProgress> progress = prompts.startPassProgress(parent, text);
    bool cancelled = false;
    const BatchPassPoll poll([&] {
        // Once cancelled, the progress is not asked again and later polls keep answering stop.
        if (!cancelled && !progress->keepGoing())
            cancelled = true;
        return !cancelled;
    });
    try {
        pass();
    } catch (const GeneralException &) {
        if (cancelled)
            return false;
        throw;
    }
    // Done, even if Cancel came as the last pairs were measured.
    return true;
}

QString pairPassText()
{
    return QStringLiteral("Measuring the distances between every two frames...");
}
