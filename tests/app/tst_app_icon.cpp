/*
 * Checks that corvaneIcon() gives the built-in drawing, pixel for pixel, when no icon theme
 * answers, and a theme's icon when one does. QtTest runs init() before each test function and data
 * row, which points the icon lookup at a temporary directory. That directory is empty until the
 * theme test writes a small theme into it.
 */
#include "app/app_icon.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The icon as drawn from its source file, at the same size.
QImage renderSource(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so the clear corners depend on this fill.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(CORVANE_ICON_SOURCE));
    // The null image lets the caller tell an unreadable source from a drawing that differs.
    if (!renderer.isValid())
        return {};
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// True only when every byte was accepted. The QFile closes on return, so the content is flushed
// before the caller goes on.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestAppIcon : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void builtInIconIsTheSourceDrawing_data();
    void builtInIconIsTheSourceDrawing();
    void themeIconComesFirst();

private:
    // Lives as long as the test object, so files written by one test function are still there for
    // the next.
    QTemporaryDir themes;
};

void TestAppIcon::init()
{
    // No installed icon theme may answer, not even a copy of Corvane's own.
    QVERIFY(themes.isValid());
    QIcon::setThemeSearchPaths({ themes.path() });
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(QString());
}

void TestAppIcon::builtInIconIsTheSourceDrawing_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("menu 16") << 16;
    QTest::newRow("launcher 48") << 48;
    QTest::newRow("large 256") << 256;
}

void TestAppIcon::builtInIconIsTheSourceDrawing()
{
    QFETCH(int, size);
    const QIcon icon = corvaneIcon();
    QVERIFY(!icon.isNull());
    const QImage drawn =
        icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // QIcon may return a smaller pixmap than asked for, and the pixel reads at size - 1 would then
    // fall outside the image.
    QCOMPARE(drawn.size(), QSize(size, size));

    // A rounded square: clear in the corners, opaque around the centre node.
    QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(drawn.pixel(size - 1, size - 1)), 0);
    QCOMPARE(qAlpha(drawn.pixel(size / 2, size / 2)), 255);

    const QImage source = renderSource(size);
    QVERIFY2(!source.isNull(), CORVANE_ICON_SOURCE);
    QCOMPARE(drawn, source);
}

void TestAppIcon::themeIconComesFirst()
{
    // An icon theme that draws Corvane's icon as a plain red square.
    const QString apps = themes.filePath(QStringLiteral("corvane-test/scalable/apps"));
    QVERIFY(QDir().mkpath(apps));
    QVERIFY(writeFile(themes.filePath(QStringLiteral("corvane-test/index.theme")),
                      "[Icon Theme]\nName=Corvane test\nDirectories=scalable/apps\n\n"
                      "[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n"));
    QVERIFY(writeFile(apps + QLatin1Char('/') + corvaneAppId() + QStringLiteral(".svg"),
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                      "<rect width=\"64\" height=\"64\" fill=\"#ff0000\"/></svg>"));
    // Selected once the index and the SVG are on disk, so that the lookup can find them.
    QIcon::setThemeName(QStringLiteral("corvane-test"));

    const QImage drawn = corvaneIcon().pixmap(64, 64).toImage();
    // The corner tells the two icons apart: it is clear in the built-in drawing, so opaque red
    // there comes from the theme.
    QCOMPARE(drawn.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(drawn.pixel(32, 32), qRgb(255, 0, 0));
}

QTEST_MAIN(TestAppIcon)
#include "tst_app_icon.moc"
