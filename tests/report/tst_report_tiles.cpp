// corvane-report cut into tiles: each tile run as a process of its own, the
// tiles put together by --merge, and every file of the merged result set
// compared byte for byte with a whole run's.

#include "distance/distance_functions.h"
#include "distance/distance_matrix.h"
#include "frame/frame.h"
#include "report/report.h"
#include "report/tile_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>
#include <zlib.h>

namespace {

// A run that fails to start, times out or crashes keeps status -1 and two empty byte arrays, so
// any check for status 0, 1 or 2 fails on it.
struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the report binary and waits for its end, at most 300000 ms (five minutes). The status is
// set only after a normal exit, so a crash cannot pass for an exit code of the program.
Run runReport(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child starts without a platform plugin chosen by the environment the tests happen to run
    // in.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CORVANE_REPORT_BINARY), arguments);
    Run run;
    // Returning here destroys `process`, and QProcess kills a child that is still running, so a
    // run that timed out does not go on writing into the test's folder.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The placeholder tells a file that cannot be opened from one that is empty, as both would
// otherwise come back as an empty array.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Sorted by name, so that two folders can be compared as lists. Hidden files are not listed, and a
// folder that does not exist gives an empty list.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Every file of `expected` is in `actual` with the same bytes, and no other.
void compareFolders(const QString &actual, const QString &expected)
{
    // With the name lists equal, the loop over `expected` reaches the files of `actual` too. A
    // failed check marks the test as failed but returns from this helper alone; the caller runs
    // on.
    QCOMPARE(filesIn(actual), filesIn(expected));
    for (const QString &name : filesIn(expected)) {
        const QByteArray want = readAll(QDir(expected).filePath(name));
        const QByteArray got = readAll(QDir(actual).filePath(name));
        QVERIFY2(got == want, qPrintable(name + QStringLiteral(" differs")));
    }
}

// Frames of `concepts` concepts, symmetric positive definite (B Bᵀ + I / 4,
// B random), with a few that are not: one with a NaN cell, one with an
// infinite one, one of rank one, and one left triangular in its file.
QStringList generatedSeries(const QString &folder, int frames, int concepts, unsigned seed)
{
    // The fixed seed makes a second call with the same arguments give the same frames. The
    // generator is shared by the frames, so changing how many numbers one frame draws changes the
    // frames after it.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    QDir().mkpath(folder);
    QStringList files;
    for (int f = 0; f < frames; ++f) {
        std::vector<float> b(size_t(concepts * concepts));
        for (float &x : b)
            x = uniform(random);
        // A = B Bᵀ (+ I / 4 unless rank one), then scaled to unit diagonal,
        // as the reader takes a frame with a zero diagonal: a correlation frame.
        const bool rankOne = f % 7 == 3;
        // Double precision holds the products until the scaling is done; each cell is rounded to
        // float once, when it goes into the frame.
        std::vector<double> a(size_t(concepts * concepts));
        for (int i = 0; i < concepts; ++i) {
            for (int j = 0; j < concepts; ++j) {
                // The quarter on the diagonal keeps the smallest eigenvalue of B Bᵀ + I / 4 at
                // 0.25 or more, before scaling. A rank-one frame goes without it and stays
                // singular.
                double sum = i == j && !rankOne ? 0.25 : 0.0;
                for (int k = 0; k < concepts; ++k) {
                    // In the rank-one case neither factor depends on k, so the sum is `concepts`
                    // times b_i b_j. With 4 concepts that is 4 b_i b_j over the root of 4 b_i²
                    // times 4 b_j², and the scaling leaves cells of about 1 or -1.
                    const float u = rankOne ? b[size_t(i)] : b[size_t(i * concepts + k)];
                    const float v = rankOne ? b[size_t(j)] : b[size_t(j * concepts + k)];
                    sum += double(u) * double(v);
                }
                a[size_t(i * concepts + j)] = sum;
            }
        }
        Frame frame;
        frame.init(concepts);
        for (int i = 0; i < concepts; ++i) {
            for (int j = 0; j < concepts; ++j)
                frame.cell(i, j) =
                    float(a[size_t(i * concepts + j)]
                          / std::sqrt(a[size_t(i * concepts + i)] * a[size_t(j * concepts + j)]));
        }
        // Of 40 frames, 5, 16, 27 and 38 get the NaN. Only cell (0, 1) is set and its mirror (1,
        // 0) keeps its number, so the frame is no longer symmetric either. Frame 38 is also of
        // rank one, as 38 % 7 is 3.
        if (f % 11 == 5)
            frame.cell(0, 1) = std::numeric_limits<float>::quiet_NaN();
        // Frames 8, 21 and 34 of 40. This time the cell below the diagonal is the one changed.
        if (f % 13 == 8)
            frame.cell(1, 0) = std::numeric_limits<float>::infinity();
        // The number is padded to two digits, g00.csv to g39.csv for 40 frames. Past 99 it grows
        // to three, so name order is then no longer series order; callers use the returned list,
        // which keeps series order.
        const QString path = folder + QStringLiteral("/g%1.csv").arg(f, 2, 10, QLatin1Char('0'));
        frame.saveLabelled(path);
        files << path;
    }
    // One file triangular: its cells above the diagonal left empty, as
    // pandas writes a lower triangle.
    if (frames > 2) {
        // Frame 2 meets none of the special cases above (2 % 7, 2 % 11 and 2 % 13 are all 2), so
        // the empty triangle is the one unusual thing about this file.
        QFile file(files[2]);
        if (file.open(QIODevice::ReadOnly)) {
            QList<QByteArray> lines = file.readAll().split('\n');
            file.close();
            for (int r = 1; r < lines.size(); ++r) {
                QList<QByteArray> fields = lines[r].split(',');
                for (int c = r + 1; c < fields.size(); ++c)
                    fields[c].clear();
                // Cleared fields stay in the list, so the commas remain and the line keeps its
                // number of columns.
                lines[r] = fields.join(',');
            }
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(lines.join('\n'));
        }
    }
    return files;
}

} // namespace

// Qt Test runs initTestCase once, and init and cleanup around each test function, or around each
// of its rows where a slot of the same name ending in _data supplies them. The rows therefore
// share no files, and a test can use plain folder names such as "tiles" or "out" again.
class TestReportTiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void partitionCoversEveryPairOnce_data();
    void partitionCoversEveryPairOnce();
    void mergeWritesWhatAWholeRunWrites_data();
    void mergeWritesWhatAWholeRunWrites();
    void mergeReadsNoFrameFile();
    void refusalsNameTheTileAndWriteNothing_data();
    void refusalsNameTheTileAndWriteNothing();
    void npyMatrixHoldsTheCsvMatrix();
    void matrixPastTheKeptBoundIsStreamed_data();
    void matrixPastTheKeptBoundIsStreamed();
    void mergedStatesPastTheKeptBoundAreRefused();
    void killedTileLeavesNoTileFile();
    void commandLineMistakes_data();
    void commandLineMistakes();

private:
    // Gives the input files in load order. Some series are written below `dir` on each call, so
    // init must have run first.
    QStringList series(const QString &which);
    // Owned by the class, set by init and deleted by cleanup. It is null outside a running test.
    QTemporaryDir *dir = nullptr;
};

