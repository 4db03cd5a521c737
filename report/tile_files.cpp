/*
 * Shares the frame pairs of a series out among tiles, and writes and reads the binary files that
 * hold a tile's distances. The split follows from the frame and tile counts alone, so separate
 * runs agree on it without exchanging anything. TileWriter puts down lead, header and blocks while
 * carrying a running CRC, which finish() appends. TileReader::open maps such a file and checks it
 * before blocks are read through pointers into the mapping. headerBytes and open must handle the
 * same fields in the same order.
 */
#include "report/tile_files.h"

#include "frame/atomic_file.h"
#include "frame/file_access.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Header fields are converted to little-endian one by one, but distances are written and mapped as
// raw memory, so the host must be little-endian.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "tile files hold their floats as they lie");

namespace {

const char magic[8] = { 'C', 'V', 'T', 'I', 'L', 'E', '\r', '\n' };
// Magic, format version, header length.
constexpr qint64 leadBytes = 16;
// Caps a block at 4096 x 4096 floats, which is 64 MiB.
constexpr size_t longestStretch = 4096;

// zlib takes the length as a 32-bit uInt, so longer data goes through in pieces of at most 1 GiB,
// each continuing the CRC of the last.
quint32 crcOf(quint32 crc, const char *data, qint64 size)
{
    while (size > 0) {
        const uInt piece = uInt(std::min<qint64>(size, qint64(1) << 30));
        crc = quint32(crc32(crc, reinterpret_cast<const Bytef *>(data), piece));
        data += piece;
        size -= piece;
    }
    return crc;
}

// Little-endian fields.
struct Out
{
    QByteArray bytes;
    // The width of T is the width in the file, so callers cast to fixed-size types first; a bare
    // size_t or int would tie the format to the platform.
    template <typename T>
    void number(T value)
    {
        const T le = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char *>(&le), sizeof le);
    }
    void real(double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        number(bits);
    }
    // UTF-16, so that a path's undecodable bytes (lone surrogates) survive.
    void text(const QString &value)
    {
        number(quint32(value.size()));
        for (const QChar c : value)
            number(quint16(c.unicode()));
    }
    void raw(const QByteArray &value) { bytes += value; }
};

// A bounds-checked cursor over bytes it does not own. `ok` stays false after the first read that
// does not fit, and later reads then give zero or empty values, so a caller can read several
// fields and test `ok` once.
struct In
{
    const char *at;
    const char *end;
    bool ok = true;

