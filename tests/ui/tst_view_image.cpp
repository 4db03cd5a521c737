/*
 * Saves charts and difference views as PNG, SVG and PDF, then reads the files back. PNG files must
 * equal the widget's grabbed picture pixel by pixel; SVG and PDF files are searched for sizes and
 * for names kept as text. For a PDF, pdfText first inflates the streams, and pdfShownText then
 * turns the glyph numbers in them back into characters. The tests share one temporary folder, and
 * initTestCase has to register the distance functions before any chart is made. The last tests
 * cover refusals: names that give no format, places that can't be written, and vector pictures
 * with too many shapes.
 */
#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "support/fixture_path.h"
#include "ui/compare/bar_diff.h"
#include "ui/compare/compare_fixtures.h"
#include "ui/compare/lightness_diff.h"
#include "ui/distance_widget.h"
#include "ui/view_image.h"
#include "ui_test_support.h"
#include "view/picture_shapes.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <map>
#include <memory>

namespace {

// Gives an empty array when the file can't be opened, so a missing file fails the caller's content
// checks.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The pixels alone, without the ratio they are shown at.
QImage asRgb(const QImage &image)
{
    // Images of different formats don't compare equal, and a PNG may load in another format than a
    // grab has, so both sides go through here.
    QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    pixels.setDevicePixelRatio(1.0);
    return pixels;
}

// The widget's on-screen picture, as its paint event draws it.
QImage screenPicture(QWidget &widget)
{
    return asRgb(widget.grab().toImage());
}

// Every stream of a PDF, inflated where it is deflated; the rest as it is.
QByteArray pdfText(const QByteArray &pdf)
{
    // Copies the file piece by piece: what precedes a stream, then the stream's content, then on
    // to the next. The words "stream" and "endstream" themselves are dropped.
    QByteArray out;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = pdf.indexOf("stream\n", from);
        if (start < 0)
            break;
        // Skips the 7 characters of "stream" and its line break.
        const qsizetype begin = start + 7;
        const qsizetype end = pdf.indexOf("endstream", begin);
        if (end < 0)
            break;
        out += pdf.mid(from, start - from);
        const QByteArray data = pdf.mid(begin, end - begin);
        // Stays empty when the data isn't zlib or fails to inflate, and the raw bytes are then
        // copied instead. The size prefix is big-endian, 0x01000000 or 16 MiB; its length of 4 is
        // passed explicitly because the literal contains zero bytes.
        QByteArray inflated;
        // A zlib stream starts with 0x78; qUncompress wants the size first,
        // and any bound large enough does.
        if (data.startsWith('\x78'))
            inflated = qUncompress(QByteArray("\x01\x00\x00\x00", 4) + data);
        out += inflated.isEmpty() ? data : inflated;
        // Steps over the 9 characters of "endstream"; a search from inside that word would take
        // its tail for the start of a new stream.
        from = end + 9;
    }
    // Adds what follows the last complete stream; input without streams comes back whole.
    return out + pdf.mid(from);
}

