// The main window's load with the real dialogs: warning boxes, the progress
// dialog and the file dialog, answered by timers as a user would answer them.
#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "support/fixture_path.h"
#include "support/large_frames.h"
#include "support/progress_cancel.h"
#include "ui/distance_widget.h"
#include "ui/main_widget.h"
#include "ui/user_prompts.h"
#include "ui_test_support.h"

#include <QtTest>
#include <QtWidgets>

#include <functional>
#include <vector>

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(CORVANE_TEST_DATA "/") + name;
}

// Whether any progress dialog is on screen.
bool progressVisible()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QProgressDialog *>(widget) && widget->isVisible())
            return true;
    }
    return false;
}

// Answers every warning box that opens, after holding it open for a while,
// and records what it saw while each box was open.
class BoxAnswerer : public QObject
{
public:
    enum Answer { ClickOk, PressReturn, PressEscape, IgnoreRest };

    struct Box
    {
        QString text;
        bool hadIgnoreRest = false;
        // The box was the active modal widget every time it was looked at.
        bool alwaysActiveModal = true;
        // A progress dialog was on screen while the box was open.
        bool progressOverBox = false;
    };

    explicit BoxAnswerer(int holdMs, std::vector<Answer> script = {})
        : hold(holdMs)
        , answers(std::move(script))
    {
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, [this] { look(); });
        timer.start();
    }

    std::vector<Box> boxes;

private:
    void look()
    {
        QMessageBox *box = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<QMessageBox *>(widget)) {
                if (candidate->isVisible())
                    box = candidate;
            }
        }
        if (!box) {
            current = nullptr;
            return;
        }
        if (box != current) {
            current = box;
            boxes.push_back({ box->text(), false, true, false });
            for (QAbstractButton *button : box->buttons())
                boxes.back().hadIgnoreRest =
                    boxes.back().hadIgnoreRest || button->text() == DialogPrompts::ignoreRestText();
            openedAt.start();
        }
        Box &seen = boxes.back();
        seen.alwaysActiveModal = seen.alwaysActiveModal && QApplication::activeModalWidget() == box;
        seen.progressOverBox = seen.progressOverBox || progressVisible();
        if (openedAt.elapsed() < hold)
            return;
        const size_t index = boxes.size() - 1;
        const Answer answer = index < answers.size() ? answers[index] : ClickOk;
        current = nullptr;
        switch (answer) {
        case ClickOk:
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            break;
        case PressReturn:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case PressEscape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case IgnoreRest:
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == DialogPrompts::ignoreRestText())
                    QTest::mouseClick(button, Qt::LeftButton);
            }
            break;
        }
    }

    int hold;
    std::vector<Answer> answers;
    QTimer timer;
    QElapsedTimer openedAt;
    QMessageBox *current = nullptr;
};

// Counts how often any progress dialog is shown.
class ShowCounter : public QObject
{
public:
    ShowCounter() { qApp->installEventFilter(this); }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QProgressDialog *>(watched))
            ++shows;
        return false;
    }
};

} // namespace

class TestLoadDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void warningStaysAnswerable_data();
    void warningStaysAnswerable();
    void progressStepsAsideForEveryWarning();
    void warningTimeDoesNotCountTowardProgress();
    void cancelOnTheProgressStillCancels();
    void cancelReachesAFileBeingRead();
    void ignoreRemainingWarnings();
    void noIgnoreButtonForTheLastFile();
    void realFileDialog();

private:
    std::unique_ptr<MainWidget> showWindow();

    std::unique_ptr<MainWidget> window;
    std::unique_ptr<DialogPrompts> dialogs;
};

void TestLoadDialogs::initTestCase()
{
    registerDistanceFunctions();
}

void TestLoadDialogs::init()
{
    window = std::make_unique<MainWidget>();
    window->resize(900, 600);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestLoadDialogs::cleanup()
{
    window.reset();
    dialogs.reset();
}

void TestLoadDialogs::warningStaysAnswerable_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Ok clicked") << int(BoxAnswerer::ClickOk);
    QTest::newRow("Return") << int(BoxAnswerer::PressReturn);
    QTest::newRow("Escape") << int(BoxAnswerer::PressEscape);
}

