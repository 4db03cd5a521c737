#pragma once

#include <QString>

#include <functional>

class QWidget;
class UserPrompts;

// Runs `pass`, which may measure the pairs of frames, under a progress the
// user can cancel: `prompts`' pass progress, saying `text`, is asked while
// the batch passes measure (BatchPassPoll). False when the user cancelled:
// the pass then stopped and its "stopped" exception goes no further. Any
// other exception is passed on.
bool runCancellablePass(UserPrompts &prompts, QWidget *parent, const QString &text,
                        const std::function<void()> &pass);

// The progress text of the window's passes over the pairs.
QString pairPassText();