// The characters a PDF shows, in drawing order: the glyphs of its "<...> Tj"
// operators read through the font's ToUnicode ranges.
QString pdfShownText(const QByteArray &text)
{
    // Maps glyph numbers to characters for the whole document, so a later range replaces an
    // earlier one that names the same glyph.
    std::map<uint, QChar> unicode;
    // Matches both ways of writing a range. "<0003> <0005> [<0041> <0042> <0043>]" lists a code
    // for each glyph, "<0003> <0005> <0041>" gives only the first; either maps glyphs 3, 4 and 5
    // to A, B and C.
    const QRegularExpression range(
        QStringLiteral("<([0-9A-F]{4})> <([0-9A-F]{4})> (\\[[^\\]]*\\]|<[0-9A-F]{4}>)"));
    const QString latin = QString::fromLatin1(text);
    for (auto it = range.globalMatch(latin); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const uint first = match.captured(1).toUInt(nullptr, 16);
        const uint last = match.captured(2).toUInt(nullptr, 16);
        const QString target = match.captured(3);
        if (target.startsWith(QLatin1Char('['))) {
            const QStringList codes = target.mid(1, target.size() - 2)
                                          .remove(QLatin1Char('<'))
                                          .remove(QLatin1Char('>'))
                                          .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Bounded by the list as well as by the range, so a list that is too short leaves the
            // remaining glyphs unmapped instead of reading past its end.
            for (uint g = first; g <= last && int(g - first) < codes.size(); ++g)
                unicode[g] = QChar(char16_t(codes[int(g - first)].toUInt(nullptr, 16)));
        } else {
            // Takes the four digits after the opening bracket; the codes then rise by one with
            // each glyph.
            const uint code = target.mid(1, 4).toUInt(nullptr, 16);
            for (uint g = first; g <= last; ++g)
                unicode[g] = QChar(char16_t(code + (g - first)));
        }
    }
    QString shown;
    const QRegularExpression show(QStringLiteral("<([0-9A-F]+)> Tj"));
    for (auto it = show.globalMatch(latin); it.hasNext();) {
        const QString glyphs = it.next().captured(1);
        // Each glyph takes four hex digits, so with the map above "<00030004> Tj" yields "AB". An
        // incomplete group at the end is skipped.
        for (int i = 0; i + 4 <= glyphs.size(); i += 4) {
            const auto found = unicode.find(glyphs.mid(i, 4).toUInt(nullptr, 16));
            // A glyph without a mapping becomes a question mark, so the gap shows in a failed
            // comparison instead of vanishing.
            shown += found == unicode.end() ? QChar(u'?') : found->second;
        }
    }
    // The engine maps the space glyph to a tab.
    return shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// The page size a PDF's single MediaBox gives, in points; empty without one.
QSizeF pdfPageSize(const QByteArray &text)
{
    const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
    const QRegularExpressionMatch match = box.match(QString::fromLatin1(text));
    // The empty QSizeF has width and height -1, which no size check in these tests accepts.
    if (!match.hasMatch())
        return QSizeF();
    return QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
}

} // namespace

// Functions ending in _data fill the table for the test of the same name, which QtTest then runs
// once per row.
class TestViewImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formatFromNameOrFilter_data();
    void formatFromNameOrFilter();
    void chartPngEqualsScreen_data();
    void chartPngEqualsScreen();
    void chartPictureOfHiddenWidget();
    void chartSvgKeepsText();
    void chartPdfKeepsText();
    void diffPngEqualsScreen_data();
    void diffPngEqualsScreen();
    void diffSvgAndPdfKeepText();
    void failedWriteReportsAndKeepsFile();
    void controlCharactersAreShownAsText_data();
    void controlCharactersAreShownAsText();
    void largeVectorPicturesAreRefused_data();
    void largeVectorPicturesAreRefused();

private:
    // Created with the test object and deleted with it. File names recur between rows, so a later
    // save may replace an earlier file.
    QTemporaryDir dir;
};

void TestViewImage::initTestCase()
{
    registerDistanceFunctions();
    // A failure here keeps QtTest from running the tests, which all write to or build on this
    // folder.
    QVERIFY(dir.isValid());
}

void TestViewImage::formatFromNameOrFilter_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("known");
    // The format travels as an int, so the enum needs no registration as a metatype.
    QTest::addColumn<int>("format");

    const QString png = QStringLiteral("PNG image (*.png)");
    const QString svg = QStringLiteral("SVG drawing (*.svg)");
    const QString pdf = QStringLiteral("PDF document (*.pdf)");
    QTest::newRow("png suffix") << "/a/chart.png" << QString() << true << int(ImageFormat::Png);
    QTest::newRow("suffix in capitals")
        << "chart.SVG" << QString() << true << int(ImageFormat::Svg);
    QTest::newRow("suffix beats filter") << "chart.pdf" << png << true << int(ImageFormat::Pdf);
    QTest::newRow("filter without suffix") << "chart" << svg << true << int(ImageFormat::Svg);
    // ".v2" is a suffix but names no format, so the filter decides.
    QTest::newRow("filter for other suffix") << "chart.v2" << pdf << true << int(ImageFormat::Pdf);
    // Only the last part of the path counts: the folder's ".png" must not be taken for the file's
    // suffix.
    QTest::newRow("dot in folder only") << "/a.png/chart" << QString() << false << 0;
    // The 0 in rows that are not known is a filler; the test doesn't read it.
    QTest::newRow("nothing tells") << "chart.jpg" << QString() << false << 0;
    QTest::newRow("unknown filter") << "chart"
                                    << "All files (*)" << false << 0;

    // The dialog's filters are the ones the format is told from.
    QCOMPARE(imageFileFilters(), png + ";;" + svg + ";;" + pdf);
}

