/*
 * Checks a square table of float cells with named concepts: its creation, access, copying,
 * borrowed storage, comparison and subtraction. Most checks start from a frame whose cell values
 * encode their row and column, so a wrong index shows up as a wrong number. Calls expected to be
 * refused run inside a lambda handed to raisedMessage, and the text that comes back is compared
 * whole, so the wording of messages is part of what is fixed here. Table-driven checks take their
 * rows from the slot of the same name ending in _data. The frames are local to each check, so no
 * check depends on another having run.
 */
#include "frame/frame.h"
#include "support/raised_message.h"

#include <QtTest>

#include <vector>

namespace {

// A frame of n generated concepts whose cell (r, c) holds r * 10 + c.
Frame numberedFrame(int n, const QString &name = QStringLiteral("numbered"))
{
    Frame frame;
    frame.init(n);
    // The name is set after init because init leaves the name empty.
    frame.setName(name);
    // Row 1, column 2 holds 12, whatever n is, while its place in storage is 1 * n + 2. For n = 0
    // the loops do not run and nothing is written.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            frame.data()[r * n + c] = float(r * 10 + c);
    return frame;
}

std::vector<QString> namesOf(const Frame &frame)
{
    std::vector<QString> names;
    frame.concepts(names);
    return names;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot ending in _data is not run as a test: it fills the table, and its partner then runs once
// for each row.
class TestFrame : public QObject
{
    Q_OBJECT

private slots:
    void defaultFrameIsEmptyWithNullName();
    void clearLeavesEmptyNonNullName();
    void cellBoundsAreChecked_data();
    void cellBoundsAreChecked();
    void conceptNameBoundsAreChecked_data();
    void conceptNameBoundsAreChecked();
    void cellAddressesRowMajorStorage();
    void writableCellChangesOnlyItsElement();
    void cellByConceptNames();
    void cellByConceptNamesReportsMissingName_data();
    void cellByConceptNamesReportsMissingName();
    void copiesAreDeep();
    void viewedCellsStayTheCallers();
    void selfAssignmentChangesNothing();
    void conceptsReplacesTheCallersList();
    void compatibility_data();
    void compatibility();
    void checkCompatibleNamesBothFrames();
    void differenceSubtractsCellByCell();
    void differenceOfIncompatibleFramesLeavesOutputUntouched();
    void initGeneratesSpreadsheetNames_data();
    void initGeneratesSpreadsheetNames();
    void nextConceptName_data();
    void nextConceptName();
};

void TestFrame::defaultFrameIsEmptyWithNullName()
{
    const Frame frame;
    QCOMPARE(frame.conceptCount(), 0);
    // Null, not just empty: this tells a frame that was never filled from one that was cleared.
    QVERIFY(frame.name().isNull());
    QVERIFY(frame.data() == nullptr);
    // With no concepts even index 0 is out of range, so the refusal has to come before the null
    // storage is touched.
    QCOMPARE(messageText(raisedMessage([&] { frame.cell(0, 0); })),
             QStringLiteral("index [0] is out of bounds"));
}

void TestFrame::clearLeavesEmptyNonNullName()
{
    Frame frame = numberedFrame(3);
    frame.clear();
    QCOMPARE(frame.conceptCount(), 0);
    QVERIFY(frame.name().isEmpty());
    // isEmpty is true for a null string as well, so this second check is what separates the two
    // states.
    QVERIFY(!frame.name().isNull());
    QVERIFY(frame.data() == nullptr);
    QVERIFY(namesOf(frame).empty());
}

// Row and column messages differ in their first word, so the expected text also tells which of the
// two indices was refused. Valid indices for the three concepts used are 0 to 2.
void TestFrame::cellBoundsAreChecked_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");

    QTest::newRow("row at count") << 3 << 0 << "index [3] is out of bounds";
    QTest::newRow("column at count") << 0 << 3 << "indes [3] is out of bounds";
    // The row is checked before the column: with 5 and 7 the message gives 5.
    QTest::newRow("both out: the row is reported") << 5 << 7 << "index [5] is out of bounds";
    QTest::newRow("row at count, column in range") << 3 << 3 << "index [3] is out of bounds";
    QTest::newRow("negative row") << -1 << 0 << "index [-1] is out of bounds";
    QTest::newRow("negative column") << 1 << -2 << "indes [-2] is out of bounds";
    // The lowest int has no positive counterpart in int, so the check and the message must handle
    // it without negating it.
    QTest::newRow("most negative row") << INT_MIN << 0 << "index [-2147483648] is out of bounds";
}

void TestFrame::cellBoundsAreChecked()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, expected);
    Frame frame = numberedFrame(3);
    // The const reference selects the const overload of cell, which must refuse the same indices
    // with the same text as the writable one.
    const Frame &constFrame = frame;
    QCOMPARE(messageText(raisedMessage([&] { frame.cell(row, column); })), expected);
    QCOMPARE(messageText(raisedMessage([&] { constFrame.cell(row, column); })), expected);
}

