/*
 * Checks how a drawing turns into an image in memory, into encoded bytes and into a file. Apart
 * from the deviceSize test, each test hands a canvas and a drawer to rasterPicture, encodePicture
 * or savePicture, which call the drawer back with a painter and a flag that tells raster from
 * vector output. SquareDrawer records those calls, so a test sees both the result and whether a
 * refusal came before any drawing. Failures come back as false with a text in the error string, or
 * as a null image from rasterPicture.
 */
#include "view/picture_encoding.h"

#include "view/picture_shapes.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QRgb red = qRgb(220, 0, 0);

// Fills (10, 10, 20, 20) in canvas units and counts its calls, telling how
// it was asked to draw.
struct SquareDrawer
{
    int calls = 0;
    bool lastRaster = false;

    PictureDrawer drawer()
    {
        // The returned drawer holds a pointer to this object, so the SquareDrawer must outlive it.
        // Each call to drawer() wraps the same counters anew, which is why two drawings in one
        // test add up in calls.
        return paintedBy([this](QPainter &painter, bool raster) {
            ++calls;
            lastRaster = raster;
            painter.fillRect(QRect(10, 10, 20, 20), QColor(red));
        });
    }
};

PictureCanvas canvasOf(QSize size, qreal ratio)
{
    PictureCanvas canvas;
    canvas.size = size;
    canvas.ratio = ratio;
    canvas.dpi = 96;
    canvas.title = QStringLiteral("A square");
    return canvas;
}

} // namespace

// Lets Qt Test keep an ImageFormat in a table column, where values are stored by their registered
// type. It has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(ImageFormat)

class TestPictureEncoding : public QObject
{
    Q_OBJECT

private slots:
    void deviceSizeRoundsUp_data();
    void deviceSizeRoundsUp();
    void rasterPictureIsDrawnAtItsRatio_data();
    void rasterPictureIsDrawnAtItsRatio();
    void pngHoldsTheRasterPicture();
    void vectorFormatsDrawForAVectorDevice_data();
    void vectorFormatsDrawForAVectorDevice();
    void canvasWithoutAreaIsRefused();
    void savePictureWritesTheNamedFormat();
    void savePictureRefusesLargeVectorPictures();
    void savePictureRefusesAnUnknownFormat();
};

void TestPictureEncoding::deviceSizeRoundsUp_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("ratio 1") << QSize(201, 103) << 1.0 << QSize(201, 103);
    QTest::newRow("ratio 2") << QSize(201, 103) << 2.0 << QSize(402, 206);
    // 201 * 1.5 = 301.5 and 103 * 1.5 = 154.5. Cutting off the fraction would lose the half pixel
    // at the right and bottom edges, so the sides go up to 302 and 155.
    QTest::newRow("ratio 1.5 rounds up") << QSize(201, 103) << 1.5 << QSize(302, 155);
}

void TestPictureEncoding::deviceSizeRoundsUp()
{
    QFETCH(QSize, size);
    QFETCH(qreal, ratio);
    QFETCH(QSize, expected);
    QCOMPARE(deviceSize(size, ratio), expected);
}

void TestPictureEncoding::rasterPictureIsDrawnAtItsRatio_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1") << 1.0;
    QTest::newRow("2") << 2.0;
}

void TestPictureEncoding::rasterPictureIsDrawnAtItsRatio()
{
    QFETCH(qreal, ratio);
    SquareDrawer square;
    const QImage image = rasterPicture(canvasOf(QSize(50, 40), ratio), square.drawer());
    QCOMPARE(square.calls, 1);
    QVERIFY(square.lastRaster);
    QCOMPARE(image.size(), QSize(50, 40) * ratio);
    // The square in canvas units lands at `ratio` device pixels per unit, on white.
    QCOMPARE(image.pixel(QPoint(11, 11) * ratio), red);
    // At ratio 2 the square covers device pixels 20 to 59 on both axes: (58, 58) is still red,
    // while (62, 40) is past its right edge. QImage::pixel counts device pixels whatever the
    // image's ratio, hence the multiplication.
    QCOMPARE(image.pixel(QPoint(29, 29) * ratio), red);
    QCOMPARE(image.pixel(QPoint(31, 20) * ratio), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(QPoint(5, 5) * ratio), qRgb(255, 255, 255));
}

void TestPictureEncoding::pngHoldsTheRasterPicture()
{
    SquareDrawer square;
    const PictureCanvas canvas = canvasOf(QSize(50, 40), 2.0);
    QByteArray data;
    QString error;
    QVERIFY(encodePicture(canvas, ImageFormat::Png, square.drawer(), &data, &error));
    QVERIFY(square.lastRaster);
    QImage decoded;
    QVERIFY(decoded.loadFromData(data, "PNG"));
    // The same pixels; a PNG does not keep the pixel ratio.
    QImage expected = rasterPicture(canvas, square.drawer()).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(expected.devicePixelRatio(), 2.0);
    expected.setDevicePixelRatio(1.0);
    QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), expected);
}

