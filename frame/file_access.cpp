/*
 * Converts file names between Qt text and the system's bytes, and tells regular files from
 * whatever else a path can name. openRegularFile and lookAtFile both encode the path first, turn
 * away an empty name or one holding a NUL, which would cut it short in a system call, and put
 * regular files through the same file system test. openRegularFile asks about the descriptor it
 * holds, lookAtFile about the path, so the latter's answer can be out of date by the next call.
 * fileKindWords puts that answer into words.
 */
#include "frame/file_access.h"

#include "frame/utf8_text.h"

#include <QFile>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>

namespace {

// File systems whose files the kernel makes up as they are read: their sizes
// say nothing of what they hold, and some (/proc/self/pagemap) run on for
// longer than any load could wait.
bool isKernelFileSystem(const struct statfs &system)
{
    // f_type can be a signed type, while some of these constants fill all 32 bits; unsigned on
    // both sides, they compare equal.
    switch (static_cast<unsigned long>(system.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
        return true;
    default:
        return false;
    }
}

} // namespace

QString decodeFileName(const QByteArray &name)
{
    QString text;
    // Enough for any name: UTF-8 never takes fewer bytes than UTF-16 takes units.
    text.reserve(name.size());
    const char *const end = name.constData() + name.size();
    for (const char *p = name.constData(); p < end;) {
        // The loop relies on a valid sequence moving `p` past itself, and on a negative result
        // leaving `p` at the byte that failed.
        const long point = nextUtf8CodePoint(p, end);
        if (point >= 0) {
            appendCodePoint(text, point);
        } else {
            // Byte 0xE9 becomes U+DCE9. Without the unsigned cast a signed char would count as -23
            // and give U+DBE9.
            text += QChar(char16_t(0xdc00 + static_cast<unsigned char>(*p)));
            ++p;
        }
    }
    return text;
}

QByteArray encodeFileName(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t point = name.at(i).unicode();
        // Pairs are joined before the escape test, since a low half can lie in the escape range:
        // U+1F480 is D83D DC80, and its DC80 is no escaped byte.
        if (QChar::isHighSurrogate(point) && i + 1 < size && name.at(i + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(char16_t(point), name.at(++i).unicode());
        } else if (point >= 0xdc80 && point <= 0xdcff) {
            bytes += char(point - 0xdc00);
            continue;
        } else if (QChar::isSurrogate(point)) {
            point = 0xfffd;
        }
        // Plain UTF-8 from here: U+00E9 gives 0xC3 0xA9.
        if (point < 0x80) {
            bytes += char(point);
        } else if (point < 0x800) {
            bytes += char(0xc0 | (point >> 6));
            bytes += char(0x80 | (point & 0x3f));
        } else if (point < 0x10000) {
            bytes += char(0xe0 | (point >> 12));
            bytes += char(0x80 | ((point >> 6) & 0x3f));
            bytes += char(0x80 | (point & 0x3f));
        } else {
            bytes += char(0xf0 | (point >> 18));
            bytes += char(0x80 | ((point >> 12) & 0x3f));
            bytes += char(0x80 | ((point >> 6) & 0x3f));
            bytes += char(0x80 | (point & 0x3f));
        }
    }
    return bytes;
}

bool openRegularFile(const QString &path, QFile &file)
{
    const QByteArray name = encodeFileName(path);
    if (name.isEmpty() || name.contains('\0'))
        return false;
    // Without O_NONBLOCK, opening a pipe would wait for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    struct statfs system;
    const int flags = ::fcntl(fd, F_GETFL);
    // QFile takes the descriptor last, so every failure leaves it to be closed here, once; after
    // success the QFile closes it. O_NONBLOCK served only the open and is cleared before any read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::fstatfs(fd, &system) != 0
        || isKernelFileSystem(system) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

FileKind lookAtFile(const QString &path, qint64 *size)
{
    const QByteArray name = encodeFileName(path);
    if (name.isEmpty() || name.contains('\0'))
        return FileKind::Unknown;
    struct stat status;
    // A dangling link counts as missing too; a path that runs through a regular file fails with
    // ENOTDIR and is Unknown.
    if (::stat(name.constData(), &status) != 0)
        return errno == ENOENT ? FileKind::Missing : FileKind::Unknown;
    if (S_ISDIR(status.st_mode))
        return FileKind::Folder;
    if (S_ISCHR(status.st_mode))
        return FileKind::CharacterDevice;
    if (S_ISBLK(status.st_mode))
        return FileKind::BlockDevice;
    if (S_ISFIFO(status.st_mode))
        return FileKind::Pipe;
    if (S_ISSOCK(status.st_mode))
        return FileKind::Socket;
    if (!S_ISREG(status.st_mode))
        return FileKind::Other;
    struct statfs system;
    if (::statfs(name.constData(), &system) != 0)
        return FileKind::Unknown;
    if (isKernelFileSystem(system))
        return FileKind::KernelFile;
    // Left untouched for every other kind, so callers set their own starting value.
    if (size)
        *size = qint64(status.st_size);
    return FileKind::Regular;
}

QString fileKindWords(FileKind kind)
{
    switch (kind) {
    case FileKind::Regular:
        return QString();
    case FileKind::Missing:
        return QStringLiteral("a file that does not exist");
    case FileKind::Unknown:
        return QStringLiteral("a file that cannot be looked at");
    case FileKind::KernelFile:
        return QStringLiteral("a file the kernel makes up (/proc, /sys)");
    case FileKind::Folder:
        return QStringLiteral("a folder");
    case FileKind::CharacterDevice:
        return QStringLiteral("a character device");
    case FileKind::BlockDevice:
        return QStringLiteral("a block device");
    case FileKind::Pipe:
        return QStringLiteral("a pipe");
    case FileKind::Socket:
        return QStringLiteral("a socket");
    case FileKind::Other:
        break;
    }
    return QStringLiteral("a file of another kind");
}
