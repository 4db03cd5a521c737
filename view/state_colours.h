#pragma once

#include <QColor>

#include <vector>

class SeriesModel;

// The colours of recurring states: first the Okabe–Ito qualitative palette
// (Okabe & Ito, "Color Universal Design", 2008), told apart with every kind
// of colour-blindness, without its black, which the chart's background
// would hide; then as many more as a series may have states, each far from
// all the others.

// How many colours the palette holds (as many as the most states a series
// is split into); states past it take its colours again.
int stateColourCount();
// The colour of state `state` (1..k): the palette's colours in order,
// repeating; an invalid colour for 0 (a frame without state) or less.
QColor stateColour(int state);
// Per frame of `series`, the colour of its state; empty while the series
// has no states.
std::vector<QColor> frameStateColours(const SeriesModel &series);
// The frames grouped by state: the frames of state 1 in load order, then of
// state 2, and so on, frames without state last; empty (load order) when
// `states` holds no state.
std::vector<int> stateDisplayOrder(const std::vector<int> &states);
