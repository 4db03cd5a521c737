#pragma once

#include <QString>
#include <QTextStream>
#include <QtGlobal>

class QIODevice;
class ReadPoll;

// A device's text lines exactly as QTextStream::readLine gives them, taken
// from the stream a bounded piece at a time. Only an LF ends a line; a CR
// just before it is dropped, and so is a CR that ends the text. The stream
// decodes the text as ever (byte-order mark, bytes that are not UTF-8); only
// its lines are cut here. readLine holds a whole line in the stream's buffer
// and again in the line it returns, so a file of one line of gigabytes took
// four times its size in text; here the line is built in place, and the
// stream never holds more than a piece.
class TextLines
{
public:
    // Characters taken from the stream at a time. The stream reads its
    // device 16 KiB at a time, which gives at least 4096 characters of any
    // text, so a piece takes at most one such read: the poll hears of the
    // input 16 KiB at a time and asks every 64 KiB of it.
    static constexpr qsizetype defaultPieceChars = 4096;

    // Reads `device` from its position. A `poll` is told of the bytes the
    // stream takes from the device, piece by piece, inside a line too.
    explicit TextLines(QIODevice &device, ReadPoll *poll = nullptr,
                       qsizetype pieceChars = defaultPieceChars);

    // Appends the next line to `text`; false when no line is left, or when
    // the poll cancelled the read (`text` may then hold part of the line).
    bool appendLine(QString &text);

    // Replaces `line` with the next line, keeping its memory for the next.
    bool readLine(QString &line)
    {
        line.resize(0);
        return appendLine(line);
    }

    // True once the poll cancelled the read.
    bool cancelled() const { return stopped; }

private:
    // Takes the next piece of text from the stream; false at its end, or
    // when the poll cancelled the read.
    bool takePiece();

    QIODevice &device;
    QTextStream stream;
    ReadPoll *const poll;
    const qsizetype pieceChars;
    QString piece;
    qsizetype at = 0; // where the unread part of `piece` starts
    qint64 told;      // the device's position last told to the poll
    bool stopped = false;
};
