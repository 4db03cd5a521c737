#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

// Sharing the work on one text between the calling thread and a pool thread,
// in line-aligned pieces. Nothing here knows what the lines hold.

// A piece of text: [begin, end).
struct TextPiece
{
    const char *begin = nullptr;
    const char *end = nullptr;
};

// Cuts [begin, end) into pieces of about `pieceBytes` (at least 1), each
// starting at a line start and each but the last ending just after an LF.
std::vector<TextPiece> cutIntoLinePieces(const char *begin, const char *end, qsizetype pieceBytes);

// Hands out pieces 0 .. count - 1 once each: the calling thread takes them
// from the front and runs `front(k)` until it returns false or none is left;
// a pool thread (when there are two pieces or more) takes them from the back
// and runs `back(k)`. The caller never waits for the helper to start (on busy
// cores it may start late or never), only for the pieces it has taken. When
// every `front` call returned true, returns the first piece the helper took
// (`count` when it took none): the pieces before it went to `front`, those
// from it on to `back`. After a false `front`, the pieces between the two ends
// went to neither. What `back` raised is raised again here.
int sharePieces(int count, const std::function<bool(int)> &front,
                const std::function<void(int)> &back);
