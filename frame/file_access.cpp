#include "frame/file_access.h"

#include "frame/utf8_text.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString decodeFileName(const QByteArray &name)
{
    QString text;
    text.reserve(name.size());
    const char *const end = name.constData() + name.size();
    for (const char *p = name.constData(); p < end;) {
        const long point = nextUtf8CodePoint(p, end);
        if (point >= 0) {
            appendCodePoint(text, point);
        } else {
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
        if (QChar::isHighSurrogate(point) && i + 1 < size && name.at(i + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(char16_t(point), name.at(++i).unicode());
        } else if (point >= 0xdc80 && point <= 0xdcff) {
            bytes += char(point - 0xdc00);
            continue;
        } else if (QChar::isSurrogate(point)) {
            point = 0xfffd;
        }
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
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}
