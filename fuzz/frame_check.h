#pragma once

#include <QByteArray>
#include <QString>

// Runs one file's bytes through both frame readers and through Frame::load
// (which reads them from `path`, overwritten here) and checks every promise the
// reader makes: the fast reader agrees with the reference bit for bit, load
// ends in a frame or a GeneralException with the reference's message, a failed
// load leaves the frame as it was, and a loaded frame has count^2 cells, a zero
// diagonal and the generated concept names. A labelled file is held to the
// same promises with the labelled readers, and its frame to the file's names.
// The labelled writer is held to its own: a loaded frame, and the bytes taken
// as a concept name, are written and read back as they were.
// Returns the first broken promise, or the empty string when all hold.
QString checkFrameBytes(const QByteArray &bytes, const QString &path);