void TestReportTiles::initTestCase()
{
    // runHere measures inside this process, which shares no registrations with the report binary
    // that runReport starts.
    registerDistanceFunctions();
}

void TestReportTiles::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
}

void TestReportTiles::cleanup()
{
    // Deleting the QTemporaryDir also removes the folder with what the test wrote there.
    delete dir;
    dir = nullptr;
}

// Any name other than "examples", "folders" and "rounding" falls through to the generated series,
// so a misspelt name does not fail here.
QStringList TestReportTiles::series(const QString &which)
{
    if (which == QLatin1String("examples")) {
        const QDir examples(QStringLiteral(CORVANE_SOURCE_DIR "/examples"));
        QStringList files;
        for (const QString &name :
             examples.entryList({ QStringLiteral("week*.csv") }, QDir::Files, QDir::Name))
            files << examples.filePath(name);
        return files;
    }
    if (which == QLatin1String("folders")) {
        // Files of one name in folders of their own, the test data's own.
        QStringList files;
        for (const char *year : { "2019", "2020", "2021" })
            files << QStringLiteral(CORVANE_SOURCE_DIR "/tests/data/files/series/%1/corr.csv")
                         .arg(QLatin1String(year));
        // The list becomes 2019, 2020, 2021 and 2019 again: four frames from three files, all with
        // the base name corr.csv.
        return files + files.mid(0, 1); // one path twice
    }
    if (which == QLatin1String("rounding")) {
        // Eight frames whose one cell x gives "Largest Difference" |x_i - x_j|:
        // the first frame's distances 0, 2^24, 1, 2^-30 four times and 0 sum
        // in load order to 2^24 + 1 (each 2^-30 lost), whose eighth rounds to
        // the float 2^21; summed in another order (the small ones first) they
        // keep 2^-28, and the mean rounds up to 2^21 + 0.25.
        QDir().mkpath(dir->filePath(QStringLiteral("rounding")));
        QStringList files;
        // A double near 2^24 moves in steps of 2^-28, so a single 2^-30 is under half a step and
        // vanishes, while four of them summed first make a whole step. Floats near 2^21 move in
        // steps of 0.25, so (2^24 + 1) / 8 = 2^21 + 0.125 is an exact tie and goes to the even
        // 2^21; the least excess tips it upwards.
        const float cells[] = { 0.0f,     16777216.0f, 1.0f,     0x1p-30f,
                                0x1p-30f, 0x1p-30f,    0x1p-30f, 0.0f };
        for (int f = 0; f < 8; ++f) {
            Frame frame;
            frame.init(2);
            frame.cell(0, 0) = frame.cell(1, 1) = frame.cell(1, 0) = 0.0f;
            frame.cell(0, 1) = cells[f];
            files << dir->filePath(QStringLiteral("rounding/r%1.csv").arg(f));
            frame.saveLabelled(files.back());
        }
        return files;
    }
    // mergedStatesPastTheKeptBoundAreRefused spells out the 40 frames in its expected message, so
    // the two must change together.
    return generatedSeries(dir->filePath(QStringLiteral("in")), 40, 4, 17);
}

