/*
 * Checks how the lightness view turns a difference between two values into a colour. The largest
 * magnitude gives a scale, 255 divided by it; value times scale gives an intensity from 0 to 255,
 * and the sign picks the end of the colour pair that white fades into. The rows concentrate on
 * where float arithmetic gets awkward: an overflowed scale, signed zeros, NaN and products just
 * short of 255. Each `_data` slot fills the table that QtTest feeds, row by row, to the test of
 * the same name.
 */
#include "view/compare/lightness_colors.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

} // namespace

// The lightness view's colour rule, without a widget.
class TestLightnessColors : public QObject
{
    Q_OBJECT

private slots:
    void scale_data();
    void scale();
    void greenForm_data();
    void greenForm();
    void color_data();
    void color();
    void blueOrangeColor_data();
    void blueOrangeColor();
    void fullColorMagnitude_data();
    void fullColorMagnitude();
};

void TestLightnessColors::scale_data()
{
    QTest::addColumn<float>("maxAbs");
    QTest::addColumn<bool>("finite");
    QTest::newRow("ordinary magnitude") << 1.7f << true;
    // 255 / FLT_MIN is about 2.2e40, beyond the largest float, so the scale comes out infinite.
    QTest::newRow("no difference above FLT_MIN") << FLT_MIN << false;
    // 255 / 7e-37 exceeds FLT_MAX although the magnitude is above FLT_MIN.
    QTest::newRow("tiny magnitude above FLT_MIN") << 7e-37f << false;
}

void TestLightnessColors::scale()
{
    QFETCH(float, maxAbs);
    // QTEST looks the column up by the type of its first argument, so that type has to be exactly
    // bool here.
    QTEST(bool(std::isfinite(lightnessScale(maxAbs))), "finite");
}

void TestLightnessColors::greenForm_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<bool>("green");
    QTest::newRow("positive") << 0.5f << true;
    QTest::newRow("zero") << 0.0f << true;
    // -0.0f compares equal to 0, so the rule must look at the value and not at the sign bit.
    QTest::newRow("negative zero counts as not negative") << -0.0f << true;
    QTest::newRow("smallest negative") << -std::numeric_limits<float>::denorm_min() << false;
    // Every ordered comparison with NaN is false, so a "not below zero" test sends it to the other
    // form.
    QTest::newRow("not a number takes the red form") << notANumber << false;
}

void TestLightnessColors::greenForm()
{
    QFETCH(float, value);
    QTEST(takesGreenForm(value), "green");
}

void TestLightnessColors::color_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("scale");
    QTest::addColumn<QRgb>("expected");

    // 255 / 1.7f rounds to 150 exactly: 1.7f x 150 is just above 255.
    QTest::newRow("largest magnitude, pure green")
        << 1.7f << lightnessScale(1.7f) << qRgb(0, 255, 0);
    QTest::newRow("largest magnitude, pure red")
        << -1.7f << lightnessScale(1.7f) << qRgb(255, 0, 0);
    // 255 / 0.3f rounds down: the product is 254.99999, one step lighter.
    QTest::newRow("largest magnitude, one step lighter")
        << 0.3f << lightnessScale(0.3f) << qRgb(1, 255, 1);
    // 0.85 x 150 = 127.5..., truncated to 127: c = 128.
    QTest::newRow("half of the largest, green")
        << 0.85f << lightnessScale(1.7f) << qRgb(128, 255, 128);
    QTest::newRow("half of the largest, red")
        << -0.85f << lightnessScale(1.7f) << qRgb(255, 128, 128);
    QTest::newRow("equal values are white") << 0.0f << lightnessScale(1.7f) << qRgb(255, 255, 255);
    QTest::newRow("negative zero is white") << -0.0f << lightnessScale(1.7f) << qRgb(255, 255, 255);
    // 0 x infinity is NaN, so white can't come from the product here; zero has to be recognised
    // before any conversion to an integer.
    QTest::newRow("zero under an overflowed scale is white")
        << 0.0f << lightnessScale(FLT_MIN) << qRgb(255, 255, 255);
    QTest::newRow("negative zero under an overflowed scale is white")
        << -0.0f << lightnessScale(FLT_MIN) << qRgb(255, 255, 255);
    // 1e-39 x infinity is infinity, which must end at intensity 255 instead of being converted as
    // it is.
    QTest::newRow("tiny positive under an overflowed scale is full green")
        << 1e-39f << lightnessScale(FLT_MIN) << qRgb(0, 255, 0);
    QTest::newRow("tiny negative under an overflowed scale is full red")
        << -1e-39f << lightnessScale(FLT_MIN) << qRgb(255, 0, 0);
    QTest::newRow("not a number is full red")
        << notANumber << lightnessScale(1.7f) << qRgb(255, 0, 0);
    QTest::newRow("not a number under an overflowed scale is full red")
        << notANumber << lightnessScale(FLT_MIN) << qRgb(255, 0, 0);
    // An infinite difference makes the scale 0: infinity x 0 has no value.
    QTest::newRow("infinite difference is full colour")
        << -infinity << lightnessScale(infinity) << qRgb(255, 0, 0);
    // The infinite neighbour makes the scale 0, and 5 x 0 = 0 leaves the cell at intensity 0.
    QTest::newRow("finite cell beside an infinite one is white")
        << 5.0f << lightnessScale(infinity) << qRgb(255, 255, 255);
}

