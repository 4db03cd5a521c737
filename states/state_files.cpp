/*
 * Turns the states of a series into two CSV texts, one row per frame and a k x k transition table,
 * and passes each to an AtomicFile. Each writer builds its complete text before the single write,
 * so an error raised while the text is built leaves nothing half written from here.
 */
#include "states/state_files.h"

#include "app/general_exception.h"
#include "distance/result_files.h"
#include "frame/atomic_file.h"
#include "frame/frame.h"
#include "frame/labelled_text.h"
#include "frame/written_names.h"
#include "states/series_states.h"

#include <QString>

namespace {
const char *const moduleName = "state_files";
} // namespace

QByteArray statesCsvText(const std::vector<Frame *> &frames, const SeriesStates &states)
{
    // Both vectors are indexed by frame position below: with 3 states for 4 frames, the read at i
    // = 3 would run past the end.
    if (states.state.size() != frames.size() || states.silhouette.size() != frames.size()) {
        throwGeneralException(moduleName, __LINE__,
                              "The states of [%d] frames cannot label [%d] frames",
                              int(states.state.size()), int(frames.size()));
    }
    const std::vector<QString> names = writtenFrameNames(frames);
    QByteArray text("frame,state,silhouette\n");
    for (size_t i = 0; i < frames.size(); ++i) {
        text += csvField(names[i]);
        text += ',';
        text += QByteArray::number(states.state[i]);
        text += ',';
        appendShortestFloatText(text, states.silhouette[i]);
        text += '\n';
    }
    return text;
}

void writeStatesCsv(AtomicFile &file, const std::vector<Frame *> &frames,
                    const SeriesStates &states)
{
    file.write(statesCsvText(frames, states));
}

QByteArray transitionsCsvText(const SeriesStates &states)
{
    const size_t k = size_t(states.k);
    std::vector<QString> labels;
    std::vector<float> cells;
    // Cells go in row by row, so count (a, b) lands at a * k + b: with k = 3, the step from state
    // 2 to state 3 is cell 1 * 3 + 2 = 5.
    for (size_t a = 0; a < k; ++a) {
        labels.push_back(QStringLiteral("state %1").arg(a + 1));
        // Counts stay below 2^24, so each is exact as a float.
        for (size_t b = 0; b < k; ++b)
            cells.push_back(float(states.transitions[a][b]));
    }
    // Only a bare pointer to the cells is passed; the k labels imply its k * k length.
    return labelledFileText(labels, cells.data());
}

void writeTransitionsCsv(AtomicFile &file, const SeriesStates &states)
{
    file.write(transitionsCsvText(states));
}