    bool has(qint64 size)
    {
        if (!ok || size < 0 || end - at < size)
            ok = false;
        return ok;
    }
    template <typename T>
    T number()
    {
        if (!has(sizeof(T)))
            return T();
        T value;
        // Fields follow texts of varying length and may lie unaligned, hence the copy rather than
        // a cast pointer.
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return qFromLittleEndian(value);
    }
    double real()
    {
        const quint64 bits = number<quint64>();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    QString text()
    {
        const quint32 count = number<quint32>();
        // Checked before the string is allocated, so a damaged count cannot ask for more than the
        // bytes that remain.
        if (!has(qint64(count) * 2))
            return QString();
        QString value(qsizetype(count), Qt::Uninitialized);
        for (quint32 k = 0; k < count; ++k)
            value[qsizetype(k)] = QChar(number<quint16>());
        return value;
    }
    QByteArray raw(qint64 size)
    {
        if (!has(size))
            return QByteArray();
        QByteArray value(at, qsizetype(size));
        at += size;
        return value;
    }
};

// These bits are stored in the file. readFlag and notSpdFlag also tell the reader which optional
// fields follow, so changing a value changes the format.
enum InputFlag : quint8 {
    readFlag = 1,
    filledFlag = 2,
    nonFiniteFlag = 4,
    notSpdFlag = 8,
};

QByteArray headerBytes(const TileHeader &header)
{
    Out out;
    out.text(header.programVersion);
    out.text(header.measure);
    out.real(header.shrinkage);
    out.number(quint32(header.tileCount));
    out.number(quint32(header.tile));
    out.text(header.kernelTarget);
    out.number(quint32(header.concepts));
    out.number(quint64(header.inputs.size()));
    // Written without a length, as are the inputs' SHA-256 values: the reader takes exactly 32
    // bytes for each.
    out.raw(header.inputDigest);
    for (const TileInput &input : header.inputs) {
        out.text(input.path);
        out.number(qint64(input.size));
        quint8 flags = 0;
        if (input.read)
            flags |= readFlag;
        if (input.filledBySymmetry)
            flags |= filledFlag;
        if (input.nonFinite)
            flags |= nonFiniteFlag;
        if (!input.notSpd.isEmpty())
            flags |= notSpdFlag;
        out.number(flags);
        if (input.read) {
            out.raw(input.sha256);
            out.text(input.frameName);
        }
        if (!input.notSpd.isEmpty())
            out.text(input.notSpd);
    }
    out.number(quint32(header.blocks.size()));
    for (const TileBlock &block : header.blocks) {
        out.number(quint64(block.rowFirst));
        out.number(quint64(block.rowLast));
        out.number(quint64(block.columnFirst));
        out.number(quint64(block.columnLast));
    }
    // The distances start on a multiple of 8.
    while ((leadBytes + out.bytes.size()) % 8 != 0)
        out.bytes += '\0';
    // The padding is part of the body and so of the stored header length: 13 bytes of fields get 3
    // zeros, since 16 + 13 + 3 = 32.
    return out.bytes;
}

} // namespace

// Four frames on the diagonal give 4 * 5 / 2 = 10 pairs, each frame with itself included; 4 rows
// against 3 other columns give 12.
double TileBlock::pairs() const
{
    const double rows = double(rowLast - rowFirst);
    if (onDiagonal())
        return rows * (rows + 1) / 2;
    return rows * double(columnLast - columnFirst);
}

// S stretches make S(S + 1) / 2 blocks, so S near sqrt(16T) gives about 8T. Two tiles get
// ceil(5.66) = 6 stretches and 21 blocks; 100000 frames raise that to 25 stretches to keep within
// the longest length.
size_t tileStretchCount(size_t frameCount, int tileCount)
{
    if (frameCount == 0)
        return 0;
    // About 8 blocks a tile, so that no block outweighs an eighth of a tile's share.
    size_t stretches = size_t(std::ceil(std::sqrt(16.0 * double(std::max(1, tileCount)))));
    stretches = std::max(stretches, (frameCount + longestStretch - 1) / longestStretch);
    return std::min(stretches, frameCount);
}

size_t tileStretchStart(size_t frameCount, size_t stretches, size_t k)
{
    // The product is taken in 128 bits so that it cannot overflow. Rounding down spreads the
    // remainder: 10 frames in 4 stretches start at 0, 2, 5 and 7, and end at 10.
    return size_t((unsigned __int128)(frameCount)*k / stretches);
}

std::vector<TileBlock> tileBlocks(size_t frameCount, int tileCount, int tile)
{
    const size_t stretches = tileStretchCount(frameCount, tileCount);
    std::vector<TileBlock> all;
    double total = 0.0;
    for (size_t p = 0; p < stretches; ++p) {
        for (size_t q = p; q < stretches; ++q) {
            TileBlock block;
            block.rowFirst = tileStretchStart(frameCount, stretches, p);
            block.rowLast = tileStretchStart(frameCount, stretches, p + 1);
            block.columnFirst = tileStretchStart(frameCount, stretches, q);
            block.columnLast = tileStretchStart(frameCount, stretches, q + 1);
            all.push_back(block);
            total += block.pairs();
        }
    }
    std::vector<TileBlock> mine;
    double before = 0.0;
    for (const TileBlock &block : all) {
        // With 4 frames and 2 tiles there are 10 blocks of one pair each; the middles 0.5 to 4.5
        // fall to tile 0 and 5.5 to 9.5 to tile 1. The min below keeps a quotient rounded up to 1
        // within the last tile.
        const double middle = before + block.pairs() / 2;
        before += block.pairs();
        const int owner =
            std::min(tileCount - 1, int(std::floor(middle / total * double(tileCount))));
        if (owner == tile)
            mine.push_back(block);
    }
    return mine;
}

