#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <memory>

// A file that replaces whatever was at its path whole or not at all. The
// bytes go to a new file beside the path, under a temporary name; finish()
// writes out the last of them, syncs them to disk and closes the file, and
// commit() then moves it over the path and syncs the folder. Every step is
// checked: a failure raises a GeneralException (module "atomic_file") that
// names the file and gives the system's reason,
//
//     Unable to open file [path] for writing: Permission denied
//     Unable to write file [path]: No space left on device
//
// removes the temporary file and leaves the path as it was, byte for byte.
// A file destroyed before commit() leaves the path untouched too.
class AtomicFile
{
public:
    // Creates the temporary file. A path that names a folder is refused here,
    // before any byte is written.
    explicit AtomicFile(const QString &path);
    // A file written at `path` but named `shownPath` in messages, for a file
    // that is made in one place and later moved to another.
    AtomicFile(const QString &path, const QString &shownPath);
    ~AtomicFile();

    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // The path the file will take.
    const QString &path() const { return finalPath; }

    // From now on the file also keeps the SHA-256 of its bytes; call before
    // the first write.
    void keepDigest();
    // The bytes written so far, and once finished, their SHA-256 (in hex;
    // empty unless keepDigest() was called).
    qint64 size() const { return written + buffer.size(); }
    QByteArray sha256() const { return digestHex; }

    void write(const char *data, qsizetype size);
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }

    // Everything written is on disk and the file closed; only the move into
    // place is left. Called by commit() when not called before.
    void finish();
    // Moves the finished file over the path.
    void commit();

    // Finishes the file and hands its temporary file over to the caller, who
    // moves it into place or removes it: the file no longer does either.
    // Returns the temporary file's name as the system holds it.
    QByteArray release();

private:
    void flushBuffer();
    void writeDirect(const char *data, qsizetype size);
    [[noreturn]] void fail(int error);
    void discard();

    QString finalPath;
    QString shownPath;    // the path messages give
    QByteArray finalName; // the path as the system names it
    QByteArray tempName;
    int fd = -1;
    QByteArray buffer;
    qint64 written = 0;       // bytes handed to the system
    qint64 writebackFrom = 0; // the first of them not yet sent on to the disk
    bool created = false;     // the temporary file exists (or existed)
    bool finished = false;
    bool committed = false;
    std::unique_ptr<QCryptographicHash> digest;
    QByteArray digestHex;
};

// Writes `bytes` as the whole content of `path` through an AtomicFile.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// Syncs the folder `directory` so that the names just moved into it last.
// Returns the system's error number, 0 on success.
int syncDirectory(const QByteArray &directory);