void TestFrame::conceptNameBoundsAreChecked_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("at count") << 3;
    QTest::newRow("far above") << 1000;
    QTest::newRow("negative") << -1;
}

void TestFrame::conceptNameBoundsAreChecked()
{
    QFETCH(int, index);
    const Frame frame = numberedFrame(3);
    QCOMPARE(messageText(raisedMessage([&] { frame.conceptName(index); })),
             QStringLiteral("index [%1] is out of bounds").arg(index));
}

void TestFrame::cellAddressesRowMajorStorage()
{
    const Frame frame = numberedFrame(3);
    // Taking addresses shows that cell returns a reference into the storage, not a copy. Row 2,
    // column 2 of three columns lies at 2 * 3 + 2 = 8.
    QCOMPARE(&frame.cell(2, 2), frame.data() + 8);
    QCOMPARE(&frame.cell(1, 0), frame.data() + 3);
    QCOMPARE(frame.cell(2, 1), 21.0f);
    QCOMPARE(frame.conceptName(2), QStringLiteral("C"));
}

void TestFrame::writableCellChangesOnlyItsElement()
{
    Frame frame = numberedFrame(3);
    // Serves as the reference for all nine cells, which works only because a copy has storage of
    // its own.
    const Frame before = frame;
    frame.cell(1, 2) = -7.5f;
    for (int i = 0; i < 9; ++i) {
        const float expected = i == 1 * 3 + 2 ? -7.5f : before.data()[i];
        QCOMPARE(frame.data()[i], expected);
    }
}

void TestFrame::cellByConceptNames()
{
    Frame frame = numberedFrame(3);
    // B is index 1 and C is index 2, so the value is 1 * 10 + 2 = 12. Swapped names would give 21.
    QCOMPARE(frame.cell(QStringLiteral("B"), QStringLiteral("C")), 12.0f);
    frame.cell(QStringLiteral("C"), QStringLiteral("A")) = 99.0f;
    QCOMPARE(frame.cell(2, 0), 99.0f);
}

void TestFrame::cellByConceptNamesReportsMissingName_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");
    QTest::newRow("row missing") << "Z"
                                 << "A"
                                 << "Failed to find concept [Z]";
    QTest::newRow("column missing") << "A"
                                    << "b"
                                    << "Failed to find concept [b]";
    // The %s must come through unchanged: a missing name is put into the message as text and is
    // not read as a format.
    QTest::newRow("both missing: the row is reported") << "X%s"
                                                       << "Y"
                                                       << "Failed to find concept [X%s]";
    QTest::newRow("case matters") << "a"
                                  << "A"
                                  << "Failed to find concept [a]";
}

void TestFrame::cellByConceptNamesReportsMissingName()
{
    QFETCH(QString, row);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    Frame frame = numberedFrame(3);
    const Frame &constFrame = frame;
    QCOMPARE(messageText(raisedMessage([&] { frame.cell(row, column); })), expected);
    QCOMPARE(messageText(raisedMessage([&] { constFrame.cell(row, column); })), expected);
}

void TestFrame::copiesAreDeep()
{
    Frame source = numberedFrame(3, QStringLiteral("source"));
    Frame copied(source);
    Frame assigned;
    // Starts with 25 cells, so the assignment has to replace content of another size, not just
    // fill an empty frame.
    assigned.init(5);
    assigned = source;

    for (Frame *copy : { &copied, &assigned }) {
        QVERIFY(copy->data() != source.data());
        QCOMPARE(copy->conceptCount(), 3);
        QCOMPARE(copy->name(), QStringLiteral("source"));
        QCOMPARE(namesOf(*copy), namesOf(source));
        for (int i = 0; i < 9; ++i)
            QCOMPARE(copy->data()[i], source.data()[i]);
        // Written only after this copy has been compared. If a copy shared its cells with the
        // source, the check after the loop would find 1000 there instead of 1.
        copy->cell(0, 1) = 1000.0f;
    }
    QCOMPARE(source.cell(0, 1), 1.0f);
}

