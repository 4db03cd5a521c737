#include <QtTest>

namespace {

QProcessEnvironment offscreen()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

} // namespace

class TestEntryPoint : public QObject
{
    Q_OBJECT

private slots:
    void corvaneStartsAndCloses();
    void runEnds_data();
    void runEnds();
};

void TestEntryPoint::corvaneStartsAndCloses()
{
    QProcess corvane;
    corvane.setProcessEnvironment(offscreen());
    corvane.start(QStringLiteral(CORVANE_BINARY), {});
    QVERIFY(corvane.waitForStarted(10000));

    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains('\n') && timer.elapsed() < 20000) {
        corvane.waitForReadyRead(500);
        output += corvane.readAllStandardOutput();
    }
    QCOMPARE(output, QByteArray("Registering functions\n"));

    // The window is up and the event loop runs until someone ends it.
    QVERIFY(!corvane.waitForFinished(500));
    QCOMPARE(corvane.state(), QProcess::Running);
    corvane.terminate();
    QVERIFY(corvane.waitForFinished(10000));
    QCOMPARE(corvane.state(), QProcess::NotRunning);
    output += corvane.readAllStandardOutput();
    QCOMPARE(output.count("Registering functions"), qsizetype(1));
}

void TestEntryPoint::runEnds_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines");

    // A trailing "..." stands for the module and line prefix of a message.
    QTest::newRow("last window closed") << "close" << 0
                                        << QStringList({ "Registering functions",
                                                         "window destroyed" });
    QTest::newRow("error in a slot")
            << "slot" << 1
            << QStringList({ "Registering functions", "window destroyed",
                             "...Failed in a slot [7]" });
    QTest::newRow("error inside a nested event loop")
            << "nested" << 1
            << QStringList({ "Registering functions", "nested loop ended", "window destroyed",
                             "...Failed in a dialog [9]" });
    QTest::newRow("error while the window is shown")
            << "shown" << 1
            << QStringList({ "Registering functions", "window destroyed",
                             "...Failed while shown [3]" });
    QTest::newRow("error while the window is made")
            << "startup" << 1
            << QStringList({ "Registering functions", "...Failed at start [up]" });
}

void TestEntryPoint::runEnds()
{
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(QStringList, lines);

    QProcess helper;
    helper.setProcessEnvironment(offscreen());
    helper.start(QStringLiteral(EXIT_HELPER), { mode });
    QVERIFY(helper.waitForStarted(10000));
    QVERIFY(helper.waitForFinished(20000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), status);

    const QStringList output = QString::fromUtf8(helper.readAllStandardOutput())
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(output.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QStringLiteral("..."))) {
            QVERIFY2(output[i].startsWith(QStringLiteral("exit_helper - ")), qPrintable(output[i]));
            QVERIFY2(output[i].endsWith(QStringLiteral(" : ") + lines[i].mid(3)),
                     qPrintable(output[i]));
        } else {
            QCOMPARE(output[i], lines[i]);
        }
    }
}

QTEST_GUILESS_MAIN(TestEntryPoint)
#include "tst_entry_point.moc"