void TestPictureEncoding::vectorFormatsDrawForAVectorDevice_data()
{
    QTest::addColumn<ImageFormat>("format");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("SVG") << ImageFormat::Svg << QByteArray("<?xml");
    QTest::newRow("PDF") << ImageFormat::Pdf << QByteArray("%PDF");
}

void TestPictureEncoding::vectorFormatsDrawForAVectorDevice()
{
    QFETCH(ImageFormat, format);
    QFETCH(QByteArray, start);
    SquareDrawer square;
    QByteArray data;
    QVERIFY(encodePicture(canvasOf(QSize(50, 40), 2.0), format, square.drawer(), &data, nullptr));
    QCOMPARE(square.calls, 1);
    QVERIFY(!square.lastRaster);
    QVERIFY(data.startsWith(start));
    if (format == ImageFormat::Svg) {
        // The canvas's size in its units, whatever the pixel ratio, and its title.
        QVERIFY(data.contains("viewBox=\"0 0 50 40\""));
        QVERIFY(data.contains("<title>A square</title>"));
    }
}

void TestPictureEncoding::canvasWithoutAreaIsRefused()
{
    SquareDrawer square;
    QByteArray data;
    QString error;
    QVERIFY(!encodePicture(canvasOf(QSize(0, 40), 1.0), ImageFormat::Png, square.drawer(), &data,
                           &error));
    QCOMPARE(error, QStringLiteral("The view has no area to draw"));
    // The refusal comes before the drawer runs. This check stands ahead of the rasterPicture call
    // below, so it speaks for encodePicture alone.
    QCOMPARE(square.calls, 0);
    QVERIFY(rasterPicture(canvasOf(QSize(50, 0), 1.0), square.drawer()).isNull());
}

void TestPictureEncoding::savePictureWritesTheNamedFormat()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SquareDrawer square;
    // The name's suffix wins over the filter.
    const QString path = folder.filePath(QStringLiteral("square.PNG"));
    QString error;
    // The suffix is matched without regard to case: .PNG gives a PNG although the filter names
    // SVG.
    QVERIFY(savePicture(canvasOf(QSize(50, 40), 1.0), 1, path, &error,
                        QStringLiteral("SVG drawing (*.svg)"), square.drawer()));
    QImage saved;
    QVERIFY(saved.load(path, "PNG"));
    QCOMPARE(saved.pixel(20, 20), red);
    // A name without a known suffix takes the filter's format.
    const QString svgPath = folder.filePath(QStringLiteral("square"));
    QVERIFY(savePicture(canvasOf(QSize(50, 40), 1.0), 1, svgPath, &error,
                        QStringLiteral("SVG drawing (*.svg)"), square.drawer()));
    // The file is found under the bare name it was given; no suffix is added for the chosen
    // format.
    QFile svg(svgPath);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QVERIFY(svg.readAll().startsWith("<?xml"));
}

void TestPictureEncoding::savePictureRefusesLargeVectorPictures()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SquareDrawer square;
    for (const char *name : { "large.svg", "large.pdf" }) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QString error;
        // The shape count is what the caller states and is not taken from the drawing: this drawer
        // makes one square and is refused all the same. One above maxVectorShapes is enough, and
        // the message must be the one for that count.
        QVERIFY(!savePicture(canvasOf(QSize(50, 40), 1.0), maxVectorShapes + 1, path, &error,
                             QString(), square.drawer()));
        QCOMPARE(error, vectorShapesRefusal(maxVectorShapes + 1));
        QVERIFY(!QFile::exists(path));
    }
    QCOMPARE(square.calls, 0);
    // PNG has no such limit.
    QString error;
    QVERIFY(savePicture(canvasOf(QSize(50, 40), 1.0), maxVectorShapes + 1,
                        folder.filePath(QStringLiteral("large.png")), &error, QString(),
                        square.drawer()));
}

void TestPictureEncoding::savePictureRefusesAnUnknownFormat()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SquareDrawer square;
    const QString path = folder.filePath(QStringLiteral("square.bmp"));
    QString error;
    // The suffix names no known format and the empty filter offers none to fall back on, so the
    // call fails before it draws or creates a file.
    QVERIFY(
        !savePicture(canvasOf(QSize(50, 40), 1.0), 1, path, &error, QString(), square.drawer()));
    QVERIFY(error.startsWith(QStringLiteral("Unknown image format")));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(square.calls, 0);
}

QTEST_MAIN(TestPictureEncoding)
#include "tst_picture_encoding.moc"