void TestReportTiles::partitionCoversEveryPairOnce_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("tiles");
    // The rows include more tiles than pairs: one frame has a single pair, with itself, so 49 of
    // its 50 tiles must come out with nothing to do.
    for (const int frames : { 1, 2, 5, 37, 300, 1000 }) {
        for (const int tiles : { 1, 2, 3, 7, 16, 50 })
            QTest::addRow("%d frames, %d tiles", frames, tiles) << frames << tiles;
    }
}

void TestReportTiles::partitionCoversEveryPairOnce()
{
    QFETCH(int, frames);
    QFETCH(int, tiles);
    const size_t n = size_t(frames);
    // One counter for each cell of the full square, indexed by row * n + column, so that a pair
    // taken twice or placed below the diagonal shows as well as a missing one.
    std::vector<unsigned char> seen(n * n, 0);
    std::vector<double> work;
    for (int t = 0; t < tiles; ++t) {
        double pairs = 0.0;
        for (const TileBlock &block : tileBlocks(n, tiles, t)) {
            for (size_t i = block.rowFirst; i < block.rowLast; ++i) {
                // Block bounds are half open. Starting at `i` leaves out the lower half of a block
                // on the diagonal: rows 0 to 3 against columns 0 to 3, the ends not included,
                // count 3 + 2 + 1 = 6 pairs, the diagonal among them.
                for (size_t j = std::max(i, block.columnFirst); j < block.columnLast; ++j) {
                    ++seen[i * n + j];
                    ++pairs;
                }
            }
            // A block holds no pair below the diagonal.
            QVERIFY(block.columnFirst >= block.rowFirst);
            // Off the diagonal, a block must begin at or past its last row. Then every column in
            // it is greater than every row, and its whole rectangle counts as pairs.
            QVERIFY(block.onDiagonal() || block.columnFirst >= block.rowLast);
        }
        work.push_back(pairs);
    }
    // Each cell on or above the diagonal must have been counted exactly once, and each cell below
    // it not at all.
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j)
            QCOMPARE(int(seen[i * n + j]), j >= i ? 1 : 0);
    }
    // Near-equal work once the series is large enough to be cut so finely.
    const double share = double(n) * double(n + 1) / 2 / tiles;
    // For 300 frames the pairs number 300 * 301 / 2 = 45150. Cut into 50 tiles the share is 903,
    // so each tile must hold between about 768 and 1038 pairs. Smaller series are not held to
    // this, since a few blocks cannot be balanced so closely.
    if (n >= 300) {
        for (const double w : work) {
            QVERIFY2(w <= 1.15 * share && w >= 0.85 * share,
                     qPrintable(QStringLiteral("%1 pairs, the share being %2").arg(w).arg(share)));
        }
    }
}

void TestReportTiles::mergeWritesWhatAWholeRunWrites_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("tiles");
    // Options that shape the distances themselves go to the whole run and to each tile. Those in
    // `resultOptions` go to the whole run and to the merge, and the tiles are not given them.
    QTest::addColumn<QStringList>("measureOptions");
    QTest::addColumn<QStringList>("resultOptions");
    const QStringList simple { QStringLiteral("-m"), QStringLiteral("Simple Distance") };
    const QStringList correlation { QStringLiteral("-m"), QStringLiteral("Correlation Distance") };
    const QStringList logEuclidean { QStringLiteral("-m"), QStringLiteral("Log-Euclidean Distance"),
                                     QStringLiteral("--shrinkage"), QStringLiteral("0.125") };
    const QStringList minWithMatrix { QStringLiteral("-c"), QStringLiteral("min"),
                                      QStringLiteral("--matrix") };
    // No --matrix here: --matrix-format by itself already asks for the matrix, as
    // npyMatrixHoldsTheCsvMatrix shows.
    const QStringList maxWithStates { QStringLiteral("-c"),
                                      QStringLiteral("max"),
                                      QStringLiteral("--states"),
                                      QStringLiteral("3"),
                                      QStringLiteral("--matrix-format"),
                                      QStringLiteral("npy") };
    const QStringList skipping { QStringLiteral("-c"), QStringLiteral("min"),
                                 QStringLiteral("--skip-nonfinite"), QStringLiteral("--matrix") };
    // A single tile is included, so that the way through a tile file and the merge is tested even
    // where nothing is divided.
    for (const int tiles : { 1, 2, 3, 7 }) {
        QTest::addRow("examples, simple, %d tiles", tiles)
            << QStringLiteral("examples") << tiles << simple << minWithMatrix;
        QTest::addRow("examples, correlation, %d tiles", tiles)
            << QStringLiteral("examples") << tiles << correlation << maxWithStates;
        // All the files of this series are called corr.csv, so the centre is given with its folder
        // to say which is meant.
        QTest::addRow("folders, simple, %d tiles", tiles)
            << QStringLiteral("folders") << tiles << simple
            << (QStringList { QStringLiteral("-c"), QStringLiteral("2020/corr.csv"),
                              QStringLiteral("--matrix") });
        // Here the merge has to add up distances in the order of the whole run. Any other order
        // can change the last bit of a mean and so the bytes of the result.
        QTest::addRow("rounding, largest difference, %d tiles", tiles)
            << QStringLiteral("rounding") << tiles
            << (QStringList { QStringLiteral("-m"), QStringLiteral("Largest Difference") })
            << minWithMatrix;
        QTest::addRow("generated, simple, %d tiles", tiles)
            << QStringLiteral("generated") << tiles << simple << skipping;
        QTest::addRow("generated, log-Euclidean, %d tiles", tiles)
            << QStringLiteral("generated") << tiles << logEuclidean << maxWithStates;
        QTest::addRow("generated, correlation, %d tiles", tiles)
            << QStringLiteral("generated") << tiles << correlation << minWithMatrix;
    }
}