QString tileFileName(int tile, int tileCount)
{
    return QStringLiteral("tile-%1-of-%2.cvt")
        .arg(tile, 4, 10, QLatin1Char('0'))
        .arg(tileCount, 4, 10, QLatin1Char('0'));
}

QByteArray inputDigestOf(const std::vector<TileInput> &inputs)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const TileInput &input : inputs) {
        // The path's length goes in before its characters, so different lists cannot run together
        // into the same bytes.
        Out out;
        out.text(input.path);
        out.number(qint64(input.size));
        hash.addData(out.bytes);
    }
    return hash.result();
}

TileWriter::TileWriter(AtomicFile &file, const TileHeader &header)
    : file(file)
{
    crc = quint32(crc32(0, nullptr, 0));
    const QByteArray body = headerBytes(header);
    Out lead;
    lead.raw(QByteArray(magic, sizeof magic));
    lead.number(quint32(TileHeader::formatVersion));
    lead.number(quint32(body.size()));
    put(lead.bytes);
    put(body);
}

void TileWriter::put(const QByteArray &bytes)
{
    crc = crcOf(crc, bytes.constData(), bytes.size());
    file.write(bytes);
}

// Nothing in the file separates blocks, so they must come in the header's order, each with exactly
// rows x columns floats.
void TileWriter::writeBlock(const std::vector<float> &distances)
{
    const char *data = reinterpret_cast<const char *>(distances.data());
    const qint64 size = qint64(distances.size() * sizeof(float));
    crc = crcOf(crc, data, size);
    file.write(data, qsizetype(size));
}

void TileWriter::finish()
{
    Out out;
    // Written past put(), because the checksum does not cover itself.
    out.number(crc);
    file.write(out.bytes);
}

TileReader::~TileReader()
{
    // `mapped` is set as soon as mmap succeeds, so a file that open() refuses later is unmapped
    // here too. Pointers from block() end with the reader.
    if (mapped)
        ::munmap(const_cast<void *>(mapped), mappedSize);
}

