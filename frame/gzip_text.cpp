#include "frame/gzip_text.h"

#include "frame/read_poll.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <new>

namespace {

// zlib counts in unsigned int: input and output go through it in blocks.
constexpr qint64 blockBytes = 1 << 20;

struct Inflater
{
    z_stream stream {};
    bool ready = false;
    Inflater()
    {
        // 16 + MAX_WBITS: a gzip header and trailer, checked.
        ready = inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK;
    }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
};

std::atomic<qint64> loadLimit { gzipTextLimit };

} // namespace

qint64 gzipLoadLimit()
{
    return loadLimit;
}

void setGzipLoadLimit(qint64 limit)
{
    loadLimit = limit > 0 ? limit : gzipTextLimit;
}

bool isGzipData(const QByteArray &bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f
           && static_cast<unsigned char>(bytes[1]) == 0x8b;
}

GzipStatus gunzipText(const QByteArray &compressed, QByteArray &text, qint64 limit, ReadPoll *poll)
{
    text.clear();
    Inflater inflater;
    if (!inflater.ready)
        throw std::bad_alloc();
    z_stream &z = inflater.stream;
    const auto *in = reinterpret_cast<const Bytef *>(compressed.constData());
    qint64 inLeft = compressed.size();
    qint64 have = 0;
    // A guess at the text's size, grown as needed; never past the limit + 1,
    // which is enough to see the limit crossed.
    QByteArray out;
    out.resize(qsizetype(std::min<qint64>(std::max<qint64>(inLeft * 4, 4096), limit + 1)));
    const auto fail = [&text](GzipStatus status) {
        text.clear();
        return status;
    };
    for (;;) {
        if (have == out.size()) {
            if (have > limit)
                return fail(GzipStatus::TooLarge);
            out.resize(qsizetype(std::min<qint64>(have * 2, limit + 1)));
        }
        const qint64 inBlock = std::min(inLeft, blockBytes);
        const qint64 outBlock = std::min<qint64>(out.size() - have, blockBytes);
        z.next_in = const_cast<Bytef *>(in);
        z.avail_in = uInt(inBlock);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + have);
        z.avail_out = uInt(outBlock);
        const int result = inflate(&z, Z_NO_FLUSH);
        const qint64 used = inBlock - qint64(z.avail_in);
        const qint64 made = outBlock - qint64(z.avail_out);
        in += used;
        inLeft -= used;
        have += made;
        if (have > limit)
            return fail(GzipStatus::TooLarge);
        if (!keepReading(poll, used))
            return fail(GzipStatus::Cancelled);
        if (result == Z_STREAM_END) {
            if (inLeft == 0)
                break;
            // Another member follows, as `cat a.gz b.gz` makes; anything
            // else after the end is damage.
            if (inLeft < 2 || in[0] != 0x1f || in[1] != 0x8b || inflateReset(&z) != Z_OK)
                return fail(GzipStatus::Corrupt);
            continue;
        }
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (result != Z_OK && result != Z_BUF_ERROR)
            return fail(GzipStatus::Corrupt);
        // No progress with input left to give: the data ends mid-stream.
        if (used == 0 && made == 0 && inLeft == 0)
            return fail(GzipStatus::Corrupt);
    }
    out.resize(qsizetype(have));
    text.swap(out);
    return GzipStatus::Ok;
}

QByteArray gzipText(const QByteArray &text)
{
    z_stream z {};
    // 16 + MAX_WBITS: a gzip header and trailer.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
        != Z_OK)
        throw std::bad_alloc();
    QByteArray out;
    out.resize(qsizetype(deflateBound(&z, uLong(text.size()))) + 32);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.constData()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    const qsizetype made = qsizetype(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        throw std::bad_alloc();
    out.resize(made);
    return out;
}
