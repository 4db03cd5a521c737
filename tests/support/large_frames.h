#pragma once

#include <QByteArray>

// The text of an n x n frame file of varied numbers, plain or labelled (an
// empty corner, names c0, c1, ... and row names), for tests that need files
// of some MB.
inline QByteArray largeFrameText(int n, bool labelled)
{
    QByteArray text;
    text.reserve(qsizetype(n) * n * 8 + qsizetype(n) * 16);
    if (labelled) {
        for (int c = 0; c < n; ++c)
            text += ",c" + QByteArray::number(c);
        text += '\n';
    }
    for (int r = 0; r < n; ++r) {
        if (labelled)
            text += "c" + QByteArray::number(r) + ',';
        for (int c = 0; c < n; ++c) {
            text += QByteArray::number((r * 31 + c * 17) % 1000) + ".5";
            text += c + 1 < n ? ',' : '\n';
        }
    }
    return text;
}
