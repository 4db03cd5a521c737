#pragma once

#include "view/short_names.h"

#include <QColor>
#include <QRect>
#include <QString>

#include <vector>

class QFontMetrics;
class QPainter;
class SeriesModel;

// The key of the states' colours that every series picture shows while the
// series has states: per state its number, its colour and its medoid's name.
struct StateKeyEntry
{
    int state = 0;
    QColor colour;
    // The medoid's name as shown (control characters made visible); empty
    // when not known.
    QString name;
};

struct StateKey
{
    std::vector<StateKeyEntry> entries;
    // What every frame's name of the series shares, dropped first when a
    // medoid's name must be shortened.
    SharedNameParts shared;

    bool isEmpty() const { return entries.empty(); }
};

// The key of `series`' states; empty while it has none.
StateKey stateKeyOf(const SeriesModel &series);

// Where the key's parts go in a box placed in `area`: its rows fill a column
// from the top, then the next column; names are shortened (shortenedName) to
// what the area leaves them, and left out when nothing of them fits.
class StateKeyLayout
{
public:
    StateKeyLayout(const QFontMetrics &metrics, const StateKey &key, const QRect &area,
                   Qt::Corner corner);

    // The whole key with its border; empty for an empty key.
    QRect box() const;
    // The swatch, the number's and the name's boxes of entry `index`.
    QRect swatch(int index) const;
    QRect number(int index) const;
    QRect name(int index) const;
    // The name of entry `index` as written.
    QString nameText(int index) const;

private:
    QPoint entryOrigin(int index) const;

    std::vector<QString> names;
    QRect whole;
    int rows = 0;
    int rowHeight = 0;
    int swatchSide = 0;
    int numberWidth = 0;
    int nameWidth = 0;
    int entryWidth = 0;
};

// Draws the key as `layout` places it: a black box with a grey border,
// then per entry its swatch, its number and its name.
void drawStateKey(QPainter &painter, const StateKey &key, const StateKeyLayout &layout);
// How many shapes drawStateKey draws for a key of `states` entries.
qint64 stateKeyShapes(int states);
