#pragma once

#include <QString>

#include <map>
#include <vector>

class DiffWidget;
class Frame;

// Stores in `out`, under its name ("Bar", "Lightness"), every comparison view
// that applies to `frames`; the views belong to the caller. The first call
// makes the prototypes, so it must come after the application object exists.
void createDiffWidgets(const std::vector<Frame *> &frames, std::map<QString, DiffWidget *> &out);

// Deletes the prototypes; the entry point calls it before the application
// object goes. A later createDiffWidgets makes new ones.
void releaseDiffPrototypes();