void TestViewImage::formatFromNameOrFilter()
{
    QFETCH(QString, path);
    QFETCH(QString, filter);
    QFETCH(bool, known);
    QFETCH(int, format);
    // Given a value so that it is defined whatever the call does; it is compared only when a
    // format was found.
    ImageFormat found = ImageFormat::Png;
    QCOMPARE(imageFormatFor(path, filter, &found), known);
    if (known)
        QCOMPARE(int(found), format);
}

void TestViewImage::chartPngEqualsScreen_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<bool>("zoomed");
    QTest::newRow("600x400") << QSize(600, 400) << false << false;
    QTest::newRow("odd size, highlighted label") << QSize(523, 611) << true << false;
    // Zoom and shift must carry over to the file, which shows the current view and not the default
    // one.
    QTest::newRow("zoomed and shifted") << QSize(480, 480) << true << true;
}

void TestViewImage::chartPngEqualsScreen()
{
    QFETCH(QSize, size);
    QFETCH(bool, highlight);
    QFETCH(bool, zoomed);
    Series series({ 0.0f, 3.0f, 5.0f, 1.5f }, { "first", "second", "third", "fourth" });
    DistanceWidget chart;
    chart.resize(size);
    chart.setFrames(series.frames);
    if (highlight)
        chart.setHighlightedFrame(series.frames[2]);
    if (zoomed)
        chart.setChartView(ChartView { 2, QPoint(17, -9) });
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));

    const QString path = dir.filePath(QStringLiteral("chart.png"));
    QString error;
    QVERIFY2(saveChartImage(chart, path, &error), qPrintable(error));
    QImage saved;
    // Naming the format makes the load fail if the file holds something other than PNG, whatever
    // its suffix says.
    QVERIFY(saved.load(path, "PNG"));
    const QImage screen = screenPicture(chart);
    // Written at the device pixel ratio (2 in the high-density run).
    QCOMPARE(saved.size(), deviceSize(size, chart.devicePixelRatioF()));
    QCOMPARE(asRgb(saved), screen);
    // The picture made in memory is checked apart from the file, so a failure tells drawing from
    // writing.
    QCOMPARE(asRgb(chartPicture(chart)), screen);
    // Not a blank picture: the centre's caption and a red centre node.
    const qreal ratio = chart.devicePixelRatioF();
    QVERIFY(screen.pixelColor(int(size.width() / 2 * ratio), int(size.height() / 2 * ratio))
            == QColor(255, 100, 100));
}

void TestViewImage::chartPictureOfHiddenWidget()
{
    // The report program draws charts it never shows.
    Series series({ 0.0f, 3.0f, 5.0f }, { "a", "b", "c" });
    DistanceWidget hidden;
    // Sized by hand, as no layout or window ever gives this widget a size.
    hidden.resize(300, 200);
    hidden.setFrames(series.frames);
    const QImage picture = asRgb(chartPicture(hidden));
    // The reference: a second chart of the same size and frames that does go on screen.
    DistanceWidget shown;
    shown.resize(300, 200);
    shown.setFrames(series.frames);
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    QCOMPARE(picture, screenPicture(shown));
}

void TestViewImage::chartSvgKeepsText()
{
    // The first name holds the characters XML reserves, so an unescaped name would damage the
    // drawing.
    Series series({ 0.0f, 3.0f, 5.0f }, { "alpha & <beta>", "gamma", "delta" });
    DistanceWidget chart;
    chart.resize(640, 360);
    chart.setFrames(series.frames);
    // Highlighting gives "gamma" a label, so the file has a second text beside the caption.
    chart.setHighlightedFrame(series.frames[1]);

    // No suffix: the filter tells the format.
    const QString path = dir.filePath(QStringLiteral("chart-drawing"));
    QString error;
    QVERIFY2(saveChartImage(chart, path, &error, QStringLiteral("SVG drawing (*.svg)")),
             qPrintable(error));
    const QByteArray svg = readAll(path);
    QVERIFY(svg.contains("<svg"));
    // The viewBox counts widget pixels, one unit each, whatever physical size the file states.
    QVERIFY(svg.contains("width=\"") && svg.contains("viewBox=\"0 0 640 360\""));
    // The sizes are given in millimetres at the screen's resolution.
    const double mm = 640 * 25.4 / chart.logicalDpiX();
    // At 96 dpi, 640 pixels are 169.33 mm. The first form leaves the closing quote out, so further
    // digits may follow; the second expects the six significant digits of number(), as in
    // "169.333mm".
    QVERIFY2(svg.contains(QByteArray("width=\"") + QByteArray::number(mm, 'f', 2))
                 || svg.contains(QByteArray("width=\"") + QByteArray::number(mm) + "mm\""),
             svg.left(600).constData());
    // Caption and label are text elements holding the names, escaped.
    QVERIFY(svg.contains("<text"));
    QVERIFY(svg.contains("Centre: alpha &amp; &lt;beta&gt;"));
    // The second form is looser and accepts whatever tag follows the name.
    QVERIFY(svg.contains(">gamma</text>") || svg.contains(">gamma<"));
    // The node colours are there as fills.
    QVERIFY(svg.contains("#ff6464"));
    QVERIFY(svg.contains("#64ff64"));
}