bool TileReader::open(const QString &path, QString &why)
{
    filePath = path;
    const int fd = ::open(encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why =
            QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        why = QStringLiteral("is no regular file");
        return false;
    }
    const qint64 size = qint64(status.st_size);
    // The least a file can hold is the lead and the checksum, 20 bytes.
    if (size < leadBytes + 4) {
        ::close(fd);
        why = QStringLiteral("is no tile file (too short)");
        return false;
    }
    void *map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    // Kept before close(), which may overwrite errno.
    const int mapError = errno;
    ::close(fd);
    if (map == MAP_FAILED) {
        why = QStringLiteral("cannot be read: %1")
                  .arg(QString::fromLocal8Bit(std::strerror(mapError)));
        return false;
    }
    mapped = map;
    mappedSize = size_t(size);
    const char *const begin = reinterpret_cast<const char *>(map);
    In in { begin, begin + size };
    if (in.raw(sizeof magic) != QByteArray(magic, sizeof magic)) {
        why = QStringLiteral("is no tile file (it does not start as one)");
        return false;
    }
    const quint32 version = in.number<quint32>();
    if (version != TileHeader::formatVersion) {
        why = QStringLiteral("is a tile file of format %1; this corvane-report reads format %2")
                  .arg(version)
                  .arg(TileHeader::formatVersion);
        return false;
    }
    const quint32 headerSize = in.number<quint32>();
    if (!in.has(qint64(headerSize) + 4)) {
        why = QStringLiteral("is cut short (its header is not whole)");
        return false;
    }
    // A cursor of its own, ending with the header, keeps damaged fields from being read out of the
    // distances.
    In body { in.at, in.at + headerSize };
    head = TileHeader();
    head.programVersion = body.text();
    head.measure = body.text();
    head.shrinkage = body.real();
    head.tileCount = int(body.number<quint32>());
    head.tile = int(body.number<quint32>());
    head.kernelTarget = body.text();
    head.concepts = int(body.number<quint32>());
    const quint64 inputs = body.number<quint64>();
    head.inputDigest = body.raw(32);
    // Each input takes at least 13 bytes.
    if (!body.ok || inputs > quint64(headerSize) / 13) {
        why = QStringLiteral("has a damaged header");
        return false;
    }
    // The 13 bytes are a path's length (4), the size (8) and the flags (1); the bound keeps a
    // damaged count from forcing a huge allocation.
    head.inputs.resize(size_t(inputs));
    for (TileInput &input : head.inputs) {
        input.path = body.text();
        input.size = body.number<qint64>();
        const quint8 flags = body.number<quint8>();
        input.read = flags & readFlag;
        input.filledBySymmetry = flags & filledFlag;
        input.nonFinite = flags & nonFiniteFlag;
        if (input.read) {
            input.sha256 = body.raw(32);
            input.frameName = body.text();
        }
        if (flags & notSpdFlag)
            input.notSpd = body.text();
    }
    const quint32 blocks = body.number<quint32>();
    // A block is four 64-bit numbers, 32 bytes.
    if (!body.ok || blocks > headerSize / 32) {
        why = QStringLiteral("has a damaged header");
        return false;
    }
    qint64 floats = 0;
    for (quint32 k = 0; k < blocks; ++k) {
        TileBlock block;
        block.rowFirst = size_t(body.number<quint64>());
        block.rowLast = size_t(body.number<quint64>());
        block.columnFirst = size_t(body.number<quint64>());
        block.columnLast = size_t(body.number<quint64>());
        if (block.rowLast < block.rowFirst || block.columnLast < block.columnFirst
            || block.rowLast > inputs || block.columnLast > inputs) {
            why = QStringLiteral("has a damaged header");
            return false;
        }
        floats +=
            qint64(block.rowLast - block.rowFirst) * qint64(block.columnLast - block.columnFirst);
        head.blocks.push_back(block);
    }
    // Blocks read past the header's end come out as zeros and pass the range check, so `ok` is
    // tested again here.
    if (!body.ok) {
        why = QStringLiteral("has a damaged header");
        return false;
    }
    const qint64 dataStart = leadBytes + headerSize;
    // A 112-byte header and one 3 x 4 block give 128 + 48 + 4 = 180 bytes.
    const qint64 expected = dataStart + floats * qint64(sizeof(float)) + 4;
    if (size < expected) {
        why = QStringLiteral("is cut short (%1 of its %2 bytes)").arg(size).arg(expected);
        return false;
    }
    if (size > expected) {
        why = QStringLiteral("has %1 bytes after its end").arg(size - expected);
        return false;
    }
    const quint32 crc = crcOf(quint32(crc32(0, nullptr, 0)), begin, size - 4);
    In trailer { begin + size - 4, begin + size };
    if (trailer.number<quint32>() != crc) {
        why = QStringLiteral("is damaged (its checksum does not match its bytes)");
        return false;
    }
    // The mapping starts on a page boundary, so this offset decides whether the floats are
    // aligned.
    if (dataStart % 8 != 0) {
        why = QStringLiteral("has a damaged header");
        return false;
    }
    const float *data = reinterpret_cast<const float *>(begin + dataStart);
    for (const TileBlock &block : head.blocks) {
        // Steps by whole rectangles, diagonal blocks included, just as writeBlock laid them down.
        blockData.push_back(data);
        data += (block.rowLast - block.rowFirst) * (block.columnLast - block.columnFirst);
    }
    return true;
}
