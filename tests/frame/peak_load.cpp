// Loads one frame file and prints how far the process's peak resident memory
// rose above what it held just before: "<outcome> <growth in bytes>", the
// outcome "loaded" or "refused". For tests and measurements that need a
// process of their own, so that no earlier work sets the peak. A second
// argument lowers the limit on a compressed file's text (setGzipLoadLimit).
#include "app/general_exception.h"
#include "frame/frame.h"
#include "frame/gzip_text.h"

#include <QFile>
#include <QString>

#include <cstdio>

namespace {

// The value in kB of `field` ("VmRSS:", "VmHWM:") in /proc/self/status, in bytes.
qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').front().toLongLong()
                   * 1024;
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: frame_peak_load FILE [GZIP_TEXT_LIMIT]\n");
        return 2;
    }
    if (argc == 3)
        setGzipLoadLimit(QByteArray(argv[2]).toLongLong());
    const QString path = QString::fromLocal8Bit(argv[1]);
    const qint64 before = statusBytes("VmRSS:");
    const char *outcome = "loaded";
    try {
        Frame frame;
        frame.load(path);
    } catch (const GeneralException &) {
        outcome = "refused";
    }
    const qint64 peak = statusBytes("VmHWM:");
    if (before < 0 || peak < 0)
        return 1;
    std::printf("%s %lld\n", outcome, static_cast<long long>(peak - before));
    return 0;
}
