#include "frame/frame_names.h"

#include <QtTest>

class TestFrameNames : public QObject
{
    Q_OBJECT

private slots:
    void namesTellFramesApart_data();
    void namesTellFramesApart();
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

QTEST_APPLESS_MAIN(TestFrameNames)
#include "tst_frame_names.moc"
