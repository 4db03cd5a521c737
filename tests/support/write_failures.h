#pragma once

// Real failing writes for tests: a file-size limit (the system refuses the
// bytes past it with EFBIG) and, where the test runs as root, a small tmpfs
// that fills up (ENOSPC).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// While it lives, no file of this process may grow past `bytes`: a write
// beyond fails with EFBIG instead of ending the process with SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // The same limit for a child process, set between its fork and exec.
    static void applyTo(QProcess &process, rlim_t bytes)
    {
        process.setChildProcessModifier([bytes] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited;
            getrlimit(RLIMIT_FSIZE, &limited);
            limited.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limited);
        });
    }

private:
    rlimit previous;
    void (*previousHandler)(int);
};

// A tmpfs of `bytes` mounted on a temporary folder, for as long as it lives;
// only root may mount one, so isMounted() tells whether the test can use it.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(qint64 bytes)
    {
        if (geteuid() != 0 || !folder.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(bytes);
        mounted = ::mount("tmpfs", QFile::encodeName(folder.path()).constData(), "tmpfs", 0,
                          options.constData())
                  == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return mounted; }
    QString filePath(const QString &name) const { return QDir(folder.path()).filePath(name); }

    // Fills what is left with a file of zeros, until the system says it is full.
    void fill() const
    {
        const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        char zeros[4096] = {};
        while (::write(fd, zeros, sizeof zeros) > 0) { }
        // Smaller writes take what the last blocks leave.
        while (::write(fd, zeros, 1) > 0) { }
        ::close(fd);
    }
    // Frees the filler again.
    void empty() const { QFile::remove(filePath(QStringLiteral("filler"))); }

private:
    QTemporaryDir folder;
    bool mounted = false;
};

// The names in `directory` (hidden ones too), sorted, without "." and "..".
inline QStringList namesIn(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                         | QDir::NoDotAndDotDot,
                                     QDir::Name);
}
