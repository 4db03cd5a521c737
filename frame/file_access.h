#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// File names as the system holds them: bytes, usually UTF-8 but not always.
// A name is decoded as UTF-8 where it is valid; each other byte becomes the
// lone surrogate U+DC00 + byte (U+DC80 to U+DCFF), which no valid UTF-8 gives,
// so encodeFileName writes the very same bytes back. Such a name shows that
// character (a box or a replacement mark) where the byte stood. Qt's own
// decoding turns every such byte into U+FFFD, and the file could not be
// found again.
QString decodeFileName(const QByteArray &name);

// The bytes of a name decoded by decodeFileName (or of any other text: UTF-8,
// a lone surrogate other than U+DC80 to U+DCFF as U+FFFD).
QByteArray encodeFileName(const QString &name);

// Opens `path` for reading when it is a regular file (after symbolic links),
// and only then. The check is made on the opened file, so a file swapped for
// a pipe or a device after any earlier look is still refused; the open itself
// never waits for a pipe's writer. A file of a file system the kernel makes
// up (/proc, /sys and their kind) is refused too: it calls itself regular and
// gives its size as 0, yet some of them never end. Returns false, with `file`
// closed, on any failure.
bool openRegularFile(const QString &path, QFile &file);

// What a path names, as openRegularFile would find it, looked at without
// opening it (after symbolic links): nothing is read and nothing waits.
enum class FileKind {
    Regular,
    Missing,    // no such file
    Unknown,    // it could not be looked at (no permission on a folder, say)
    KernelFile, // calls itself regular, on /proc, /sys or their kind
    Folder,
    CharacterDevice,
    BlockDevice,
    Pipe,
    Socket,
    Other,
};

// The kind of file at `path`; `size` (when given) gets a regular file's size.
FileKind lookAtFile(const QString &path, qint64 *size = nullptr);

// The kind in words, for messages: "a folder", "a pipe", "a file the kernel
// makes up (/proc, /sys)"; empty for a regular file.
QString fileKindWords(FileKind kind);
