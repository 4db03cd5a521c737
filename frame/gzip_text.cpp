#include "frame/gzip_text.h"

#include "frame/read_poll.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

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
    // A copy of `other` as it stands, to go on from there apart from it.
    explicit Inflater(z_stream &other) { ready = inflateCopy(&stream, &other) == Z_OK; }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
};

std::atomic<qint64> loadLimit { gzipTextLimit };

// Text past which a file that looks to hold more than the limit is counted
// ahead before more of it is kept.
constexpr qint64 countAheadFrom = 4 << 20;

struct CountAhead
{
    GzipStatus status = GzipStatus::Ok;
    qint64 bytes = 0; // the text still to come
};

// How much text the data from `in` (`inLeft` bytes, `z` where the inflater
// stands) still holds, worked out on a copy of the inflater and thrown away
// as it is made: TooLarge as soon as it passes `room`. Damage is left for
// the real pass to find, which reads the same bytes.
CountAhead countRest(z_stream &z, const Bytef *in, qint64 inLeft, qint64 room, ReadPoll *poll)
{
    CountAhead ahead;
    Inflater copy(z);
    if (!copy.ready)
        throw std::bad_alloc();
    z_stream &c = copy.stream;
    std::vector<Bytef> scratch(static_cast<size_t>(blockBytes));
    for (;;) {
        const qint64 inBlock = std::min(inLeft, blockBytes);
        c.next_in = const_cast<Bytef *>(in);
        c.avail_in = uInt(inBlock);
        c.next_out = scratch.data();
        c.avail_out = uInt(scratch.size());
        const int result = inflate(&c, Z_NO_FLUSH);
        const qint64 used = inBlock - qint64(c.avail_in);
        const qint64 made = qint64(scratch.size()) - qint64(c.avail_out);
        in += used;
        inLeft -= used;
        ahead.bytes += made;
        if (ahead.bytes > room) {
            ahead.status = GzipStatus::TooLarge;
            return ahead;
        }
        if (!keepReading(poll, used + made)) {
            ahead.status = GzipStatus::Cancelled;
            return ahead;
        }
        if (result == Z_STREAM_END) {
            if (inLeft < 2 || in[0] != 0x1f || in[1] != 0x8b || inflateReset(&c) != Z_OK)
                return ahead;
            continue;
        }
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        if ((result != Z_OK && result != Z_BUF_ERROR) || (used == 0 && made == 0))
            return ahead;
    }
}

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
    // The text's whole size once counted ahead (-1 until then).
    qint64 total = -1;
    // A guess at the text's size, grown as needed; never past the limit + 1,
    // which is enough to see the limit crossed.
    QByteArray out;
    const auto reserve = [&out](qint64 size) {
        // reserve() takes the size asked, where resize() alone would round
        // the capacity up to a power of two.
        out.reserve(qsizetype(size));
        out.resize(qsizetype(size));
    };
    reserve(std::min<qint64>(std::max<qint64>(inLeft * 4, 4096), limit + 1));
    const auto fail = [&text](GzipStatus status) {
        text.clear();
        return status;
    };
    for (;;) {
        if (have == out.size()) {
            if (have > limit)
                return fail(GzipStatus::TooLarge);
            // In steps of a quarter: a file refused at the limit holds
            // little more than the limit.
            reserve(std::min<qint64>(have + std::max(have / 4, blockBytes), limit + 1));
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
        // The text made counts as well as the input used: a file that
        // compresses a thousandfold is asked about as often as its text.
        if (!keepReading(poll, used + made))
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
        // When the text so far, at the rate the input gives it, would pass
        // the limit, the rest is counted before it is kept: a file that
        // holds too much is refused holding only what was read so far.
        if (total < 0 && have >= countAheadFrom
            && double(have) * double(compressed.size()) / double(compressed.size() - inLeft)
                   > double(limit)) {
            const CountAhead ahead = countRest(z, in, inLeft, limit - have, poll);
            if (ahead.status != GzipStatus::Ok)
                return fail(ahead.status);
            total = have + ahead.bytes;
            reserve(std::max<qint64>(total, out.size()));
        }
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
