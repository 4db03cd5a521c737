#pragma once

#include "frame/atomic_file.h"

#include <QString>

#include <memory>
#include <vector>

// The files of one result, replaced in their folder as a whole or not at all.
// Each file is written in full under a temporary name first; commit() moves
// them into place only once every one of them is complete and on disk, in the
// order they were added (so the file added last, which says what the others
// hold, appears last). While the set lives it holds a lock file in the folder
// (LOCK_FILE_NAME below), so that a second writer into the same folder is
// refused instead of mixing its files with these. Failures raise a
// GeneralException (modules "atomic_file" and "result_set"); a set dropped
// before commit() leaves the folder's files as they were.
class ResultSet
{
public:
    static constexpr const char *lockFileName = ".corvane-report.lock";

    // Takes the folder's lock; raises "Another corvane-report is writing into the folder
    // [directory]" when another set holds it, whatever process that is.
    explicit ResultSet(const QString &directory);
    ~ResultSet();

    ResultSet(const ResultSet &) = delete;
    ResultSet &operator=(const ResultSet &) = delete;

    // A new file of the set, `fileName` inside the folder.
    AtomicFile &add(const QString &fileName);

    // Finishes every file, then moves them all into place.
    void commit();

private:
    QString directory;
    int lockFd = -1;
    std::vector<std::unique_ptr<AtomicFile>> files;
};
