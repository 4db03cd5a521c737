#pragma once

#include <QString>

#include <map>
#include <vector>

class DiffWidget;
class Frame;

// Stores in `out`, under its name ("Bar", "Lightness"), every comparison view
// that applies to `frames`; the views belong to the caller. The first call
// makes the prototypes, so it must come after the application object exists;
// they are deleted with it, while its widgets still work.
void createDiffWidgets(const std::vector<Frame *> &frames, std::map<QString, DiffWidget *> &out);

// Deletes the prototypes now rather than with the application object. A later
// createDiffWidgets makes new ones.
void releaseDiffPrototypes();
