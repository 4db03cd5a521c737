#include "frame/result_set.h"

#include "app/general_exception.h"
#include "frame/file_access.h"

#include <QDir>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char *const moduleName = "result_set";

// The part of a system name after its last slash, and the part before it.
QByteArray baseOf(const QByteArray &name)
{
    return name.mid(name.lastIndexOf('/') + 1);
}

QByteArray parentOf(const QByteArray &name)
{
    const qsizetype slash = name.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : name.left(slash);
}

QByteArray resolved(const QByteArray &name)
{
    QByteArray result;
    if (char *path = ::realpath(name.constData(), nullptr)) {
        result = path;
        std::free(path);
    }
    return result;
}

bool isRegularFile(const QByteArray &name)
{
    struct stat status;
    return ::lstat(name.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// Opens and locks the lock file in `folder`: the descriptor, or -1 with errno
// set, `opened` telling whether the file could be opened at all. A lock
// taken on a file that was replaced in the meantime is taken again, so that
// two holders never lock two different files of the one name.
int lockFolder(const QByteArray &folder, bool &opened)
{
    const QByteArray name = folder + '/' + ResultSet::lockFileName;
    for (;;) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        opened = fd >= 0;
        if (fd < 0)
            return -1;
        int locked;
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        struct stat held;
        struct stat named;
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
}

// Removes the files of a hidden folder of ours, then the folder. Only plain
// files are ever found there; anything else keeps the folder in place.
void removeFolderOfFiles(const QByteArray &folder)
{
    if (DIR *entries = ::opendir(folder.constData())) {
        const int fd = ::dirfd(entries);
        while (const dirent *entry = ::readdir(entries)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ::unlinkat(fd, entry->d_name, 0);
        }
        ::closedir(entries);
    }
    ::rmdir(folder.constData());
}

// A new hidden name beside `target` for a link to the file there.
int linkAside(const QByteArray &target, QByteArray &aside)
{
    QByteArray base = baseOf(target);
    base.truncate(200);
    for (int attempt = 0;; ++attempt) {
        aside = parentOf(target) + "/." + base + '.'
                + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        if (::link(target.constData(), aside.constData()) == 0)
            return 0;
        if (errno != EEXIST || attempt >= 100) {
            const int error = errno;
            aside.clear();
            return error;
        }
    }
}

} // namespace

ResultSet::ResultSet(const QString &directory)
    : directory(directory)
{
    folder = encodeFileName(directory);
    bool opened = false;
    lockFd = lockFolder(folder, opened);
    if (lockFd < 0) {
        const int error = errno;
        if (!opened) {
            const QByteArray lockName =
                encodeFileName(QDir(directory).filePath(QString::fromLatin1(lockFileName)));
            throwGeneralException(moduleName, __LINE__, "Unable to open file [%s] for writing: %s",
                                  lockName.constData(), std::strerror(error));
        }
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
    for (const QByteArray &name : released) {
        if (!name.isEmpty())
            ::unlink(name.constData());
    }
    if (!sibling.isEmpty())
        removeFolderOfFiles(sibling);
    if (siblingLockFd >= 0)
        ::close(siblingLockFd);
    if (lockFd >= 0)
        ::close(lockFd);
}

void ResultSet::replace(const QStringList &earlierFiles)
{
    earlier = earlierFiles;
}

void ResultSet::chooseHow()
{
    if (chosen)
        return;
    chosen = true;
    const QByteArray real = resolved(folder);
    if (real.isEmpty() || real == "/" || real == resolved("."))
        return;
    const QByteArray parent = parentOf(real);
    const QByteArray base = baseOf(real);

    // Hidden folders left by runs that were killed: the folder's lock, which
    // this set holds, was theirs, so nothing writes into them any more.
    const QByteArray leftPrefix = '.' + base + ".corvane-";
    if (DIR *entries = ::opendir(parent.constData())) {
        std::vector<QByteArray> left;
        while (const dirent *entry = ::readdir(entries)) {
            const QByteArray name(entry->d_name);
            if (name.startsWith(leftPrefix) && name.size() == leftPrefix.size() + 6)
                left.push_back(parent + '/' + name);
        }
        ::closedir(entries);
        for (const QByteArray &name : left) {
            struct stat status;
            if (::lstat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode))
                removeFolderOfFiles(name);
        }
    }

    // Only a folder that is the earlier result and nothing else may change
    // places with the new one; the folder and its parent must be one file
    // system, and the folder this user's.
    struct stat self;
    struct stat above;
    if (::lstat(real.constData(), &self) != 0 || ::stat(parent.constData(), &above) != 0
        || self.st_dev != above.st_dev || self.st_uid != ::geteuid())
        return;
    QStringList allowed = earlier;
    allowed << QString::fromLatin1(lockFileName);
    DIR *entries = ::opendir(real.constData());
    if (!entries)
        return;
    bool onlyResults = true;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (!allowed.contains(decodeFileName(name)) || !isRegularFile(real + '/' + name)) {
            onlyResults = false;
            break;
        }
    }
    ::closedir(entries);
    if (!onlyResults)
        return;

    QByteArray made = leftPrefix + "XXXXXX";
    made.prepend(parent + '/');
    if (!::mkdtemp(made.data()))
        return;
    ::chmod(made.constData(), self.st_mode & 07777);
    bool opened = false;
    siblingLockFd = lockFolder(made, opened);
    if (siblingLockFd < 0) {
        ::rmdir(made.constData());
        return;
    }
    sibling = made;
    folder = real;
    exchange = true;
}