void TestLoadDialogs::warningStaysAnswerable()
{
    QFETCH(int, answer);

    // The window's own dialogs; the box stays open well past the half
    // second after which a load shows its progress.
    BoxAnswerer answerer(900, { BoxAnswerer::Answer(answer) });
    const QString missing = fixture("missing.csv");
    window->loadFrameFiles({ missing, fixture("a.csv"), fixture("c.csv") });

    QCOMPARE(answerer.boxes.size(), size_t(1));
    const BoxAnswerer::Box &box = answerer.boxes.front();
    QCOMPARE(box.text, QStringLiteral("Failed to load file: ") + missing);
    QVERIFY(box.alwaysActiveModal);
    QVERIFY(!box.progressOverBox);
    // The load was not cancelled: the files after the failing one are read.
    QCOMPARE(frameNames(window->distanceView()->shownFrames()), QStringList({ "a.csv", "c.csv" }));
    QVERIFY(!progressVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestLoadDialogs::progressStepsAsideForEveryWarning()
{
    // A progress shown from the start, and failures after it is up.
    dialogs = std::make_unique<DialogPrompts>(0);
    window->setUserPrompts(dialogs.get());
    ShowCounter counter;
    BoxAnswerer answerer(300);
    window->loadFrameFiles(
        { fixture("a.csv"), fixture("missing.csv"), fixture("bad.csv"), fixture("c.csv") });

    // A box for each failure, then the one that closes the load.
    QCOMPARE(answerer.boxes.size(), size_t(3));
    QCOMPARE(answerer.boxes.back().text, QStringLiteral("2 of 4 files were not loaded"));
    for (const BoxAnswerer::Box &box : answerer.boxes) {
        QVERIFY(box.alwaysActiveModal);
        QVERIFY(!box.progressOverBox);
    }
    // Shown at the start and again after each of the two failures' boxes.
    QCOMPARE(counter.shows, 3);
    QVERIFY(!progressVisible());
    QCOMPARE(frameNames(window->distanceView()->shownFrames()), QStringList({ "a.csv", "c.csv" }));
}

void TestLoadDialogs::warningTimeDoesNotCountTowardProgress()
{
    // The box is open for longer than the progress's delay; the reading
    // itself takes far less, so the progress never shows.
    dialogs = std::make_unique<DialogPrompts>(400);
    window->setUserPrompts(dialogs.get());
    ShowCounter counter;
    BoxAnswerer answerer(700);
    window->loadFrameFiles({ fixture("missing.csv"), fixture("a.csv"), fixture("b.csv") });

    QCOMPARE(answerer.boxes.size(), size_t(1));
    QCOMPARE(counter.shows, 0);
    QCOMPARE(frameNames(window->distanceView()->shownFrames()), QStringList({ "a.csv", "b.csv" }));
}

void TestLoadDialogs::cancelOnTheProgressStillCancels()
{
    dialogs = std::make_unique<DialogPrompts>(0);
    window->setUserPrompts(dialogs.get());
    bool clicked = false;
    // The progress handles its events as the files are read: the first
    // chance to press Cancel comes before the first file.
    QTimer::singleShot(0, this, [&clicked] { clicked = clickProgressCancel(); });
    window->loadFrameFiles({ fixture("a.csv"), fixture("b.csv"), fixture("c.csv") });
    QVERIFY(clicked);
    QVERIFY(window->distanceView()->shownFrames().empty());
    QVERIFY(!progressVisible());
}

void TestLoadDialogs::cancelReachesAFileBeingRead()
{
    QTemporaryDir dir;
    const QString large =
        writeFixture(dir, QStringLiteral("large.csv"), largeFrameText(300, false));
    QVERIFY(!large.isEmpty());
    dialogs = std::make_unique<DialogPrompts>(0);
    window->setUserPrompts(dialogs.get());
    // The first chance to handle events comes before the only file; the
    // Cancel is pressed at the next one, while the file is read.
    bool clicked = false;
    QTimer::singleShot(0, this, [this, &clicked] {
        QTimer::singleShot(0, this, [&clicked] { clicked = clickProgressCancel(); });
    });
    window->loadFrameFiles({ large });
    QVERIFY(clicked);
    QVERIFY(window->distanceView()->shownFrames().empty());
    QVERIFY(!progressVisible());
}

void TestLoadDialogs::ignoreRemainingWarnings()
{
    const QStringList paths({ fixture("missing.csv"), fixture("bad.csv"), fixture("a.csv"),
                              fixture("three.csv"), fixture("c.csv") });
    // Answered with Escape first: that is Ok, never "ignore the rest".
    {
        BoxAnswerer answerer(50, { BoxAnswerer::PressEscape, BoxAnswerer::ClickOk });
        window->loadFrameFiles(paths);
        // Three failures, each with its box, then the closing box.
        QCOMPARE(answerer.boxes.size(), size_t(4));
        for (size_t k = 0; k < 3; ++k)
            QVERIFY(answerer.boxes[k].hadIgnoreRest);
        QCOMPARE(answerer.boxes.back().text, QStringLiteral("3 of 5 files were not loaded"));
        QVERIFY(!answerer.boxes.back().hadIgnoreRest);
    }
    {
        BoxAnswerer answerer(50, { BoxAnswerer::IgnoreRest });
        window->loadFrameFiles(paths);
        // The rest ignored: the closing box still names every file.
        QCOMPARE(answerer.boxes.size(), size_t(2));
        QCOMPARE(answerer.boxes.front().text,
                 QStringLiteral("Failed to load file: ") + paths.front());
        QCOMPARE(answerer.boxes.back().text, QStringLiteral("3 of 5 files were not loaded"));
    }
    // Every failure of that load still failed; the good files loaded.
    QCOMPARE(frameNames(window->distanceView()->shownFrames()), QStringList({ "a.csv", "c.csv" }));
}

void TestLoadDialogs::noIgnoreButtonForTheLastFile()
{
    BoxAnswerer answerer(50);
    window->loadFrameFiles({ fixture("a.csv"), fixture("missing.csv") });
    QCOMPARE(answerer.boxes.size(), size_t(1));
    QVERIFY(!answerer.boxes.front().hadIgnoreRest);
    QCOMPARE(frameNames(window->distanceView()->shownFrames()), QStringList({ "a.csv" }));
}

void TestLoadDialogs::realFileDialog()
{
    struct Seen
    {
        QStringList filters;
        QString directory;
    };
    std::vector<Seen> seen;
    // Answers the file dialog: records it, then picks the file in `choice`
    // or cancels.
    QStringList choice;
    const auto answerDialog = [&seen, &choice] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen.push_back({ dialog->nameFilters(), dialog->directory().absolutePath() });
        if (choice.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed into the file name box, as a user may.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // Still open after the name was typed: give up, the checks then fail.
        if (!name || name->text() == choice.front()) {
            dialog->reject();
            return;
        }
        name->setText(choice.front());
        QTest::keyClick(name, Qt::Key_Return);
    };
    auto *button = window->findChild<QPushButton *>(QStringLiteral("loadFramesButton"));
    QVERIFY(button);
    const auto press = [&] {
        QTimer answer;
        answer.setInterval(50);
        connect(&answer, &QTimer::timeout, this, answerDialog);
        answer.start();
        QTest::mouseClick(button, Qt::LeftButton);
    };

    press();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen.back().filters,
             QStringList({ "Frame files (*.csv *.txt *.tsv *.gz)", "All files (*)" }));
    QCOMPARE(seen.back().directory, QDir::currentPath());

    choice = QStringList({ fixture("other/a.csv") });
    press();
    QCOMPARE(seen.size(), size_t(2));
    QCOMPARE(seen.back().directory, QDir::currentPath());
    const std::vector<Frame *> loaded = window->distanceView()->shownFrames();
    QCOMPARE(frameNames(loaded), QStringList({ "a.csv" }));
    // The one in other/, whose cell (0, 1) is 7.
    QCOMPARE(loaded.front()->cell(0, 1), 7.0f);

    choice.clear();
    press();
    QCOMPARE(seen.size(), size_t(3));
    QCOMPARE(seen.back().directory, QFileInfo(fixture("other/a.csv")).absolutePath());
    QCOMPARE(seen.back().filters,
             QStringList({ "Frame files (*.csv *.txt *.tsv *.gz)", "All files (*)" }));
}

QTEST_MAIN(TestLoadDialogs)
#include "tst_load_dialogs.moc"
