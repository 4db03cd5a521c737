#include "frame/atomic_file.h"

#include "app/general_exception.h"
#include "frame/file_access.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char *const moduleName = "atomic_file";

// Bytes gathered before they go to the system in one write.
constexpr qsizetype bufferBytes = 64 * 1024;
// How many written bytes are sent on to the disk at a time.
constexpr qint64 writebackStep = 8 * 1024 * 1024;

// The folder part of a path as the system names it ("." for a bare name).
QByteArray directoryOf(const QByteArray &name)
{
    const qsizetype slash = name.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : name.left(slash);
}

// Writes all of [data, data + size) to `fd`; the system's error number on
// failure, 0 on success.
int writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
        data += written;
        size -= written;
    }
    return 0;
}
} // namespace

AtomicFile::AtomicFile(const QString &path)
    : AtomicFile(path, path)
{
}

AtomicFile::AtomicFile(const QString &path, const QString &shownPath)
    : finalPath(path)
    , shownPath(shownPath)
{
    // The name's own bytes, also when they are not UTF-8; a link is
    // followed, so that the file it names is the one replaced.
    finalName = encodeFileName(path);
    struct stat link;
    if (::lstat(finalName.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char *target = ::realpath(finalName.constData(), nullptr)) {
            finalName = target;
            std::free(target);
        }
    }

    struct stat existing;
    if (::stat(finalName.constData(), &existing) == 0 && S_ISDIR(existing.st_mode))
        fail(EISDIR);

    // A hidden name beside the file, so that the move stays within one file
    // system; created exclusively, with the permissions a new file gets.
    const QByteArray directory = directoryOf(finalName);
    QByteArray base = finalName.mid(finalName.lastIndexOf('/') + 1);
    base.truncate(200);
    for (int attempt = 0; fd < 0; ++attempt) {
        tempName = directory + "/." + base + '.'
                   + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
            tempName.clear();
            fail(errno);
        }
    }
    created = true;
    // A file replaced keeps its permissions.
    if (::stat(finalName.constData(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);
    buffer.reserve(bufferBytes);
}

AtomicFile::~AtomicFile()
{
    if (!committed)
        discard();
}

void AtomicFile::discard()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!tempName.isEmpty())
        ::unlink(tempName.constData());
    tempName.clear();
}

void AtomicFile::fail(int error)
{
    discard();
    const QByteArray name = shownPath.toUtf8();
    if (!created) {
        throwGeneralException(moduleName, __LINE__, "Unable to open file [%s] for writing: %s",
                              name.constData(), std::strerror(error));
    }
    throwGeneralException(moduleName, __LINE__, "Unable to write file [%s]: %s", name.constData(),
                          std::strerror(error));
}

void AtomicFile::flushBuffer()
{
    if (buffer.isEmpty())
        return;
    const QByteArray bytes = buffer; // shared, not copied
    buffer.clear();
    writeDirect(bytes.constData(), bytes.size());
}

void AtomicFile::writeDirect(const char *data, qsizetype size)
{
    if (const int error = writeAll(fd, data, size))
        fail(error);
    written += size;
#if defined(__linux__)
    // A large file's bytes start on their way to the disk while the rest is
    // still being made, so the fsync at the end waits for little. Only a
    // start: a failure here shows again at the fsync, which is checked.
    if (written - writebackFrom >= writebackStep) {
        ::sync_file_range(fd, writebackFrom, written - writebackFrom, SYNC_FILE_RANGE_WRITE);
        writebackFrom = written;
    }
#endif
}

void AtomicFile::keepDigest()
{
    digest = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
}

void AtomicFile::write(const char *data, qsizetype size)
{
    if (fd < 0) {
        throwGeneralException(moduleName, __LINE__, "The file [%s] is already closed",
                              shownPath.toUtf8().constData());
    }
    if (digest)
        digest->addData(QByteArrayView(data, size));
    if (buffer.size() + size <= bufferBytes) {
        buffer.append(data, size);
        return;
    }
    flushBuffer();
    if (size < bufferBytes) {
        buffer.append(data, size);
        return;
    }
    writeDirect(data, size);
}

void AtomicFile::finish()
{
    if (finished)
        return;
    flushBuffer();
    if (::fsync(fd) != 0)
        fail(errno);
    const int closing = ::close(fd);
    fd = -1;
    if (closing != 0 && errno != EINTR)
        fail(errno);
    finished = true;
    if (digest)
        digestHex = digest->result().toHex();
}

QByteArray AtomicFile::release()
{
    finish();
    const QByteArray name = tempName;
    tempName.clear();
    committed = true;
    return name;
}

void AtomicFile::commit()
{
    if (committed)
        return;
    finish();
    if (::rename(tempName.constData(), finalName.constData()) != 0)
        fail(errno);
    tempName.clear();
    committed = true;
    if (const int error = syncDirectory(directoryOf(finalName))) {
        // The new file is in place; what failed is the promise that its name
        // outlives a crash, which is still worth saying.
        fail(error);
    }
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

int syncDirectory(const QByteArray &directory)
{
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    // Some file systems cannot sync a folder; there is nothing more to do then.
    if (::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    ::close(fd);
    return error;
}
