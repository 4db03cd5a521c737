// libFuzzer target: any bytes, read as a frame file, must end in a frame or a
// GeneralException, with both readers agreeing bit for bit.

#include "fuzz/frame_check.h"

#include <QByteArray>
#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// One file per process, reused for every input: an in-memory file when the
// system has them, else a file in the temporary directory.
QString inputPath()
{
    static const QString path = [] {
        const int fd = memfd_create("corvane-fuzz-frame", 0);
        if (fd >= 0)
            return QStringLiteral("/proc/self/fd/%1").arg(fd);
        return QStringLiteral("/tmp/corvane-fuzz-frame-%1.txt").arg(getpid());
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString failure = checkFrameBytes(bytes, inputPath());
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "frame check failed: %s\n", failure.toUtf8().constData());
        std::abort();
    }
    return 0;
}
