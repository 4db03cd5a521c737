#pragma once

// Comparing a fast frame reader with its reference, for the differential
// tests and the fuzz target alike.

#include "frame/frame_reader.h"
#include "frame/labelled_text.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <vector>

inline std::uint32_t floatBits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Empty when the cells agree bit for bit (NaN payloads and the sign of zero
// count too), else the first difference.
inline QString cellsDifference(const std::vector<float> &actual, const std::vector<float> &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("%1 cells, expected %2").arg(actual.size()).arg(expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        if (floatBits(actual[i]) != floatBits(expected[i]))
            return QStringLiteral("cell %1 is %2, expected %3")
                .arg(i)
                .arg(floatBits(actual[i]), 8, 16, QLatin1Char('0'))
                .arg(floatBits(expected[i]), 8, 16, QLatin1Char('0'));
    }
    return QString();
}

// Empty when two plain readings agree on everything, else what differs first.
inline QString frameTextDifference(const FrameText &actual, const FrameText &expected)
{
    if (actual.status != expected.status)
        return QStringLiteral("status %1, expected %2").arg(actual.status).arg(expected.status);
    if (actual.line != expected.line)
        return QStringLiteral("line %1, expected %2").arg(actual.line).arg(expected.line);
    if (actual.field != expected.field)
        return QStringLiteral("field %1, expected %2").arg(actual.field).arg(expected.field);
    if (actual.count != expected.count)
        return QStringLiteral("count %1, expected %2").arg(actual.count).arg(expected.count);
    return cellsDifference(actual.cells, expected.cells);
}

// Empty when two labelled readings agree on everything, else what differs first.
inline QString labelledTextDifference(const LabelledText &actual, const LabelledText &expected)
{
    const auto differ = [](const char *what, const QString &a, const QString &b) {
        return QStringLiteral("%1 %2, expected %3").arg(QLatin1String(what), a, b);
    };
    if (actual.status != expected.status)
        return differ("status", QString::number(actual.status), QString::number(expected.status));
    if (actual.line != expected.line)
        return differ("line", QString::number(actual.line), QString::number(expected.line));
    if (actual.field != expected.field)
        return differ("field", QString::number(actual.field), QString::number(expected.field));
    if (actual.fields != expected.fields)
        return differ("fields", QString::number(actual.fields), QString::number(expected.fields));
    if (actual.otherField != expected.otherField)
        return differ("other field", QString::number(actual.otherField),
                      QString::number(expected.otherField));
    if (actual.name != expected.name)
        return differ("name", actual.name, expected.name);
    if (actual.expected != expected.expected)
        return differ("expected name", actual.expected, expected.expected);
    if (actual.count != expected.count)
        return differ("count", QString::number(actual.count), QString::number(expected.count));
    if (actual.status == LabelledText::Ok && actual.rowNames != expected.rowNames)
        return differ("row names", QString::number(actual.rowNames),
                      QString::number(expected.rowNames));
    if (actual.names != expected.names)
        return QStringLiteral("names %1, expected %2")
            .arg(QStringList(actual.names.begin(), actual.names.end()).join(QLatin1Char('|')),
                 QStringList(expected.names.begin(), expected.names.end()).join(QLatin1Char('|')));
    return cellsDifference(actual.cells, expected.cells);
}

// What the reference reader `read` makes of `bytes`, with `separator`
// between fields.
template <typename Text>
Text readBytesWith(void (*read)(QIODevice &, Text &, ReadPoll *, char), const QByteArray &bytes,
                   char separator = ',')
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Text text;
    read(buffer, text, nullptr, separator);
    return text;
}
inline FrameText referenceFrameText(const QByteArray &bytes, char separator = ',')
{
    return readBytesWith(readFrameTextReference, bytes, separator);
}
inline LabelledText referenceLabelledText(const QByteArray &bytes, char separator = ',')
{
    return readBytesWith(readLabelledTextReference, bytes, separator);
}

// `bytes` as written with another separator: each comma becomes `separator`,
// and with ';' each point becomes a decimal comma.
inline QByteArray withSeparator(QByteArray bytes, char separator)
{
    if (separator == ',')
        return bytes;
    bytes.replace(',', separator);
    if (separator == ';')
        bytes.replace('.', ',');
    return bytes;
}

// The seed of the fuzzed differential tests: CORVANE_FUZZ_SEED when set, so
// that a failure found with another seed can be replayed, else a fixed one.
inline std::uint32_t fuzzSeed()
{
    bool ok = false;
    const std::uint32_t seed = qEnvironmentVariable("CORVANE_FUZZ_SEED").toUInt(&ok);
    return ok ? seed : 20261216u;
}

// `bytes` with everything but printable ASCII written as \xNN, for messages.
inline QByteArray printableBytes(const QByteArray &bytes)
{
    QByteArray text;
    for (const char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 32 && u < 127 && c != '\\')
            text += c;
        else
            text += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    return text;
}
