#pragma once

#include <QStringList>

// Names that tell the frames of one load apart. `paths` are the files as
// given and `names` their frames' names (the file name, without a final
// ".gz"). A name no other frame holds is kept; frames sharing a name are each
// named by the shortest trailing part of their path (folders, then the name)
// that no other path of the group ends with, or the whole path if none is
// (as are files whose paths differ only in a dropped ".gz"). The same path
// given twice is one file, and keeps its name.
QStringList distinctFrameNames(const QStringList &paths, const QStringList &names);
