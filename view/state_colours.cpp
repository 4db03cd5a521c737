#include "view/state_colours.h"

#include "series/series_model.h"

#include <algorithm>
#include <array>
#include <climits>

namespace {

// Orange, sky blue, bluish green, yellow, blue, vermillion, reddish purple;
// then thirteen more, each chosen in turn as far as it could be (in CIELAB)
// from every colour before it, from black, white and the chart's node
// colours, with a lightness that shows on black. No two of the twenty lie
// closer than the closest two of Okabe and Ito's.
constexpr std::array<QRgb, 20> stateColours = {
    0xE69F00, 0x56B4E9, 0x009E73, 0xF0E442, 0x0072B2, 0xD55E00, 0xCC79A7,
    0x7711FF, 0xFF00CC, 0x9977FF, 0x776633, 0x558800, 0xBBEE99, 0xDD0077,
    0xFFBB99, 0x55EEEE, 0x00FFBB, 0xFF0000, 0x557777, 0x993399,
};

} // namespace

int stateColourCount()
{
    return int(stateColours.size());
}

QColor stateColour(int state)
{
    if (state <= 0)
        return QColor();
    return QColor::fromRgb(stateColours[size_t(state - 1) % stateColours.size()]);
}

std::vector<QColor> frameStateColours(const SeriesModel &series)
{
    std::vector<QColor> colours;
    if (series.stateCount() == 0)
        return colours;
    colours.reserve(series.frameStates().size());
    for (int state : series.frameStates())
        colours.push_back(stateColour(state));
    return colours;
}

std::vector<int> stateDisplayOrder(const std::vector<int> &states)
{
    if (std::none_of(states.begin(), states.end(), [](int state) { return state > 0; }))
        return {};
    std::vector<int> order(states.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Frames without state (0) go after every state; load order within each.
    const auto key = [&states](int frame) {
        const int state = states[size_t(frame)];
        return state > 0 ? state : INT_MAX;
    };
    std::stable_sort(order.begin(), order.end(), [&key](int a, int b) { return key(a) < key(b); });
    return order;
}
