#pragma once

#include <QByteArray>
#include <QString>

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
    ~AtomicFile();

    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // The path the file will take.
    const QString &path() const { return finalPath; }

    void write(const char *data, qsizetype size);
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }

    // Everything written is on disk and the file closed; only the move into
    // place is left. Called by commit() when not called before.
    void finish();
    // Moves the finished file over the path.
    void commit();

private:
    void flushBuffer();
    void writeDirect(const char *data, qsizetype size);
    [[noreturn]] void fail(int error);
    void discard();

    QString finalPath;
    QByteArray finalName; // the path as the system names it
    QByteArray tempName;
    int fd = -1;
    QByteArray buffer;
    qint64 written = 0;       // bytes handed to the system
    qint64 writebackFrom = 0; // the first of them not yet sent on to the disk
    bool created = false;     // the temporary file exists (or existed)
    bool finished = false;
    bool committed = false;
};

// Writes `bytes` as the whole content of `path` through an AtomicFile.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// Syncs the folder `directory` so that the names just moved into it last.
// Returns the system's error number, 0 on success.
int syncDirectory(const QByteArray &directory);