void TestLightnessColors::color()
{
    QFETCH(float, value);
    QFETCH(float, scale);
    QTEST(lightnessColor(value, scale), "expected");
    // The default pair through the general rule gives the same colours.
    QTEST(lightnessColor(value, scale, greenRedPair()), "expected");
}

void TestLightnessColors::blueOrangeColor_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QRgb>("expected");

    // Scale 150 (255 / 1.7f): 1.7 is the full colour, 0.85 intensity 127.
    QTest::newRow("largest, first larger: full blue") << 1.7f << qRgb(0, 114, 178);
    QTest::newRow("largest, first smaller: full orange") << -1.7f << qRgb(230, 159, 0);
    // 255 - round(127 x (255 - full) / 255) per channel.
    QTest::newRow("halfway to blue") << 0.85f << qRgb(128, 185, 217);
    // Green shows that the step is rounded: 127 x (255 - 159) / 255 = 47.8 becomes 48, giving 207,
    // where truncation would give 208.
    QTest::newRow("halfway to orange") << -0.85f << qRgb(243, 207, 128);
    QTest::newRow("equal values are white") << 0.0f << qRgb(255, 255, 255);
    QTest::newRow("negative zero is white") << -0.0f << qRgb(255, 255, 255);
    QTest::newRow("not a number is full orange") << notANumber << qRgb(230, 159, 0);
}

void TestLightnessColors::blueOrangeColor()
{
    QFETCH(float, value);
    QTEST(lightnessColor(value, lightnessScale(1.7f), blueOrangePair()), "expected");
}

void TestLightnessColors::fullColorMagnitude_data()
{
    QTest::addColumn<float>("maxAbs");
    QTest::addColumn<float>("full");
    // 255 / 1.7f rounds to 150 exactly and 1.7f x 150 reaches 255.
    QTest::newRow("the largest magnitude itself") << 1.7f << 1.7f;
    // 0.3f x (255 / 0.3f) is 254.99999: the next float up, 0.30000004, is the
    // first at full colour.
    QTest::newRow("one float above the largest") << 0.3f << 0.30000004f;
    // The scale overflows here, so no magnitude marks the start of full colour; 0 stands for that,
    // and the intensity checks are skipped.
    QTest::newRow("no difference") << FLT_MIN << 0.0f;
}

void TestLightnessColors::fullColorMagnitude()
{
    QFETCH(float, maxAbs);
    QFETCH(float, full);
    // The leading :: is needed because the slot of the same name hides the function under test.
    // QCOMPARE tolerates a relative error of about 1e-5 between floats, which can't tell 0.3f from
    // 0.30000004f; the intensity checks below pin the exact float.
    QCOMPARE(::fullColorMagnitude(maxAbs), full);
    // The first magnitude at intensity 255: the float below it is lighter.
    if (full > 0.0f) {
        const float scale = lightnessScale(maxAbs);
        QCOMPARE(lightnessIntensity(full, scale), 255);
        QVERIFY(lightnessIntensity(std::nextafter(full, 0.0f), scale) < 255);
    }
}

// No application object is created, as the tests handle only numbers and QRgb values.
QTEST_APPLESS_MAIN(TestLightnessColors)
#include "tst_lightness_colors.moc"
