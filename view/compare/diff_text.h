#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QString>

#include <vector>

// The texts the comparison views show beside their pictures: the legend line
// and the tooltips. Rich text; every name in them is escaped, so a name is
// shown as written and never read as markup, its control characters as
// visibleText writes them.

// One coloured entry of a legend or a tooltip.
struct ColoredEntry
{
    QColor color;
    QString name;
};

// One line of a cell's tooltip: a swatch of `color` (none when invalid), the
// name and the value.
struct CellValue
{
    QColor color;
    QString name;
    float value;
};

// The shortest decimal text that reads back as the same float ("0.3", "-2",
// "1e-39", "nan", "inf", "-inf"), as the exported files write it.
QString valueText(float value);

// A small filled square in `color`, as rich text.
QString colorSwatch(const QColor &color);

// The legend line: each entry's swatch followed by its name.
QString legendText(const std::vector<ColoredEntry> &entries);

// The widest a name is drawn in a legend line, in pixels: wider ones are
// shortened in the middle (legendName), and the full names are one hover away.
constexpr int legendNameWidth = 240;

// A name for the legend line: shortened in the middle to at most `width`
// pixels of `metrics` when it is wider, so that its end, which often tells
// a series' names apart ("…1970Q2-1975Q1.csv"), stays in view.
QString legendName(const QFontMetrics &metrics, const QString &name, int width = legendNameWidth);

// The tooltip of a matrix cell: its row and column concept names, then one
// line per value.
QString cellToolTip(const QString &rowName, const QString &columnName,
                    const std::vector<CellValue> &values);

// The tooltip of a label cell: the concept's full name.
QString labelToolTip(const QString &name);
