#pragma once

#include <QByteArray>
#include <QString>

// The shortest text of `value` that the frame reader turns back into the same
// bits. Every NaN is written "nan" (its sign is not defined, so never "-nan"),
// the infinities "inf" and "-inf".
QByteArray shortestFloatText(float value);

// Appends shortestFloatText(value) to `out` without a temporary.
void appendShortestFloatText(QByteArray &out, float value);

// The most bytes writeShortestFloatText writes.
constexpr int shortestFloatTextMax = 32;

// Writes shortestFloatText(value) at `out`, which has room for
// shortestFloatTextMax bytes; returns the end of what it wrote.
char *writeShortestFloatText(char *out, float value);

// A number as legends and tables show it: shortestFloatText of the float
// nearest `value` ("0.19", never "0.19000001").
QString shortestNumberText(double value);