void TestViewImage::chartPdfKeepsText()
{
    Series series({ 0.0f, 3.0f, 5.0f }, { "alpha", "gamma", "delta" });
    DistanceWidget chart;
    chart.resize(640, 360);
    // No frame is highlighted, so the caption is the only text, and the test can compare
    // everything the page shows.
    chart.setFrames(series.frames);

    const QString path = dir.filePath(QStringLiteral("chart.PDF"));
    QString error;
    // The suffix wins over a filter that names another format.
    QVERIFY2(saveChartImage(chart, path, &error, QStringLiteral("PNG image (*.png)")),
             qPrintable(error));
    const QByteArray pdf = readAll(path);
    QVERIFY(pdf.startsWith("%PDF-"));
    const QByteArray text = pdfText(pdf);
    // One page of the widget's size in points: a widget pixel is one unit.
    const double dpi = chart.logicalDpiX();
    // pdfPageSize reads the first MediaBox it finds, so its answer describes the page only if
    // there is just one.
    QCOMPARE(text.count("/MediaBox"), 1);
    const QSizeF page = pdfPageSize(text);
    // At 96 dpi the page is 640 * 72 / 96 = 480 points wide and 270 high; half a point of slack
    // allows for rounding.
    QVERIFY(qAbs(page.width() - 640 * 72.0 / dpi) < 0.5);
    QVERIFY(qAbs(page.height() - 360 * 72.0 / dpi) < 0.5);
    // The caption is text in an embedded font, not outlines.
    QVERIFY(text.contains("/FontFile2"));
    QCOMPARE(pdfShownText(text), QStringLiteral("Centre: alpha \u00B7 Simple Distance"));
}

void TestViewImage::diffPngEqualsScreen_data()
{
    QTest::addColumn<bool>("lightness");
    QTest::addColumn<QSize>("size");
    QTest::newRow("bar") << false << QSize(500, 420);
    QTest::newRow("lightness") << true << QSize(703, 517);
}

void TestViewImage::diffPngEqualsScreen()
{
    QFETCH(bool, lightness);
    QFETCH(QSize, size);
    // The frames are declared before the view made from them, so they outlive it. Some of beta's
    // values are negative, so both signs are drawn.
    Frame a = fixtures::makeFrame("alpha", 3, { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    Frame b = fixtures::makeFrame("beta", 3, { 9, -8, 7, 6, 5, -4, 3, 2, 1 });
    BarDiff bars(nullptr);
    LightnessDiff grid(nullptr);
    // The cast gives both branches the common base type, so the reference binds to one of the two
    // objects without copying.
    DiffWidget &prototype = lightness ? static_cast<DiffWidget &>(grid) : bars;
    // The prototype serves only to create a view; the new one has no other owner here than the
    // unique_ptr.
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &a, &b }));
    QVERIFY(view);
    view->resize(size);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));

    const QString path = dir.filePath(QStringLiteral("view.png"));
    QString error;
    QVERIFY2(saveDiffImage(*view, path, &error), qPrintable(error));
    QImage saved;
    QVERIFY(saved.load(path));
    QCOMPARE(saved.size(), deviceSize(size, view->devicePixelRatioF()));
    const QImage screen = screenPicture(*view);
    QCOMPARE(asRgb(saved), screen);
    QCOMPARE(asRgb(diffPicture(*view)), screen);
}