void TestFrame::viewedCellsStayTheCallers()
{
    // Each cell holds its own position, so row 1, column 2 reads 1 * 3 + 2 = 5. The vector is
    // declared before the frame that views it and so outlives it; it must not be resized while
    // viewed, as that could move the cells.
    std::vector<float> cells = { 0, 1, 2, 3, 4, 5, 6, 7, 8 };
    const std::vector<QString> concepts = { QStringLiteral("x"), QStringLiteral("y"),
                                            QStringLiteral("z") };
    Frame viewing;
    // Gives the frame storage of its own first, so that viewCells has to replace it.
    viewing.init(4);
    viewing.viewCells(cells.data(), concepts);
    QVERIFY(viewing.data() == cells.data());
    QCOMPARE(viewing.conceptCount(), 3);
    QVERIFY(namesOf(viewing) == concepts);
    QCOMPARE(viewing.cell(QStringLiteral("y"), QStringLiteral("z")), 5.0f);
    cells[5] = 50.0f; // read where they lie
    QCOMPARE(viewing.cell(1, 2), 50.0f);

    // A copy owns its cells; the view, cleared or loaded anew, never
    // releases the caller's (under AddressSanitizer a release would fail).
    Frame copied(viewing);
    QVERIFY(copied.data() != cells.data());
    QCOMPARE(copied.cell(1, 2), 50.0f);
    viewing.clear();
    QVERIFY(viewing.data() == nullptr);
    viewing.viewCells(cells.data(), concepts);
    // Filling a viewing frame again must give it new storage instead of writing generated content
    // over the caller's cells.
    viewing.init(2);
    QVERIFY(viewing.data() != cells.data());
    // Leaves the frame viewing at the end, so its destructor too runs while the cells belong to
    // the vector.
    viewing.viewCells(cells.data(), concepts);
    QCOMPARE(cells[5], 50.0f);
}

void TestFrame::selfAssignmentChangesNothing()
{
    Frame frame = numberedFrame(2, QStringLiteral("self"));
    const float *storage = frame.data();
    Frame &alias = frame;
    frame = alias;
    // The same address shows that the cells were not released and allocated again.
    QCOMPARE(frame.data(), storage);
    QCOMPARE(frame.name(), QStringLiteral("self"));
    QCOMPARE(frame.cell(1, 0), 10.0f);
}

void TestFrame::conceptsReplacesTheCallersList()
{
    const Frame frame = numberedFrame(2);
    // Longer than the two names to come, so appending to the list or overwriting only its start
    // would leave old names behind.
    std::vector<QString> names { QStringLiteral("old"), QStringLiteral("older"),
                                 QStringLiteral("oldest") };
    frame.concepts(names);
    // The parentheses around the vector keep the comma between its names from splitting the
    // macro's arguments.
    QCOMPARE(names, (std::vector<QString> { QStringLiteral("A"), QStringLiteral("B") }));
    Frame().concepts(names);
    QVERIFY(names.empty());
}

void TestFrame::compatibility_data()
{
    QTest::addColumn<int>("countA");
    QTest::addColumn<int>("countB");
    QTest::addColumn<bool>("compatible");
    QTest::newRow("same count, different names and values") << 3 << 3 << true;
    QTest::newRow("different counts") << 2 << 3 << false;
    QTest::newRow("no concepts on both sides") << 0 << 0 << true;
    QTest::newRow("empty and one concept") << 0 << 1 << false;
}

void TestFrame::compatibility()
{
    QFETCH(int, countA);
    QFETCH(int, countB);
    QFETCH(bool, compatible);
    Frame a = numberedFrame(countA, QStringLiteral("a"));
    Frame b;
    b.init(countB);
    b.setName(QStringLiteral("b"));
    // Gives b other values than a, so only the concept count can make the two compatible.
    for (int i = 0; i < countB * countB; ++i)
        b.data()[i] = -1.0f;
    QCOMPARE(a.isCompatible(b), compatible);
    QCOMPARE(b.isCompatible(a), compatible);
}

void TestFrame::checkCompatibleNamesBothFrames()
{
    const Frame x = numberedFrame(2, QStringLiteral("x%d.txt"));
    const Frame y = numberedFrame(3, QStringLiteral("y"));
    // The frame that makes the call is named first and its argument second, and the %d in a name
    // stays as it is.
    QCOMPARE(messageText(raisedMessage([&] { x.checkCompatible(y); })),
             QStringLiteral("Frames [x%d.txt] and [y] are not compatible"));
    QCOMPARE(messageText(raisedMessage([&] { y.checkCompatible(x); })),
             QStringLiteral("Frames [y] and [x%d.txt] are not compatible"));
    QVERIFY(raisedMessage([&] { x.checkCompatible(numberedFrame(2)); }).isNull());
}

