#pragma once

#include "frame/file_access.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

// Files in `directory` named by raw bytes, UTF-8 or not, removed again when
// this goes out of scope (QTemporaryDir cannot remove a name that is not
// UTF-8, as Qt decodes it).
class RawNamedFiles
{
public:
    explicit RawNamedFiles(const QString &directory)
        : directory(encodeFileName(directory))
    {
    }
    ~RawNamedFiles()
    {
        for (const QByteArray &path : written)
            ::unlink(path.constData());
    }
    RawNamedFiles(const RawNamedFiles &) = delete;
    RawNamedFiles &operator=(const RawNamedFiles &) = delete;

    // The raw path of `name`.
    QByteArray rawPath(const QByteArray &name) const { return directory + '/' + name; }

    // Writes `content` as the file `name`; returns its path as the program
    // decodes it (decodeFileName), or the null string on failure.
    QString write(const QByteArray &name, const QByteArray &content)
    {
        const QByteArray path = rawPath(name);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return QString();
        written << path;
        const bool complete =
            ::write(fd, content.constData(), size_t(content.size())) == content.size();
        ::close(fd);
        return complete ? decodeFileName(path) : QString();
    }

private:
    QByteArray directory;
    QList<QByteArray> written;
};
