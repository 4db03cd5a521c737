#include "app/version.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

// The installed files name each other: the desktop entry names the program and
// the icon, the AppStream data names the desktop entry, and both the AppStream
// data and the manual page carry the version. These checks keep the names and
// the version in step with the build.
namespace {

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The keys of the desktop entry's [Desktop Entry] group.
QMap<QString, QString> desktopEntry(const QString &text)
{
    QMap<QString, QString> keys;
    bool inGroup = false;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inGroup && equals > 0)
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

// The text of every <tag> element of an XML text.
QStringList elements(const QString &xml, const QString &tag)
{
    QStringList texts;
    const QRegularExpression pattern(QStringLiteral("<%1(\\s[^>]*)?>([^<]*)</%1>").arg(tag));
    for (const QRegularExpressionMatch &match : pattern.globalMatch(xml))
        texts << match.captured(2).trimmed();
    return texts;
}

} // namespace

class TestDesktopFiles : public QObject
{
    Q_OBJECT

private slots:
    void desktopEntryStartsTheProgramWithItsIcon();
    void appStreamDataDescribesThisBuild();
    void manualPageCarriesTheVersion_data();
    void manualPageCarriesTheVersion();
};

void TestDesktopFiles::desktopEntryStartsTheProgramWithItsIcon()
{
    const QString source = QStringLiteral(CORVANE_PACKAGING_SOURCE);
    const QString id = QStringLiteral(CORVANE_APP_ID);
    const QString text = readText(source + QLatin1Char('/') + id + QStringLiteral(".desktop"));
    QVERIFY(!text.isEmpty());
    const QMap<QString, QString> entry = desktopEntry(text);

    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    // The program is found on the PATH by the name it is installed under, and
    // is given the chosen files (%F) to open.
    const QStringList exec = entry.value(QStringLiteral("Exec")).split(QLatin1Char(' '));
    QCOMPARE(exec, QStringList({ QStringLiteral(CORVANE_PROGRAM), QStringLiteral("%F") }));
    // The icon is looked up in the theme by the id; that file must exist.
    QCOMPARE(entry.value(QStringLiteral("Icon")), id);
    QVERIFY(QFile::exists(source + QLatin1Char('/') + id + QStringLiteral(".svg")));
}

void TestDesktopFiles::appStreamDataDescribesThisBuild()
{
    const QString id = QStringLiteral(CORVANE_APP_ID);
    const QString xml = readText(QStringLiteral(CORVANE_METAINFO));
    QVERIFY(!xml.isEmpty());
    QCOMPARE(elements(xml, QStringLiteral("id")), QStringList(id));
    QCOMPARE(elements(xml, QStringLiteral("launchable")),
             QStringList(id + QStringLiteral(".desktop")));
    QCOMPARE(elements(xml, QStringLiteral("binary")), QStringList(QStringLiteral(CORVANE_PROGRAM)));

    // The newest release, listed first, is this version.
    const QRegularExpressionMatch release =
        QRegularExpression(QStringLiteral("<release\\s+version=\"([^\"]*)\"")).match(xml);
    QVERIFY(release.hasMatch());
    QCOMPARE(release.captured(1), QStringLiteral(CORVANE_VERSION));
}

void TestDesktopFiles::manualPageCarriesTheVersion_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("corvane") << QStringLiteral(CORVANE_MANUAL) << QStringLiteral("CORVANE");
    QTest::newRow("corvane-report")
        << QStringLiteral(CORVANE_REPORT_MANUAL) << QStringLiteral("CORVANE-REPORT");
}

void TestDesktopFiles::manualPageCarriesTheVersion()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    const QString page = readText(path);
    QVERIFY(!page.isEmpty());
    const QRegularExpression heading(QStringLiteral("^\\.TH ") + name
                                         + QStringLiteral(" 1 \"[0-9-]+\" \"([^\"]*)\""),
                                     QRegularExpression::MultilineOption);
    const QRegularExpressionMatch title = heading.match(page);
    QVERIFY(title.hasMatch());
    QCOMPARE(title.captured(1), QStringLiteral("corvane " CORVANE_VERSION));
}

QTEST_MAIN(TestDesktopFiles)
#include "tst_desktop_files.moc"
