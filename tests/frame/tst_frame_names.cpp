#include "frame/frame_names.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// The rule as the header gives it, the plain way: every frame compared with
// every other, each trailing part built and compared as text.
QStringList referenceNames(const QStringList &paths, const QStringList &names)
{
    QList<QStringList> parts;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QStringList split = paths[i].split(QLatin1Char('/'));
        split.last() = names[i];
        parts << split;
    }
    const auto last = [](const QStringList &list, qsizetype k) {
        return list.mid(qMax<qsizetype>(0, list.size() - k)).join(QLatin1Char('/'));
    };
    QStringList result = names;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QList<qsizetype> others; // the group's other paths
        for (qsizetype j = 0; j < paths.size(); ++j) {
            if (names[j] == names[i] && parts[j] != parts[i])
                others << j;
        }
        if (others.isEmpty())
            continue;
        result[i] = parts[i].join(QLatin1Char('/'));
        for (qsizetype k = 2; k <= parts[i].size(); ++k) {
            bool shared = false;
            for (const qsizetype j : others)
                shared = shared || (parts[j].size() >= k && last(parts[j], k) == last(parts[i], k));
            if (!shared) {
                result[i] = last(parts[i], k);
                break;
            }
        }
    }
    // Files still sharing a name with another path take their whole paths,
    // all of them at once, until none does.
    for (bool changed = true; changed;) {
        changed = false;
        const QStringList before = result;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            for (qsizetype j = 0; j < paths.size(); ++j) {
                if (before[j] == before[i] && paths[j] != paths[i] && result[i] != paths[i]) {
                    result[i] = paths[i];
                    changed = true;
                }
            }
        }
    }
    return result;
}

// A frame's name as the loader gives it: the file name without a final ".gz".
QString frameNameOf(const QString &path)
{
    QString name = path.split(QLatin1Char('/')).last();
    if (name.endsWith(QLatin1String(".gz")))
        name.chop(3);
    return name;
}

} // namespace

class TestFrameNames : public QObject
{
    Q_OBJECT

private slots:
    void namesTellFramesApart_data();
    void namesTellFramesApart();
    void sameAsTheRuleTakenLiterally_data();
    void sameAsTheRuleTakenLiterally();
    void oneFolderPerPeriodAtScale();
    void onePathManyTimesAtScale();
};

void TestFrameNames::namesTellFramesApart_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all distinct: names as they are")
        << QStringList { "/d/2019/a.csv", "/d/2020/b.csv" } << QStringList { "a.csv", "b.csv" }
        << QStringList { "a.csv", "b.csv" };
    QTest::newRow("one folder per period")
        << QStringList { "/d/2019/corr.csv", "/d/2020/corr.csv", "/d/2021/corr.csv" }
        << QStringList { "corr.csv", "corr.csv", "corr.csv" }
        << QStringList { "2019/corr.csv", "2020/corr.csv", "2021/corr.csv" };
    QTest::newRow("only the repeated names change")
        << QStringList { "/d/x/corr.csv", "/d/other.csv", "/d/y/corr.csv" }
        << QStringList { "corr.csv", "other.csv", "corr.csv" }
        << QStringList { "x/corr.csv", "other.csv", "y/corr.csv" };
    // The shortest part that differs, for each file on its own.
    QTest::newRow("different depths")
        << QStringList { "/a/q/2019/corr.csv", "/b/q/2019/corr.csv", "/a/q/2020/corr.csv" }
        << QStringList { "corr.csv", "corr.csv", "corr.csv" }
        << QStringList { "a/q/2019/corr.csv", "b/q/2019/corr.csv", "2020/corr.csv" };
    QTest::newRow("a path that ends another: the whole path")
        << QStringList { "corr.csv", "2019/corr.csv" } << QStringList { "corr.csv", "corr.csv" }
        << QStringList { "corr.csv", "2019/corr.csv" };
    // A compressed file's frame has lost its ".gz"; so has its trailing path.
    QTest::newRow("compressed beside plain")
        << QStringList { "/d/2019/corr.csv.gz", "/d/2020/corr.csv" }
        << QStringList { "corr.csv", "corr.csv" }
        << QStringList { "2019/corr.csv", "2020/corr.csv" };
    // Nothing but the ".gz" tells these apart: their whole paths do.
    QTest::newRow("compressed beside plain in one folder")
        << QStringList { "/d/x/corr.csv", "/d/x/corr.csv.gz", "/d/y/corr.csv" }
        << QStringList { "corr.csv", "corr.csv", "corr.csv" }
        << QStringList { "/d/x/corr.csv", "/d/x/corr.csv.gz", "y/corr.csv" };
    QTest::newRow("compressed beside plain, relative, the plain one given twice")
        << QStringList { "corr.csv", "corr.csv.gz", "corr.csv" }
        << QStringList { "corr.csv", "corr.csv", "corr.csv" }
        << QStringList { "corr.csv", "corr.csv.gz", "corr.csv" };
    QTest::newRow("same file twice: one file, its name kept")
        << QStringList { "/d/corr.csv", "/d/corr.csv" } << QStringList { "corr.csv", "corr.csv" }
        << QStringList { "corr.csv", "corr.csv" };
    QTest::newRow("same file twice beside another folder's")
        << QStringList { "/d/x/corr.csv", "/d/y/corr.csv", "/d/x/corr.csv" }
        << QStringList { "corr.csv", "corr.csv", "corr.csv" }
        << QStringList { "x/corr.csv", "y/corr.csv", "x/corr.csv" };
}