// Makes the result set twice from one series, once in a single run and once by way of tiles, and
// compares the two folders along with what was said on standard error.
void TestReportTiles::mergeWritesWhatAWholeRunWrites()
{
    QFETCH(QString, which);
    QFETCH(int, tiles);
    QFETCH(QStringList, measureOptions);
    QFETCH(QStringList, resultOptions);
    const QStringList files = series(which);
    const QString whole = dir->filePath(QStringLiteral("whole"));
    const QString tileFolder = dir->filePath(QStringLiteral("tiles"));
    const QString merged = dir->filePath(QStringLiteral("merged"));

    const Run single = runReport(QStringList { QStringLiteral("-q"), QStringLiteral("-o"), whole }
                                 + measureOptions + resultOptions + files);
    QCOMPARE(single.status, 0);
    for (int t = 0; t < tiles; ++t) {
        // The tiles run one after another into one folder. No result options are passed, so one
        // set of tiles could serve merges with different centres or outputs.
        const Run tile =
            runReport(QStringList { QStringLiteral("-q"), QStringLiteral("--tiles"),
                                    QString::number(tiles), QStringLiteral("--tile"),
                                    QString::number(t), QStringLiteral("-o"), tileFolder }
                      + measureOptions + files);
        QVERIFY2(tile.status == 0, tile.err.constData());
        QCOMPARE(tile.out, QByteArray());
    }
    // One file for each tile, including any tile that has no pair to measure, and no temporary
    // file left under a visible name.
    QCOMPARE(filesIn(tileFolder).size(), tiles);
    // The merge is given neither the frame files nor the measure; it has to take both from the
    // tiles.
    const Run merge = runReport(QStringList { QStringLiteral("-q"), QStringLiteral("--merge"),
                                              tileFolder, QStringLiteral("-o"), merged }
                                + resultOptions);
    QVERIFY2(merge.status == 0, merge.err.constData());
    // The same words on standard error (the frames taking no part, a centre
    // the search could not choose).
    QCOMPARE(merge.err, single.err);
    compareFolders(merged, whole);
}

void TestReportTiles::mergeReadsNoFrameFile()
{
    const QStringList files = series(QStringLiteral("generated"));
    // No measure is named, so the whole run and the tiles both use the default one. The tiles get
    // none of these options, which are about the results.
    const QStringList options { QStringLiteral("-q"),       QStringLiteral("-c"),
                                QStringLiteral("max"),      QStringLiteral("--skip-nonfinite"),
                                QStringLiteral("--states"), QStringLiteral("2"),
                                QStringLiteral("--matrix") };
    const QString whole = dir->filePath(QStringLiteral("whole"));
    const QString tiles = dir->filePath(QStringLiteral("tiles"));
    QCOMPARE(runReport(options + QStringList { QStringLiteral("-o"), whole } + files).status, 0);
    for (int t = 0; t < 2; ++t)
        QCOMPARE(runReport(QStringList { QStringLiteral("--tiles"), QStringLiteral("2"),
                                         QStringLiteral("--tile"), QString::number(t),
                                         QStringLiteral("-o"), tiles }
                           + files)
                     .status,
                 0);
    // What report.json says of the frames comes from the tiles.
    QVERIFY(QDir(dir->filePath(QStringLiteral("in"))).removeRecursively());
    // The frames are gone by now, so a merge that opened one of them could not produce the same
    // folder as the whole run.
    const QString merged = dir->filePath(QStringLiteral("merged"));
    const Run merge = runReport(
        QStringList { QStringLiteral("--merge"), tiles, QStringLiteral("-o"), merged } + options);
    QVERIFY2(merge.status == 0, merge.err.constData());
    compareFolders(merged, whole);
    // The comparison above would also pass if both reports left these facts out. The series must
    // give rise to both: g02.csv has its upper triangle empty, and the frames with a NaN or an
    // infinite cell are skipped.
    QVERIFY(readAll(merged + QStringLiteral("/report.json")).contains("\"filled_by_symmetry\""));
    QVERIFY(readAll(merged + QStringLiteral("/report.json")).contains("\"left_out_not_finite\""));
}

