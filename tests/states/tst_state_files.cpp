// states.csv and transitions.csv: their text, and that they come back as
// written through the files' own readers.

#include "states/state_files.h"

#include "app/general_exception.h"
#include "frame/atomic_file.h"
#include "frame/frame.h"
#include "frame/labelled_text.h"
#include "states/distance_tables.h"
#include "states/series_states.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace states_test;

// Checks the CSV text made from a series' states, and the files written from it. Small line tables
// go through findStates, and the result is turned into text compared byte for byte, or written
// through an AtomicFile and read back. A file appears under its path only after commit, so the
// tests close the writer's scope before they look at the disk. Frame names come from NamedFrames,
// whose frames must be as many as the states describe.
class TestStateFiles : public QObject
{
    Q_OBJECT

private slots:
    void statesCsvRows();
    void transitionsReadBackAsALabelledTable();
    void filesAreWrittenWhole();
};

namespace {

// Owns the frames and lists them as the raw pointers the writers take. Each frame has its own heap
// allocation, so the pointers stay good while owned grows, but not beyond the life of this struct.
struct NamedFrames
{
    std::vector<std::unique_ptr<Frame>> owned;
    std::vector<Frame *> frames;

    explicit NamedFrames(const QStringList &names)
    {
        for (const QString &name : names) {
            owned.push_back(std::make_unique<Frame>());
            owned.back()->init(1);
            owned.back()->setName(name);
            frames.push_back(owned.back().get());
        }
    }
};

// x 0, 1, [left out], 10: states 1 1 0 2.
SeriesStates smallStates()
{
    // The 5 never counts: spoil overwrites the whole row and column of frame 2.
    Table table = lineTable({ 0, 1, 5, 10 });
    spoil(table, 2, std::numeric_limits<float>::quiet_NaN());
    return findStates(table.data(), table.n, 2);
}

} // namespace

void TestStateFiles::statesCsvRows()
{
    // One name per quoting case: an inner space stays bare, while a comma, a quote (doubled) and a
    // leading space each force quotes.
    const NamedFrames named({ QStringLiteral("week 1"), QStringLiteral("a,b"),
                              QStringLiteral("say \"hi\""), QStringLiteral(" padded") });
    const SeriesStates states = smallStates();
    // x 0 in {0, 1}: a 1, b 10, s 0.9; x 1: a 1, b 9, s 8/9; x 10 alone: 0.
    QCOMPARE(states.silhouette[0], 0.9f);
    QCOMPARE(statesCsvText(named.frames, states), QByteArray("frame,state,silhouette\n"
                                                             "week 1,1,0.9\n"
                                                             "\"a,b\",1,0.8888889\n"
                                                             "\"say \"\"hi\"\"\",0,nan\n"
                                                             "\" padded\",2,0\n"));
}

void TestStateFiles::transitionsReadBackAsALabelledTable()
{
    // Runs along x 0, 1, 9, 2, 10, 11, 12: 1 1 2 1 2 2 2.
    const Table table = lineTable({ 0, 1, 9, 2, 10, 11, 12 });
    const SeriesStates states = findStates(table.data(), table.n, 2);
    QCOMPARE(states.state, (std::vector<int> { 1, 1, 2, 1, 2, 2, 2 }));
    const QByteArray text = transitionsCsvText(states);
    // Rows are the state left, columns the state entered. The six steps are 1→1, 1→2, 2→1, 1→2,
    // 2→2, 2→2.
    QCOMPARE(text, QByteArray(",state 1,state 2\n"
                              "state 1,1,2\n"
                              "state 2,1,2\n"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("transitions.csv"));
    {
        AtomicFile file(path);
        writeTransitionsCsv(file, states);
        file.commit();
    }
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    LabelledText read;
    readLabelledText(written.readAll(), read);
    QCOMPARE(read.status, LabelledText::Ok);
    QVERIFY(read.rowNames);
    QCOMPARE(read.names,
             (std::vector<QString> { QStringLiteral("state 1"), QStringLiteral("state 2") }));
    // The cells are row-major floats without the names, so 1→2 is cell 1 and 2→1 is cell 2.
    for (size_t a = 0; a < 2; ++a)
        for (size_t b = 0; b < 2; ++b)
            QCOMPARE(read.cells[a * 2 + b], float(states.transitions[a][b]));
}

void TestStateFiles::filesAreWrittenWhole()
{
    const NamedFrames named(
        { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") });
    const SeriesStates states = smallStates();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("states.csv"));
    {
        AtomicFile file(path);
        writeStatesCsv(file, named.frames, states);
        // Dropped before commit: nothing appears.
    }
    QVERIFY(!QFile::exists(path));
    {
        AtomicFile file(path);
        writeStatesCsv(file, named.frames, states);
        file.commit();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), statesCsvText(named.frames, states));

    // Frames that are not the ones the states were found on are refused.
    const NamedFrames fewer({ QStringLiteral("a") });
    bool raised = false;
    // One frame against four states. Only a GeneralException counts as the refusal; another type
    // would escape the test.
    try {
        statesCsvText(fewer.frames, states);
    } catch (const GeneralException &) {
        raised = true;
    }
    QVERIFY(raised);
}

QTEST_APPLESS_MAIN(TestStateFiles)
#include "tst_state_files.moc"
