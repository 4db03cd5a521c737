#pragma once

#include "view/state_key.h"

#include <QColor>

#include <vector>

// What the series views show of the frames besides their values, the way the
// chart shows it: the centre frame in the centre's red, marked and hovered
// frames in white.
struct SeriesMarks
{
    // Index of the centre frame; -1 for none.
    int centre = -1;
    // Per frame, in load order: non-zero when marked for comparison.
    std::vector<char> marked;
    // Index of the frame under the pointer; -1 for none.
    int hovered = -1;
    // Optional per-frame colours (recurring states, for instance), drawn
    // along the matrix's axes and as a band under the timeline's axis; empty
    // for none, and an invalid colour leaves its frame without one.
    std::vector<QColor> frameColours;
    // The key of those colours while they are the states'; empty for none.
    StateKey stateKey;

    bool isMarked(int index) const;
    // The colour of frame `index`, or an invalid colour.
    QColor frameColour(int index) const;
};

// The colours the chart uses for the centre node and for rings and labels.
QColor centreMarkColour();
QColor markedColour();
