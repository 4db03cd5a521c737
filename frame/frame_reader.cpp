#include "frame/frame_reader.h"

#include <QBuffer>
#include <QStringList>
#include <QTextStream>

void readFrameTextReference(QIODevice &device, FrameText &out)
{
    out = FrameText();
    QTextStream stream(&device);
    QStringList lines;
    for (QString line = stream.readLine(); !line.isNull(); line = stream.readLine()) {
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    const int n = int(lines.size());
    out.count = n;
    for (int k = 0; k < n; ++k) {
        const QStringList fields = lines[k].split(QLatin1Char(','));
        if (fields.size() != n) {
            out.status = FrameText::BadFieldCount;
            out.line = k + 1;
            return;
        }
        for (int j = 0; j < n; ++j) {
            bool ok = false;
            fields[j].toFloat(&ok);
            if (!ok) {
                out.status = FrameText::BadValue;
                out.line = k + 1;
                out.field = j + 1;
                return;
            }
        }
    }
    out.cells.reserve(size_t(n) * size_t(n));
    for (int k = 0; k < n; ++k) {
        const QStringList fields = lines[k].split(QLatin1Char(','));
        for (int j = 0; j < n; ++j)
            out.cells.push_back(fields[j].toFloat());
    }
}

void readFrameText(const QByteArray &bytes, FrameText &out)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    readFrameTextReference(buffer, out);
}
