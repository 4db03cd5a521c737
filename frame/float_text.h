#pragma once

#include <QByteArray>

// The shortest text of `value` that the frame reader turns back into the same
// bits. Every NaN is written "nan" (its sign is not defined, so never "-nan"),
// the infinities "inf" and "-inf".
QByteArray shortestFloatText(float value);

// Appends shortestFloatText(value) to `out` without a temporary.
void appendShortestFloatText(QByteArray &out, float value);