void TestReportTiles::refusalsNameTheTileAndWriteNothing_data()
{
    QTest::addColumn<QString>("fault");
    // Text that the merge must print on standard error, in most rows the name of the tile file at
    // fault. Tiles are counted from 0, so 0001 of 0003 is the middle one.
    QTest::addColumn<QString>("named");
    QTest::addRow("missing") << QStringLiteral("missing")
                             << QStringLiteral("tile-0001-of-0003.cvt");
    QTest::addRow("repeated") << QStringLiteral("repeated") << QStringLiteral("copy.cvt");
    QTest::addRow("corrupted byte")
        << QStringLiteral("corrupted") << QStringLiteral("tile-0001-of-0003.cvt");
    QTest::addRow("corrupted header byte")
        << QStringLiteral("corrupted header") << QStringLiteral("tile-0001-of-0003.cvt");
    QTest::addRow("another format") << QStringLiteral("format")
                                    << QStringLiteral("tile-0001-of-0003.cvt: is a tile file of "
                                                      "format 2");
    QTest::addRow("truncated") << QStringLiteral("truncated")
                               << QStringLiteral("tile-0001-of-0003.cvt");
    QTest::addRow("another input")
        << QStringLiteral("input") << QStringLiteral("tile-0001-of-0003.cvt");
    QTest::addRow("another measure")
        << QStringLiteral("measure") << QStringLiteral("tile-0001-of-0003.cvt");
    QTest::addRow("another tile count")
        << QStringLiteral("tiles") << QStringLiteral("tile-0001-of-0002.cvt");
    QTest::addRow("changed file") << QStringLiteral("changed")
                                  << QStringLiteral("tile-0002-of-0003.cvt");
}

// Writes three good tiles, spoils the set in the way `fault` names, and expects the merge to stop
// with status 1, name the file and leave no output behind.
void TestReportTiles::refusalsNameTheTileAndWriteNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, named);
    QStringList files = series(QStringLiteral("generated"));
    const QString tiles = dir->filePath(QStringLiteral("tiles"));
    const QString other = dir->filePath(QStringLiteral("other"));
    // The check inside returns from the lambda alone; a tile that fails marks the test as failed,
    // and the steps after it still run.
    const auto tile = [&](int count, int index, const QString &folder, const QStringList &inputs,
                          const QString &measure) {
        const Run run = runReport(QStringList { QStringLiteral("-q"), QStringLiteral("--tiles"),
                                                QString::number(count), QStringLiteral("--tile"),
                                                QString::number(index), QStringLiteral("-m"),
                                                measure, QStringLiteral("-o"), folder }
                                  + inputs);
        QVERIFY2(run.status == 0, run.err.constData());
    };
    const QString simple = QStringLiteral("Simple Distance");
    for (int t = 0; t < 3; ++t) {
        // The path stays the same and only the content differs, so the merge must notice the
        // change by more than file names. Tiles 0 and 1 have already read the old content.
        if (fault == QLatin1String("changed") && t == 2) {
            // The last tile reads a file that changed after the others read it.
            Frame frame;
            frame.load(files[0]);
            frame.cell(1, 2) = 42.0f;
            frame.saveLabelled(files[0]);
        }
        tile(3, t, tiles, files, simple);
    }
    const QString one = QDir(tiles).filePath(QStringLiteral("tile-0001-of-0003.cvt"));
    if (fault == QLatin1String("missing")) {
        QVERIFY(QFile::remove(one));
    } else if (fault == QLatin1String("repeated")) {
        // The copy holds tile 1 a second time under a name that says nothing of its index, so the
        // repetition has to be found in the content.
        QVERIFY(QFile::copy(one, QDir(tiles).filePath(QStringLiteral("copy.cvt"))));
    } else if (fault.startsWith(QLatin1String("corrupted"))
               || fault == QLatin1String("truncated")) {
        QByteArray bytes = readAll(one);
        // The last four bytes are the checksum, as the "format" case below shows. Cutting five
        // takes the checksum and one byte of what it covers.
        if (fault == QLatin1String("truncated"))
            bytes.chop(5);
        else if (fault == QLatin1String("corrupted"))
            bytes[bytes.size() / 2 + bytes.size() / 4] ^= 0x10;
        else
            bytes[40] ^= 0x01;
        QFile file(one);
        // The file is closed when it goes out of scope at the end of this branch, so the bytes are
        // on disk before the merge starts.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    } else if (fault == QLatin1String("format")) {
        // A later format, its checksum made anew: whole, but not readable here.
        QByteArray bytes = readAll(one);
        // Byte 8 holds the format number, which the refusal is expected to quote as "format 2".
        bytes[8] = 2;
        // The checksum is a CRC-32 over everything but its own four bytes. The inner call with a
        // null buffer gives zlib's starting value.
        const uLong crc =
            crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                  uInt(bytes.size() - 4));
        // Stored lowest byte first: a checksum of 0x11223344 ends the file as 44 33 22 11.
        for (int k = 0; k < 4; ++k)
            bytes[bytes.size() - 4 + k] = char((crc >> (8 * k)) & 0xff);
        QFile file(one);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    } else if (fault == QLatin1String("input")) {
        // The same files with the fourth and fifth exchanged. The order of the inputs is part of
        // what the tiles must agree on, because pairs are identified by position.
        QStringList otherFiles = files;
        otherFiles.swapItemsAt(3, 4);
        tile(3, 1, other, otherFiles, simple);
        QVERIFY(QFile::remove(one));
        // Count and index are the same, so the tile made in `other` has the same file name and
        // takes the place of the one removed.
        QVERIFY(QFile::copy(QDir(other).filePath(QFileInfo(one).fileName()), one));
    } else if (fault == QLatin1String("measure")) {
        tile(3, 1, other, files, QStringLiteral("Euclidean Distance"));
        QVERIFY(QFile::remove(one));
        QVERIFY(QFile::copy(QDir(other).filePath(QFileInfo(one).fileName()), one));
    } else if (fault == QLatin1String("tiles")) {
        // Written into the same folder next to the complete set of three, so the folder holds
        // tiles of two different cuts.
        tile(2, 1, tiles, files, simple);
    }

    const QString output = dir->filePath(QStringLiteral("out"));
    const Run merge = runReport({ QStringLiteral("--merge"), tiles, QStringLiteral("-o"), output,
                                  QStringLiteral("--matrix") });
    // Status 1 is a run that could not be done; a mistake on the command line gives 2, as
    // commandLineMistakes expects.
    QCOMPARE(merge.status, 1);
    QVERIFY2(merge.err.contains(named.toUtf8()), merge.err.constData());
    QVERIFY2(merge.err.endsWith("corvane-report: Nothing was written.\n"), merge.err.constData());
    // The refusal must come before the output folder is even created.
    QVERIFY(!QFileInfo::exists(output));
}

