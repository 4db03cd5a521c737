#include "frame/result_set.h"

#include "app/general_exception.h"
#include "frame/file_access.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const char *const moduleName = "result_set";
} // namespace

ResultSet::ResultSet(const QString &directory)
    : directory(directory)
{
    const QByteArray lockName =
        encodeFileName(QDir(directory).filePath(QString::fromLatin1(lockFileName)));
    lockFd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockFd < 0) {
        throwGeneralException(moduleName, __LINE__, "Unable to open file [%s] for writing: %s",
                              lockName.constData(), std::strerror(errno));
    }
    int locked;
    do
        locked = ::flock(lockFd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(lockFd);
        lockFd = -1;
        if (error == EWOULDBLOCK) {
            throwGeneralException(moduleName, __LINE__,
                                  "Another corvane-report is writing into the folder [%s]",
                                  directory.toUtf8().constData());
        }
        throwGeneralException(moduleName, __LINE__, "Unable to lock the folder [%s]: %s",
                              directory.toUtf8().constData(), std::strerror(error));
    }
}

ResultSet::~ResultSet()
{
    // The temporary files go before the lock does.
    files.clear();
    if (lockFd >= 0)
        ::close(lockFd);
}

AtomicFile &ResultSet::add(const QString &fileName)
{
    files.push_back(std::make_unique<AtomicFile>(QDir(directory).filePath(fileName)));
    return *files.back();
}

void ResultSet::commit()
{
    for (const auto &file : files)
        file->finish();
    for (const auto &file : files)
        file->commit();
}