void TestFrame::differenceSubtractsCellByCell()
{
    Frame a;
    a.init(2);
    a.setName(QStringLiteral("f1"));
    const float av[] = { 1, 2, 3, 4 };
    std::copy(av, av + 4, a.data());
    Frame b;
    b.init(2);
    b.setName(QStringLiteral("f2"));
    std::fill(b.data(), b.data() + 4, 0.5f);

    // Starts with another size and name, so the result has to replace both: the count becomes 2
    // and the name is taken from the first operand.
    Frame out = numberedFrame(4, QStringLiteral("stale"));
    Frame::difference(a, b, out);
    QCOMPARE(out.name(), QStringLiteral("f1"));
    QCOMPARE(out.conceptCount(), 2);
    QCOMPARE(namesOf(out), namesOf(a));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(out.data()[i], av[i] - 0.5f);

    // Single precision: 1 - 1e-8 rounds back to 1 in float.
    a.cell(0, 1) = 1.0f;
    // Floats just below 1 are about 6e-8 apart, so a difference of 1e-8 is less than half a step
    // and is rounded away.
    b.cell(0, 1) = 1e-8f;
    Frame::difference(a, b, out);
    QCOMPARE(out.cell(0, 1), 1.0f);
}

void TestFrame::differenceOfIncompatibleFramesLeavesOutputUntouched()
{
    const Frame x = numberedFrame(2, QStringLiteral("x"));
    const Frame y = numberedFrame(3, QStringLiteral("y"));
    Frame out = numberedFrame(1, QStringLiteral("kept"));
    out.cell(0, 0) = 42.0f;
    // The check must come before the first write to out, or its name, count or cell would no
    // longer be the ones set above.
    QCOMPARE(messageText(raisedMessage([&] { Frame::difference(x, y, out); })),
             QStringLiteral("Frames [x] and [y] are not compatible"));
    QCOMPARE(out.name(), QStringLiteral("kept"));
    QCOMPARE(out.conceptCount(), 1);
    QCOMPARE(out.cell(0, 0), 42.0f);
}

void TestFrame::initGeneratesSpreadsheetNames_data()
{
    // The count must be at least the position, since conceptName refuses an index outside the
    // frame.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("position"); // counting from 1
    QTest::addColumn<QString>("expected");
    QTest::newRow("first") << 30 << 1 << "A";
    QTest::newRow("26th") << 30 << 26 << "Z";
    QTest::newRow("27th") << 30 << 27 << "AA";
    QTest::newRow("30th") << 30 << 30 << "AD";
    QTest::newRow("52nd") << 53 << 52 << "AZ";
    QTest::newRow("53rd") << 53 << 53 << "BA";
    QTest::newRow("79th") << 79 << 79 << "CA";
    // There are 26 names of one letter and 26 * 26 = 676 of two, so position 702 is the last with
    // two letters and 703 the first with three.
    QTest::newRow("702nd") << 703 << 702 << "ZZ";
    QTest::newRow("703rd") << 703 << 703 << "AAA";
}

void TestFrame::initGeneratesSpreadsheetNames()
{
    QFETCH(int, count);
    QFETCH(int, position);
    QFETCH(QString, expected);
    // Already filled and named, so init has to drop the earlier concepts and the name.
    Frame frame = numberedFrame(2, QStringLiteral("before"));
    frame.init(count);
    QCOMPARE(frame.conceptCount(), count);
    QCOMPARE(int(namesOf(frame).size()), count);
    QCOMPARE(frame.conceptName(position - 1), expected);
    QVERIFY(frame.name().isEmpty());
    QVERIFY(!frame.name().isNull());
}

void TestFrame::nextConceptName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("A") << "A"
                       << "B";
    QTest::newRow("Y") << "Y"
                       << "Z";
    QTest::newRow("Z carries") << "Z"
                               << "AA";
    QTest::newRow("AZ") << "AZ"
                        << "BA";
    QTest::newRow("BZ") << "BZ"
                        << "CA";
    QTest::newRow("ZZ") << "ZZ"
                        << "AAA";
    // Both Z turn into A and carry to the left, where A becomes B. Only a carry out of the first
    // letter, as in ZZ, makes the name longer.
    QTest::newRow("AZZ") << "AZZ"
                         << "BAA";
}

void TestFrame::nextConceptName()
{
    // A local variable that the call below changes in place. The leading :: there is needed
    // because this slot has the same name and would hide the free function.
    QFETCH(QString, name);
    QFETCH(QString, expected);
    ::nextConceptName(name);
    QCOMPARE(name, expected);
}

// Makes a main without an application object. The moc output is included after it because a class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestFrame)
#include "tst_frame.moc"