// Runs the same series once for each format, then reads matrix.npy by hand, header first and then
// cell by cell, against matrix.csv.
void TestReportTiles::npyMatrixHoldsTheCsvMatrix()
{
    const QStringList files = series(QStringLiteral("generated"));
    const QString csv = dir->filePath(QStringLiteral("csv"));
    const QString npy = dir->filePath(QStringLiteral("npy"));
    QCOMPARE(runReport(QStringList { QStringLiteral("-q"), QStringLiteral("--matrix"),
                                     QStringLiteral("-o"), csv }
                       + files)
                 .status,
             0);
    QCOMPARE(runReport(QStringList { QStringLiteral("-q"), QStringLiteral("--matrix-format"),
                                     QStringLiteral("npy"), QStringLiteral("-o"), npy }
                       + files)
                 .status,
             0);
    QCOMPARE(filesIn(npy),
             (QStringList { QStringLiteral("distances.csv"), QStringLiteral("matrix.npy"),
                            QStringLiteral("matrix_names.txt"), QStringLiteral("report.json") }));
    QCOMPARE(readAll(npy + QStringLiteral("/distances.csv")),
             readAll(csv + QStringLiteral("/distances.csv")));
    // matrix.csv read as Corvane reads a frame: its labels and its floats.
    Frame matrix;
    matrix.load(csv + QStringLiteral("/matrix.csv"));
    const int n = matrix.conceptCount();
    QCOMPARE(n, files.size());
    const QByteArray data = readAll(npy + QStringLiteral("/matrix.npy"));
    const QByteArray header = "{'descr': '<f4', 'fortran_order': False, 'shape': ("
                              + QByteArray::number(n) + ", " + QByteArray::number(n) + "), }";
    // The length is given because the version ends in a zero byte, at which a plain string literal
    // would be cut off.
    QVERIFY(data.startsWith(QByteArray("\x93NUMPY\x01\x00", 8)));
    // Two bytes, the low one first. The casts to uchar keep a byte of 0x80 or more from turning
    // negative. Bytes 0x76 0x00 give 118, and 10 + 118 = 128 is a multiple of 64 as the next check
    // wants.
    const int headerLength = uchar(data[8]) | (uchar(data[9]) << 8);
    QCOMPARE((10 + headerLength) % 64, 0);
    // Only the beginning is compared, as padding follows the dictionary up to the header's full
    // length.
    QCOMPARE(data.mid(10, header.size()), header);
    // Four bytes for each cell and nothing after them: 40 frames make 6400 bytes of data.
    QCOMPARE(data.size(), 10 + headerLength + n * n * 4);
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << matrix.conceptName(i);
    QCOMPARE(QString::fromUtf8(readAll(npy + QStringLiteral("/matrix_names.txt"))),
             names.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            float value;
            // Copied out byte by byte, as the position in the array need not be aligned for a
            // float.
            std::memcpy(&value, data.constData() + 10 + headerLength + (i * n + j) * 4, 4);
            // The frame reader sets the diagonal to 0.
            const float expected = i == j ? value : matrix.cell(i, j);
            // NaN is unequal to itself, so the bits are compared instead, and each NaN must be
            // written as the one quiet pattern with a clear sign. On the diagonal `expected` is
            // `value` itself, so a NaN there goes through this check too.
            if (std::isnan(expected)) {
                std::uint32_t bits;
                std::memcpy(&bits, &value, 4);
                QCOMPARE(bits, std::uint32_t(0x7fc00000));
            } else {
                QCOMPARE(value, expected);
            }
        }
    }
}

