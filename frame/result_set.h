#pragma once

#include "frame/atomic_file.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The files of one result, replacing the folder's earlier result as a whole or
// not at all. Each file is written in full under a temporary name first;
// commit() moves them into place only once every one of them is complete and
// on disk, the file added last (which says what the others hold) last, and
// removes the files of the earlier result that the new one does not write.
//
// How whole the replacement is depends on the folder:
//
// - A folder that holds nothing but the earlier result (or nothing at all) is
//   replaced in one step: the new files are made in a hidden folder beside it
//   (".NAME.corvane-XXXXXX"), which then changes places with it in one
//   renameat2(RENAME_EXCHANGE). Whatever happens, the folder holds the earlier
//   result or the new one, whole.
// - Any other folder (one holding other files, the current folder, a folder
//   on a file system that cannot exchange) is committed file by file. Each
//   file replaced is kept under a hidden name until the last one is in place;
//   a failed move puts every earlier file back. A process killed between the
//   moves leaves a mix that the last file's list of sizes and digests tells
//   apart from a whole result.
//
// While the set lives it holds a lock file in the folder (lockFileName), so
// that a second writer into the same folder is refused instead of mixing its
// files with these. Failures raise a GeneralException (modules "atomic_file"
// and "result_set"); outcome() then says whether the folder was left as it
// was. A set dropped before commit() leaves the folder's files as they were.
class ResultSet
{
public:
    static constexpr const char *lockFileName = ".corvane-report.lock";

    // What the folder holds after commit(), or after it failed.
    enum class Outcome {
        Untouched, // the earlier files, every one as it was
        Committed, // the new files, whole
        Split,     // a failure that could not be undone: some of each
    };

    // A finished file of the set: its name in the folder, size and SHA-256.
    struct Digest
    {
        QString name;
        qint64 size = 0;
        QByteArray sha256; // hex
    };

    // Takes the folder's lock; raises "Another corvane-report is writing into the folder
    // [directory]" when another set holds it, whatever process that is.
    explicit ResultSet(const QString &directory);
    ~ResultSet();

    ResultSet(const ResultSet &) = delete;
    ResultSet &operator=(const ResultSet &) = delete;

    // The names of the earlier result's files in the folder; those the new
    // set does not write are removed by commit(). Called before add().
    void replace(const QStringList &earlierFiles);

    // A new file of the set, `fileName` inside the folder.
    AtomicFile &add(const QString &fileName);

    // Finishes every file added so far and gives their names, sizes and
    // digests, in the order they were added.
    std::vector<Digest> finishFiles();

    // Finishes every file, then moves them all into place. After a failure
    // outcome() tells what the folder holds.
    void commit();

    Outcome outcome() const { return state; }
    // Whether the commit was (or will be) the one-step exchange of folders.
    bool exchangesFolders() const { return exchange; }

private:
    void chooseHow();
    void commitByExchange();
    void commitFileByFile(const std::vector<QByteArray> &sources);

    QString directory;
    QByteArray folder;  // the folder as the system names it, links resolved
    QByteArray sibling; // the hidden folder the new files are made in, when exchanging
    int lockFd = -1;
    int siblingLockFd = -1;
    QStringList earlier;
    bool chosen = false;
    bool exchange = false;
    Outcome state = Outcome::Untouched;
    std::vector<std::unique_ptr<AtomicFile>> files;
    std::vector<QString> names;
    std::vector<QByteArray> released; // temporary files handed over, not yet moved
};
