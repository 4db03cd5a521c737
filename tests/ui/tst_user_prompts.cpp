// The real warning box, built as DialogPrompts shows it but never shown.
#include "ui/user_prompts.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

// Both tests read the properties of a finished box, so no modal loop runs and nobody has to press
// a button.
class TestUserPrompts : public QObject
{
    Q_OBJECT

private slots:
    void warningBoxShowsPlainText_data();
    void warningBoxShowsPlainText();
    void actionBoxOffersItsActionBesideOk();
};

// The second and third rows hold text that rich text rendering would alter: the table tag would
// become a huge table, and "&amp;" would come out as a lone "&".
void TestUserPrompts::warningBoxShowsPlainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("offerIgnoreRest");
    QTest::newRow("plain path") << "Failed to load file: /data/week01.csv" << false;
    QTest::newRow("markup in a path")
        << "Failed to load file: /data/<table width=30000 height=30000><tr><td>x.csv" << true;
    QTest::newRow("entity in a path") << "Failed to load file: /data/a &amp; b.csv" << true;
}

void TestUserPrompts::warningBoxShowsPlainText()
{
    QFETCH(QString, text);
    QFETCH(bool, offerIgnoreRest);
    // The details carry markup and line breaks as well, and must come back unchanged.
    const QString details = QStringLiteral("Why\n\n<b>frame</b> - 1 : message");
    // The box has no parent that would delete it, so the unique_ptr owns it.
    const std::unique_ptr<QMessageBox> box =
        DialogPrompts::warningBox(nullptr, QStringLiteral("Warning!!!"), text, details,
                                  offerIgnoreRest);

    QCOMPARE(box->windowTitle(), QStringLiteral("Warning!!!"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // The label the box shows its text in.
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    // The lookup relies on the object name Qt gives the label; without a match it returns null, so
    // the test stops here instead of dereferencing it.
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    // Checked apart from the text, because text() returns the string as set, whatever the format
    // it is drawn in.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(box->detailedText(), details);

    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
    QCOMPARE(box->escapeButton(), box->button(QMessageBox::Ok));
    QStringList buttons;
    for (const QAbstractButton *button : box->buttons())
        buttons << button->text();
    // Tests both directions: the extra button is there when offered and absent when not.
    QCOMPARE(buttons.contains(DialogPrompts::ignoreRestText()), offerIgnoreRest);
}

void TestUserPrompts::actionBoxOffersItsActionBesideOk()
{
    const std::unique_ptr<QMessageBox> box = DialogPrompts::actionWarningBox(
        nullptr, QStringLiteral("Warning!!!"), QStringLiteral("No frame has a finite mean"),
        QStringLiteral("These frames hold values that are not numbers"),
        QStringLiteral("Search Without Them"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->detailedText(), QStringLiteral("These frames hold values that are not numbers"));
    // The action button is no standard button, so it is found by its text; null afterwards means
    // the box lacks it.
    QAbstractButton *action = nullptr;
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == QLatin1String("Search Without Them"))
            action = button;
    }
    QVERIFY(action);
    QCOMPARE(box->buttonRole(action), QMessageBox::ActionRole);
    // Return and Escape keep the plain answer: the search runs only when asked.
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
    QCOMPARE(box->escapeButton(), box->button(QMessageBox::Ok));
    // Ok must not share the action's role, or the two answers could not be told apart by role.
    QVERIFY(box->buttonRole(box->button(QMessageBox::Ok)) != QMessageBox::ActionRole);
}

QTEST_MAIN(TestUserPrompts)
#include "tst_user_prompts.moc"