// Runs the report in this process, where the kept bound can be set: its
// status and what it said.
std::pair<int, std::string> runHere(const QStringList &arguments)
{
    // The program name goes in front because the parser takes the list in the form of a whole
    // command line.
    const ReportRequest request =
        parseReportCommandLine(QStringList { QStringLiteral("corvane-report") } + arguments);
    std::ostringstream err;
    // A command line that asks for no run gives -1 and the parser's message, which keeps it apart
    // from the statuses of a real run.
    if (request.action != ReportRequest::Run)
        return { -1, request.error.toStdString() };
    const int status = !request.mergeDirectory.isEmpty()
                           ? runReportMerge(request, err, ReportProgress())
                           : runReport(request, err, ReportProgress());
    return { status, err.str() };
}

void TestReportTiles::matrixPastTheKeptBoundIsStreamed_data()
{
    QTest::addColumn<QString>("format");
    QTest::addRow("csv") << QStringLiteral("csv");
    QTest::addRow("npy") << QStringLiteral("npy");
}

void TestReportTiles::matrixPastTheKeptBoundIsStreamed()
{
    QFETCH(QString, format);
    const QStringList files = series(QStringLiteral("generated"));
    const QString kept = dir->filePath(QStringLiteral("kept"));
    const QString streamed = dir->filePath(QStringLiteral("streamed"));
    const QStringList options { QStringLiteral("-c"), QStringLiteral("min"),
                                QStringLiteral("--matrix-format"), format };
    // This run comes first, with the usual bound, and gives the folder to compare with.
    QCOMPARE(runHere(options + QStringList { QStringLiteral("-o"), kept } + files).first, 0);
    // One float short of the whole matrix: each row is measured as it is written.
    const size_t bound = DistanceMatrix::byteBound();
    // For 40 frames the bound is 40 * 40 * 4 - 1 = 6399 bytes, the largest that still cannot hold
    // the matrix.
    DistanceMatrix::setByteBound(size_t(files.size() * files.size()) * sizeof(float) - 1);
    const auto run = runHere(options + QStringList { QStringLiteral("-o"), streamed } + files);
    // Restored before any check, since a failed check returns at once and the bound, which belongs
    // to the whole process, would stay low for the tests that follow.
    DistanceMatrix::setByteBound(bound);
    QCOMPARE(run.first, 0);
    compareFolders(streamed, kept);
}

void TestReportTiles::mergedStatesPastTheKeptBoundAreRefused()
{
    const QStringList files = series(QStringLiteral("generated"));
    const QString tiles = dir->filePath(QStringLiteral("tiles"));
    // The tiles are made by processes of their own, which a bound set in this process does not
    // reach.
    for (int t = 0; t < 2; ++t)
        QCOMPARE(runReport(QStringList { QStringLiteral("--tiles"), QStringLiteral("2"),
                                         QStringLiteral("--tile"), QString::number(t),
                                         QStringLiteral("-o"), tiles }
                           + files)
                     .status,
                 0);
    const QString output = dir->filePath(QStringLiteral("out"));
    const size_t bound = DistanceMatrix::byteBound();
    // 30 * 30 * 4 = 3600 bytes, which the message shows as 3.5 KiB and as 30 frames. The 40 frames
    // of the series would need 6400.
    DistanceMatrix::setByteBound(30 * 30 * sizeof(float));
    const auto states = runHere({ QStringLiteral("--merge"), tiles, QStringLiteral("--states"),
                                  QStringLiteral("3"), QStringLiteral("-o"), output });
    // Without the states, the matrix is never held whole: the merge goes on.
    const auto matrix = runHere({ QStringLiteral("--merge"), tiles, QStringLiteral("--matrix"),
                                  QStringLiteral("-o"), output });
    DistanceMatrix::setByteBound(bound);
    // Both merges use the same output folder. That works because the first is refused and writes
    // nothing.
    QCOMPARE(states.first, 1);
    QCOMPARE(states.second,
             std::string("corvane-report: The distances between 40 frames are too many to keep "
                         "(the kept bound, 3.5 KiB, holds the matrix of at most 30 frames), so "
                         "their states cannot be found.\n"
                         "corvane-report: Nothing was written.\n"));
    QCOMPARE(matrix.first, 0);
    QVERIFY(QFileInfo(output + QStringLiteral("/matrix.csv")).isFile());
}