AtomicFile &ResultSet::add(const QString &fileName)
{
    chooseHow();
    const QString shown = QDir(directory).filePath(fileName);
    if (exchange) {
        const QString inSibling = decodeFileName(sibling) + QLatin1Char('/') + fileName;
        files.push_back(std::make_unique<AtomicFile>(inSibling, shown));
    } else {
        files.push_back(std::make_unique<AtomicFile>(shown));
    }
    files.back()->keepDigest();
    names.push_back(fileName);
    return *files.back();
}

std::vector<ResultSet::Digest> ResultSet::finishFiles()
{
    std::vector<Digest> digests;
    for (size_t i = 0; i < files.size(); ++i) {
        files[i]->finish();
        digests.push_back({ names[i], files[i]->size(), files[i]->sha256() });
    }
    return digests;
}

void ResultSet::commit()
{
    chooseHow();
    for (const auto &file : files)
        file->finish();
    if (exchange) {
        commitByExchange();
        return;
    }
    std::vector<QByteArray> sources;
    for (const auto &file : files) {
        released.push_back(file->release());
        sources.push_back(released.back());
    }
    commitFileByFile(sources);
}

void ResultSet::commitByExchange()
{
    // The new files take their names in the hidden folder, where nobody
    // looks; then the two folders change places.
    for (const auto &file : files)
        file->commit();
    const QByteArray shown = directory.toUtf8();
    if (::renameat2(AT_FDCWD, sibling.constData(), AT_FDCWD, folder.constData(), RENAME_EXCHANGE)
        != 0) {
        const int error = errno;
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
            throwGeneralException(moduleName, __LINE__,
                                  "Unable to move the results into the folder [%s]: %s",
                                  shown.constData(), std::strerror(error));
        }
        // This file system cannot exchange: the files move one by one.
        std::vector<QByteArray> sources;
        for (const QString &name : names)
            sources.push_back(sibling + '/' + encodeFileName(name));
        commitFileByFile(sources);
        return;
    }
    state = Outcome::Committed;
    // The hidden folder now holds the earlier files.
    removeFolderOfFiles(sibling);
    sibling.clear();
    if (const int error = syncDirectory(parentOf(folder))) {
        throwGeneralException(moduleName, __LINE__,
                              "The results are in the folder [%s], but its parent folder could "
                              "not be synced: %s",
                              shown.constData(), std::strerror(error));
    }
}