void TestViewImage::diffSvgAndPdfKeepText()
{
    Frame a = fixtures::makeFrame("alpha", 2, { 1, 2, 3, 4 });
    Frame b = fixtures::makeFrame("beta", 2, { 4, 3, 2, 1 });
    LightnessDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &a, &b }));
    // The view is never shown: saving needs its size, not a place on screen.
    view->resize(400, 300);

    QString error;
    const QString svgPath = dir.filePath(QStringLiteral("lightness.svg"));
    QVERIFY2(saveDiffImage(*view, svgPath, &error), qPrintable(error));
    const QByteArray svg = readAll(svgPath);
    QVERIFY(svg.contains("viewBox=\"0 0 400 300\""));
    QVERIFY(svg.contains("alpha - beta</text>") || svg.contains(">alpha - beta<"));
    // The concept names label the rows and columns.
    QVERIFY(svg.contains(">A<") && svg.contains(">B<"));

    const QString pdfPath = dir.filePath(QStringLiteral("lightness.pdf"));
    QVERIFY2(saveDiffImage(*view, pdfPath, &error), qPrintable(error));
    const QByteArray pdf = readAll(pdfPath);
    QVERIFY(pdf.startsWith("%PDF-"));
    // The caption first, then the concept names of the columns and rows.
    const QString shown = pdfShownText(pdfText(pdf));
    QVERIFY2(shown.startsWith(QStringLiteral("alpha - beta")), qPrintable(shown));
    // The caption is all lower case, so a capital A or B can come only from the concept names.
    QVERIFY2(shown.contains(QLatin1Char('A')) && shown.contains(QLatin1Char('B')),
             qPrintable(shown));
}

void TestViewImage::failedWriteReportsAndKeepsFile()
{
    Series series({ 0.0f, 1.0f }, { "a", "b" });
    DistanceWidget chart;
    chart.resize(200, 200);
    chart.setFrames(series.frames);

    const QString earlier = dir.filePath(QStringLiteral("earlier.jpg"));
    {
        // The inner scope closes the file, so its content is on disk before the save is tried.
        QFile file(earlier);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier content");
    }
    // A name no format is told from writes nothing.
    QString error;
    // ".jpg" gives no format and no filter is passed, so the call must fail before touching the
    // file, with a message that names a suffix it would accept.
    QVERIFY(!saveChartImage(chart, earlier, &error));
    QVERIFY(error.contains(QStringLiteral(".png")));
    QCOMPARE(readAll(earlier), QByteArray("earlier content"));

    // A folder that cannot exist, under a plain file.
    error.clear();
    // The suffix is fine this time, so the failure comes from the path: a regular file can't
    // contain another.
    QVERIFY(!saveChartImage(chart, earlier + QStringLiteral("/chart.png"), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(earlier), QByteArray("earlier content"));

    // A folder in the place of the file stays a folder.
    const QString folder = dir.filePath(QStringLiteral("taken.svg"));
    // The folder's name ends in ".svg", so the format is found and only the write itself can fail.
    QVERIFY(QDir().mkpath(folder));
    // Cleared before each further attempt, so a message found afterwards belongs to that attempt.
    error.clear();
    QVERIFY(!saveChartImage(chart, folder, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(folder).isDir());
}

void TestViewImage::controlCharactersAreShownAsText_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("format");
    // Two views in two formats make four rows, with tags such as "chart svg".
    for (const char *view : { "chart", "lightness" }) {
        for (const char *format : { "svg", "pdf" })
            QTest::addRow("%s %s", view, format) << view << format;
    }
}

void TestViewImage::controlCharactersAreShownAsText()
{
    QFETCH(QString, view);
    QFETCH(QString, format);
    // Frame names hold a control character and a terminal escape; the
    // lightness view's first concept name holds a bell.
    const QString labelled = writeFixture(dir, QStringLiteral("labelled.csv"),
                                          QByteArray(",a\x07"
                                                     "b,c\n0,1\n1,0\n"));
    // The fixture's literal is split after \x07 because the escape would otherwise take the
    // following "b" as another hex digit.
    Frame first;
    first.load(labelled);
    first.setName(QStringLiteral("one\x01two"));
    // The copy keeps the concept names. Its cell (0, 1) then changes from 1 to 5, so the two
    // frames differ.
    Frame second(first);
    second.cell(0, 1) = 5.0f;
    second.setName(QStringLiteral("esc\x1b[31m"));

    const QString path = dir.filePath(view + QLatin1Char('.') + format);
    QString error;
    // Stays null in the chart rows. Both widgets come after the frames they refer to, so they are
    // destroyed first.
    std::unique_ptr<DiffWidget> diff;
    DistanceWidget chart;
    QStringList shown;
    if (view == QLatin1String("chart")) {
        chart.resize(500, 400);
        chart.setFrames({ &first, &second });
        chart.setHighlightedFrame(&second);
        QVERIFY2(saveChartImage(chart, path, &error), qPrintable(error));
        // A control character is expected as a backslash, an x and two capital hex digits: 0x01
        // becomes \x01 and 0x1b becomes \x1B.
        shown << QStringLiteral("Centre: one\\x01two \u00B7 Simple Distance")
              << QStringLiteral("esc\\x1B[31m");
    } else {
        LightnessDiff prototype(nullptr);
        diff.reset(prototype.createDiff({ &first, &second }));
        diff->resize(500, 400);
        QVERIFY2(saveDiffImage(*diff, path, &error), qPrintable(error));
        shown << QStringLiteral("one\\x01two - esc\\x1B[31m") << QStringLiteral("a\\x07b");
    }

    const QByteArray bytes = readAll(path);
    QString text;
    if (format == QLatin1String("svg")) {
        // Well-formed XML, with the names in their visible form as text.
        QXmlStreamReader xml(bytes);
        // Gathers the character data of all elements into one string; the reader has already
        // resolved the entities.
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::Characters)
                text += xml.text();
        }
        // atEnd() is also true after a parse error, so leaving the loop doesn't yet prove the XML
        // well-formed.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    } else {
        text = pdfShownText(pdfText(bytes));
    }
    for (const QString &name : shown)
        QVERIFY2(text.contains(name), qPrintable(text));
    // The visible form alone isn't enough: the raw characters must be gone too, and XML 1.0 allows
    // none of these three.
    for (const char control : { '\x01', '\x07', '\x1b' })
        QVERIFY(!text.contains(QLatin1Char(control)));
}