void TestReportTiles::killedTileLeavesNoTileFile()
{
    // Enough pairs that measuring them takes a while.
    const QStringList files = generatedSeries(dir->filePath(QStringLiteral("big")), 900, 24, 3);
    const QString tiles = dir->filePath(QStringLiteral("tiles"));
    // Made beforehand, so the watch below starts on a folder that exists and is empty.
    QDir().mkpath(tiles);
    QProcess process;
    process.start(QStringLiteral(CORVANE_REPORT_BINARY),
                  QStringList { QStringLiteral("-q"), QStringLiteral("--tiles"),
                                QStringLiteral("1"), QStringLiteral("--tile"), QStringLiteral("0"),
                                QStringLiteral("-m"), QStringLiteral("Correlation Distance"),
                                QStringLiteral("-o"), tiles }
                      + files);
    QVERIFY(process.waitForStarted());
    // Once the tile is being written under its temporary name, the process dies.
    const bool writing = QTest::qWaitFor(
        [&] {
            // Hidden files are listed as well, so a temporary name that begins with a dot is
            // noticed. The second condition ends the wait early if the process is already over.
            return !QDir(tiles).entryList(QDir::Files | QDir::Hidden).isEmpty()
                   || process.state() == QProcess::NotRunning;
        },
        120000);
    QVERIFY(writing);
    if (process.state() == QProcess::NotRunning)
        QSKIP("The tile was written before it could be stopped.");
    ::kill(pid_t(process.processId()), SIGKILL);
    QVERIFY(process.waitForFinished());
    // Shows that the signal ended the process. Had it finished by itself between the last look and
    // the signal, this would be a normal exit.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    // SIGKILL cannot be caught, so the process has no chance to tidy up and a temporary file may
    // remain. What counts is that nothing carries the name of a finished tile.
    QCOMPARE(QDir(tiles).entryList({ QStringLiteral("*.cvt") }, QDir::Files), QStringList());
    // The remains of the killed run must not be taken for a tile, so the merge finds nothing to
    // work with and fails.
    const Run merge = runReport({ QStringLiteral("--merge"), tiles, QStringLiteral("-o"),
                                  dir->filePath(QStringLiteral("out")) });
    QCOMPARE(merge.status, 1);
}

void TestReportTiles::commandLineMistakes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // One of the example frames, so that a complaint in these rows is about the options and not
    // about a missing file.
    const QString file = QStringLiteral(CORVANE_SOURCE_DIR "/examples/week01.csv");
    QTest::addRow("tiles alone") << QStringList { QStringLiteral("--tiles"), QStringLiteral("3"),
                                                  file }
                                 << QStringLiteral("--tiles and --tile go together");
    // Tiles are counted from 0, so with three of them the last is 2 and the count itself is
    // already out of range.
    QTest::addRow("tile past the count")
        << QStringList { QStringLiteral("--tiles"), QStringLiteral("3"), QStringLiteral("--tile"),
                         QStringLiteral("3"), file }
        << QStringLiteral("--tile needs a tile from 0 to 2, not \"3\".");
    QTest::addRow("no tiles") << QStringList { QStringLiteral("--tiles"), QStringLiteral("0"),
                                               QStringLiteral("--tile"), QStringLiteral("0"), file }
                              << QStringLiteral("--tiles needs a number of tiles");
    // The folder "x" is not created by the test; the mistake has to be found from the arguments,
    // before any folder is opened.
    QTest::addRow("merge with files")
        << QStringList { QStringLiteral("--merge"), QStringLiteral("x"), file }
        << QStringLiteral("--merge takes a folder of tiles, not frame files");
    QTest::addRow("merge with pictures")
        << QStringList { QStringLiteral("--merge"), QStringLiteral("x"), QStringLiteral("--images"),
                         QStringLiteral("png") }
        << QStringLiteral("draw no pictures");
    QTest::addRow("merge centred on the mean")
        << QStringList { QStringLiteral("--merge"), QStringLiteral("x"), QStringLiteral("-c"),
                         QStringLiteral("mean") }
        << QStringLiteral("read no mean frame");
    // The long form --centre must be refused with the same words as -c in the row before.
    QTest::addRow("tile centred on the mean") << QStringList { QStringLiteral("--tiles"),
                                                               QStringLiteral("3"),
                                                               QStringLiteral("--tile"),
                                                               QStringLiteral("0"),
                                                               QStringLiteral("--centre"),
                                                               QStringLiteral("mean"),
                                                               file }
                                              << QStringLiteral("read no mean frame");
    QTest::addRow("unknown matrix format")
        << QStringList { QStringLiteral("--matrix-format"), QStringLiteral("npz"), file }
        << QStringLiteral("Unknown matrix format \"npz\": use csv or npy.");
}

// Status 2 is kept for mistakes on the command line. The message is only a part of what is
// printed, so the text around it may change.
void TestReportTiles::commandLineMistakes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = runReport(arguments);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
}

// Builds a main function with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestReportTiles)
#include "tst_report_tiles.moc"
