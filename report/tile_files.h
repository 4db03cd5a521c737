#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

// The pairs of a series cut into tiles that separate runs measure
// (corvane-report --tiles T --tile I), and the files those runs write, which
// corvane-report --merge puts together.

// One block of pairs: the frames [rowFirst, rowLast) against the frames
// [columnFirst, columnLast). A block on the diagonal (rowFirst == columnFirst)
// holds the pairs with row <= column.
struct TileBlock
{
    size_t rowFirst = 0;
    size_t rowLast = 0;
    size_t columnFirst = 0;
    size_t columnLast = 0;

    bool onDiagonal() const { return rowFirst == columnFirst; }
    // How many pairs the block holds (row <= column).
    double pairs() const;
    bool operator==(const TileBlock &other) const
    {
        return rowFirst == other.rowFirst && rowLast == other.rowLast
               && columnFirst == other.columnFirst && columnLast == other.columnLast;
    }
    bool operator!=(const TileBlock &other) const { return !(*this == other); }
};

// How many stretches of frames the series is cut into along each side: enough
// blocks for every tile to get near-equal work, none longer than 4096 frames,
// at most one per frame.
size_t tileStretchCount(size_t frameCount, int tileCount);
// Where stretch `k` of `stretches` starts (k == stretches: the frame count).
size_t tileStretchStart(size_t frameCount, size_t stretches, size_t k);

// The blocks of tile `tile` of `tileCount`: the blocks (p, q), p <= q, of the
// upper triangle, in row-major order, are dealt out in that order, each to the
// tile in whose share of the total pairs its middle falls. Every pair i <= j
// is in exactly one block of one tile.
std::vector<TileBlock> tileBlocks(size_t frameCount, int tileCount, int tile);

// "tile-0003-of-0007.cvt"
QString tileFileName(int tile, int tileCount);

// What a tile file says about one input file.
struct TileInput
{
    QString path;      // as given
    qint64 size = -1;  // bytes, as the tile run found it
    bool read = false; // whether the tile read its frame
    QByteArray sha256; // of the file's bytes (32 bytes), when read
    QString frameName; // the frame's own name (before names are told apart), when read
    bool filledBySymmetry = false;
    bool nonFinite = false; // some cell is NaN or infinite
    QString notSpd;         // why the frame takes no part in an SPD measure; empty when it does
};

struct TileHeader
{
    static constexpr quint32 formatVersion = 1;
    QString programVersion;
    QString measure;
    double shrinkage = 0.0;
    int tileCount = 0;
    int tile = 0;
    QString kernelTarget;
    int concepts = 0;
    std::vector<TileInput> inputs;
    QByteArray inputDigest; // SHA-256 of the paths and sizes, in order (inputDigestOf)
    std::vector<TileBlock> blocks;
};

// SHA-256 over every input's path (UTF-16) and size, in order.
QByteArray inputDigestOf(const std::vector<TileInput> &inputs);

class AtomicFile;

// Writes a tile file: the header, then each block's distances (row-major,
// the whole rectangle, float32), then a CRC-32 of every byte before it.
class TileWriter
{
public:
    TileWriter(AtomicFile &file, const TileHeader &header);
    // The next block's distances, rows x columns of it.
    void writeBlock(const std::vector<float> &distances);
    // The checksum; the caller then commits the file.
    void finish();

private:
    void put(const QByteArray &bytes);
    AtomicFile &file;
    quint32 crc = 0;
};

// A tile file opened for the merge: its header, checked whole (magic,
// version, length, checksum), and its distances mapped into memory.
class TileReader
{
public:
    TileReader() = default;
    ~TileReader();
    TileReader(const TileReader &) = delete;
    TileReader &operator=(const TileReader &) = delete;

    // Opens and checks `path`; false with `why` said when it is no whole tile file.
    bool open(const QString &path, QString &why);

    const QString &path() const { return filePath; }
    const TileHeader &header() const { return head; }
    // Block `k`'s distances, row-major, the whole rectangle.
    const float *block(size_t k) const { return blockData[k]; }

private:
    QString filePath;
    TileHeader head;
    // Mapped without keeping the file open, so that a merge of thousands of
    // tiles needs no descriptor for each.
    const void *mapped = nullptr;
    size_t mappedSize = 0;
    std::vector<const float *> blockData;
};