void TestFrameNames::namesTellFramesApart()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    const QStringList result = distinctFrameNames(paths, names);
    QCOMPARE(result, expected);
    // Whatever the rule picks, two files never end up with one name.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        for (qsizetype j = i + 1; j < paths.size(); ++j)
            QVERIFY(paths[i] == paths[j] || result[i] != result[j]);
    }
}

void TestFrameNames::sameAsTheRuleTakenLiterally_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("names");
    // Paths that make the rule work: nested and repeated folders, folders
    // whose names end others' ("a" and "ba"), names that end others' names
    // ("corr.csv" and "xcorr.csv"), a dropped ".gz" (and ".gz.gz"), relative
    // beside absolute paths, empty parts ("//"), a path that ends another.
    const QStringList pool {
        "corr.csv",         "corr.csv.gz",        "xcorr.csv",
        "corr.csv.gz.gz",   "a/corr.csv",         "a/corr.csv.gz",
        "ba/corr.csv",      "/a/corr.csv",        "/d/a/corr.csv",
        "/d/ba/corr.csv",   "/e/a/corr.csv",      "/d/a/corr.csv.gz",
        "/d/a/xcorr.csv",   "/d/a/b/corr.csv",    "/d/x/b/corr.csv",
        "/e/x/b/corr.csv",  "//a/corr.csv",       "/d//corr.csv",
        "q/2019/corr.csv",  "r/2019/corr.csv",    "/d/a/corr.csv.gz.gz",
        "a/corr.csv.gz.gz", "/d/2019Q1/corr.csv", "/d/2019Q1/a/corr.csv",
    };
    QRandomGenerator random(20261216);
    for (int row = 0; row < 600; ++row) {
        QStringList paths;
        const int count = 2 + int(random.bounded(7));
        for (int i = 0; i < count; ++i) {
            // Now and then the path just chosen again: the same file twice.
            if (!paths.isEmpty() && random.bounded(5) == 0)
                paths << paths[qsizetype(random.bounded(int(paths.size())))];
            else
                paths << pool[qsizetype(random.bounded(int(pool.size())))];
        }
        QStringList names;
        for (const QString &path : qAsConst(paths))
            names << frameNameOf(path);
        QTest::addRow("loader's names %d", row) << paths << names;
    }
    // Names given apart from the paths: the rule holds for any input, and
    // whole paths taken late meet other files' names.
    const QStringList namePool { "corr.csv", "a/corr.csv", "corr.csv.gz", "/d/a/corr.csv", "b" };
    for (int row = 0; row < 300; ++row) {
        QStringList paths;
        QStringList names;
        const int count = 2 + int(random.bounded(7));
        for (int i = 0; i < count; ++i) {
            paths << pool[qsizetype(random.bounded(int(pool.size())))];
            names << namePool[qsizetype(random.bounded(int(namePool.size())))];
        }
        QTest::addRow("any names %d", row) << paths << names;
    }
}

void TestFrameNames::sameAsTheRuleTakenLiterally()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, names);
    QCOMPARE(distinctFrameNames(paths, names), referenceNames(paths, names));
}

void TestFrameNames::oneFolderPerPeriodAtScale()
{
    // 20,000 files called corr.csv, one folder per period and a few periods
    // nested one level deeper, as 5000 quarters over four data sets.
    QStringList paths;
    QStringList expected;
    for (int set = 0; set < 4; ++set) {
        for (int period = 0; period < 5000; ++period) {
            const QString folder =
                QStringLiteral("%1Q%2").arg(1000 + period / 4).arg(period % 4 + 1);
            paths << QStringLiteral("/data/set%1/%2/corr.csv").arg(set).arg(folder);
            expected << QStringLiteral("set%1/%2/corr.csv").arg(set).arg(folder);
        }
    }
    // A relative path that ends one of them: it is named by its whole path,
    // and the one it ends by a folder more.
    paths << QStringLiteral("set0/1000Q1/corr.csv");
    expected << QStringLiteral("set0/1000Q1/corr.csv");
    expected[0] = QStringLiteral("data/set0/1000Q1/corr.csv");
    const QStringList names(paths.size(), QStringLiteral("corr.csv"));
    const QStringList result = distinctFrameNames(paths, names);
    QCOMPARE(result, expected);
    // And the same for one folder each, without the data sets.
    paths.clear();
    expected.clear();
    for (int period = 0; period < 20000; ++period) {
        const QString folder = QStringLiteral("%1Q%2").arg(1000 + period / 4).arg(period % 4 + 1);
        paths << QStringLiteral("data/%1/corr.csv").arg(folder);
        expected << QStringLiteral("%1/corr.csv").arg(folder);
    }
    QCOMPARE(distinctFrameNames(paths, QStringList(paths.size(), QStringLiteral("corr.csv"))),
             expected);
}

void TestFrameNames::onePathManyTimesAtScale()
{
    // One file given 20,000 times keeps its name; beside its compressed
    // twin, every copy takes the whole path.
    QStringList paths(20000, QStringLiteral("/d/x/corr.csv"));
    QStringList names(paths.size(), QStringLiteral("corr.csv"));
    QCOMPARE(distinctFrameNames(paths, names), names);
    paths << QStringLiteral("/d/x/corr.csv.gz");
    names << QStringLiteral("corr.csv");
    QCOMPARE(distinctFrameNames(paths, names), paths);
}

QTEST_APPLESS_MAIN(TestFrameNames)
#include "tst_frame_names.moc"
