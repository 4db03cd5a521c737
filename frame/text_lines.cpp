/*
 * Cuts decoded text into lines while holding one bounded piece of it. appendLine copies up to an
 * LF and calls takePiece when the piece is used up, so `at` carries the place in the piece from
 * one call to the next.
 */
#include "frame/text_lines.h"

#include "frame/read_poll.h"

#include <QIODevice>
#include <QStringView>

// A piece size below 1 becomes 1, since an empty piece counts as the end of the text.
TextLines::TextLines(QIODevice &device, ReadPoll *poll, qsizetype pieceChars)
    : device(device)
    , stream(&device)
    , poll(poll)
    , pieceChars(qMax<qsizetype>(pieceChars, 1))
    , told(device.pos())
{
}

bool TextLines::takePiece()
{
    if (stopped)
        return false;
    piece = stream.read(pieceChars);
    at = 0;
    const qint64 position = device.pos();
    const qint64 taken = position - told;
    told = position;
    if (!keepReading(poll, taken)) {
        stopped = true;
        return false;
    }
    return !piece.isEmpty();
}

bool TextLines::appendLine(QString &text)
{
    const qsizetype start = text.size();
    // Whether the stream had any text left: an empty line before the end
    // is a line, the end itself is none.
    bool some = false;
    for (;;) {
        if (at == piece.size() && !takePiece())
            break;
        some = true;
        const qsizetype lf = piece.indexOf(QLatin1Char('\n'), at);
        text.append(QStringView(piece).mid(at, (lf < 0 ? piece.size() : lf) - at));
        if (lf >= 0) {
            at = lf + 1;
            // Compared with `start` so that a CR already in `text` before the call survives an
            // empty line.
            if (text.size() > start && text.back() == QLatin1Char('\r'))
                text.chop(1);
            return true;
        }
        at = piece.size();
    }
    if (stopped || !some)
        return false;
    // The last line, without an LF.
    if (text.size() > start && text.back() == QLatin1Char('\r'))
        text.chop(1);
    return true;
}
