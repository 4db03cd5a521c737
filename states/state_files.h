#pragma once

#include <QByteArray>

#include <vector>

class AtomicFile;
class Frame;
struct SeriesStates;

// The files that carry a series' states out of the program, written like the
// other result files (result_files.h): whole or not at all, numbers in their
// shortest round-trip text.

// CSV with the header "frame,state,silhouette" and one row per frame in load
// order: the frame's name as written (writtenFrameNames), its state (1..k, 0 for a frame that takes
// no part) and its silhouette ("nan" for a frame that takes no part). `frames` must be the frames
// the states were found on.
QByteArray statesCsvText(const std::vector<Frame *> &frames, const SeriesStates &states);
void writeStatesCsv(AtomicFile &file, const std::vector<Frame *> &frames,
                    const SeriesStates &states);

// The k x k transition counts in the labelled layout of matrix.csv: rows and columns labelled
// "state 1" ... "state k", entry (a, b) counting the frames of state a followed by a frame of state
// b.
QByteArray transitionsCsvText(const SeriesStates &states);
void writeTransitionsCsv(AtomicFile &file, const SeriesStates &states);