void TestViewImage::largeVectorPicturesAreRefused_data()
{
    QTest::addColumn<bool>("lightness");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("written");
    // A picture too large for SVG or PDF must still be written as PNG, since its pixels don't grow
    // in number with the shapes.
    for (const bool lightness : { false, true }) {
        const char *view = lightness ? "lightness" : "bar";
        QTest::addRow("%s svg", view) << lightness << "svg" << false;
        QTest::addRow("%s pdf", view) << lightness << "pdf" << false;
        QTest::addRow("%s png", view) << lightness << "png" << true;
    }
}

void TestViewImage::largeVectorPicturesAreRefused()
{
    QFETCH(bool, lightness);
    QFETCH(QString, format);
    QFETCH(bool, written);
    // The fewest concepts whose difference grid alone passes the limit; the
    // bars of two frames are twice as many.
    int n = 1;
    // Tries sizes upwards and stops at the first whose count exceeds the limit, so the frames stay
    // as small as the test allows.
    while (lightnessShapes(n) <= maxVectorShapes)
        ++n;
    Frame a;
    a.init(n);
    a.setName(QStringLiteral("a"));
    // Copied after init, so both frames have the same size; the single changed cell below gives
    // them a difference.
    Frame b(a);
    b.setName(QStringLiteral("b"));
    b.cell(0, 1) = 1.0f;
    BarDiff bars(nullptr);
    LightnessDiff grid(nullptr);
    DiffWidget &prototype = lightness ? static_cast<DiffWidget &>(grid) : bars;
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &a, &b }));
    view->resize(300, 300);
    // Confirms the premise for either view; below the limit a successful save would be no error.
    QVERIFY(view->pictureShapes() > maxVectorShapes);

    const QString path = dir.filePath(QStringLiteral("large.") + format);
    QString error;
    QCOMPARE(saveDiffImage(*view, path, &error), written);
    // A refused save must leave no file, not even an empty one.
    QCOMPARE(QFileInfo::exists(path), written);
    if (!written) {
        // The message has to be the shared refusal text for this view's own count; the next two
        // checks make sure it also names the way out and the limit.
        QCOMPARE(error, vectorShapesRefusal(view->pictureShapes()));
        QVERIFY(error.contains(QStringLiteral("save it as PNG instead")));
        QVERIFY(error.contains(QString::number(maxVectorShapes)));
    }
}

QTEST_MAIN(TestViewImage)
#include "tst_view_image.moc"
