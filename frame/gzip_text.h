#pragma once

#include <QByteArray>
#include <QtGlobal>

class ReadPoll;

// Frame files kept compressed with gzip: recognised by their first two bytes
// and decompressed whole before they are read as text.

// The most a compressed file may hold once decompressed: 4 GiB.
constexpr qint64 gzipTextLimit = qint64(4) * 1024 * 1024 * 1024;

// The limit Frame::load decompresses to: gzipTextLimit, unless a test set
// another (to see the refusal without 4 GiB of text); 0 restores it.
qint64 gzipLoadLimit();
void setGzipLoadLimit(qint64 limit);

// True when `bytes` start with the gzip magic 1f 8b.
bool isGzipData(const QByteArray &bytes);

// What decompressing gave.
enum class GzipStatus {
    Ok,
    Corrupt,   // not valid gzip data, cut short, or followed by other bytes
    TooLarge,  // it holds more than the limit
    Cancelled, // the poll cancelled the read
};

// Decompresses every gzip member of `compressed` into `text`, refusing more
// than `limit` bytes of text. `text` is left empty on any failure, so nothing
// is ever partly read. A `poll` is told of each block decompressed.
GzipStatus gunzipText(const QByteArray &compressed, QByteArray &text, qint64 limit = gzipTextLimit,
                      ReadPoll *poll = nullptr);

// The gzip form of `text` (for tests, fixtures and benchmarks).
QByteArray gzipText(const QByteArray &text);