void ResultSet::commitFileByFile(const std::vector<QByteArray> &sources)
{
    const size_t count = files.size();
    std::vector<QByteArray> targets;
    for (size_t i = 0; i < count; ++i) {
        // A file behind a link is the one replaced, as a lone file's is.
        QByteArray target = folder + '/' + encodeFileName(names[i]);
        struct stat status;
        if (::lstat(target.constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
            const QByteArray real = resolved(target);
            if (!real.isEmpty())
                target = real;
        }
        targets.push_back(target);
    }
    std::vector<QByteArray> stale;
    for (const QString &name : earlier) {
        if (std::find(names.begin(), names.end(), name) == names.end()
            && isRegularFile(folder + '/' + encodeFileName(name)))
            stale.push_back(folder + '/' + encodeFileName(name));
    }

    // Every file about to be replaced or removed is kept under a second,
    // hidden name until the new set is whole, so that a failure can put it
    // back.
    std::vector<QByteArray> kept(count);
    std::vector<QByteArray> staleKept(stale.size());
    const auto dropKept = [&] {
        for (const QByteArray &name : kept) {
            if (!name.isEmpty())
                ::unlink(name.constData());
        }
        for (const QByteArray &name : staleKept) {
            if (!name.isEmpty())
                ::unlink(name.constData());
        }
    };
    const auto failUntouched = [&](const QString &shown, int error) {
        dropKept();
        throwGeneralException(moduleName, __LINE__, "Unable to write file [%s]: %s",
                              shown.toUtf8().constData(), std::strerror(error));
    };
    for (size_t i = 0; i < count; ++i) {
        if (isRegularFile(targets[i])) {
            if (const int error = linkAside(targets[i], kept[i]))
                failUntouched(QDir(directory).filePath(names[i]), error);
        }
    }
    for (size_t s = 0; s < stale.size(); ++s) {
        if (const int error = linkAside(stale[s], staleKept[s]))
            failUntouched(decodeFileName(stale[s]), error);
    }

    // The moves: every file but the last, the earlier files the set no longer
    // holds, then the last file.
    size_t moved = 0;
    size_t removed = 0;
    const auto undo = [&](const QString &shown, int error) {
        bool whole = true;
        for (size_t i = moved; i-- > 0;) {
            const int undone = kept[i].isEmpty()
                                   ? ::unlink(targets[i].constData())
                                   : ::rename(kept[i].constData(), targets[i].constData());
            if (undone != 0)
                whole = false;
            else
                kept[i].clear();
        }
        for (size_t s = 0; s < removed; ++s) {
            if (::link(staleKept[s].constData(), stale[s].constData()) != 0 && errno != EEXIST)
                whole = false;
        }
        syncDirectory(folder);
        dropKept();
        state = whole ? Outcome::Untouched : Outcome::Split;
        if (whole) {
            throwGeneralException(moduleName, __LINE__, "Unable to write file [%s]: %s",
                                  shown.toUtf8().constData(), std::strerror(error));
        }
        throwGeneralException(moduleName, __LINE__,
                              "Unable to write file [%s]: %s; the earlier files could not all be "
                              "put back",
                              shown.toUtf8().constData(), std::strerror(error));
    };
    const auto move = [&](size_t i) {
        if (::rename(sources[i].constData(), targets[i].constData()) != 0)
            undo(QDir(directory).filePath(names[i]), errno);
        if (!released.empty())
            released[i].clear();
        ++moved;
    };
    if (count > 0) {
        for (size_t i = 0; i + 1 < count; ++i)
            move(i);
        for (size_t s = 0; s < stale.size(); ++s) {
            if (::unlink(stale[s].constData()) != 0)
                undo(decodeFileName(stale[s]), errno);
            ++removed;
        }
        move(count - 1);
    }
    state = Outcome::Committed;
    const int error = syncDirectory(folder);
    dropKept();
    if (error) {
        throwGeneralException(moduleName, __LINE__,
                              "The results are in the folder [%s], but it could not be synced: %s",
                              directory.toUtf8().constData(), std::strerror(error));
    }
}
