#pragma once

#include "frame/frame.h"
#include "support/test_settings.h"
#include "ui/compare/compare_widget.h"
#include "ui/main_widget.h"
#include "ui/user_prompts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <vector>

// Frames the test owns: two concepts each, the only non-diagonal value in
// cell (0, 1), so the Simple Distance of two of them is |v1 - v2|. They are
// named `names` when given (names that SVG and PDF must escape, say), else
// f1, f2, ….
struct Series
{
    std::vector<std::unique_ptr<Frame>> owned;
    std::vector<Frame *> frames;

    explicit Series(const std::vector<float> &values, const QStringList &names = {})
    {
        for (size_t i = 0; i < values.size(); ++i) {
            auto frame = std::make_unique<Frame>();
            frame->init(2);
            frame->cell(0, 0) = 0.0f;
            frame->cell(0, 1) = values[i];
            frame->cell(1, 0) = 0.0f;
            frame->cell(1, 1) = 0.0f;
            frame->setName(names.isEmpty() ? QStringLiteral("f%1").arg(i + 1) : names[int(i)]);
            frames.push_back(frame.get());
            owned.push_back(std::move(frame));
        }
    }
};

// Answers the main window's dialogs: the file dialog with prepared paths (or
// a chooser's), warning boxes by recording them, the load progress by
// recording it and cancelling when told to.
class FakePrompts : public UserPrompts
{
public:
    struct Warning
    {
        QString title;
        QString text;
        QString detailedText;
        // Whether the box offered to dismiss the warnings still to come.
        bool offeredIgnoreRest = false;
        // The text of the button that offers a way past, if any.
        QString action;
    };
    // The boxes that closed loads: how many files, and each file's reason.
    struct Summary
    {
        QString text;
        QString detailedText;
    };
    std::vector<Summary> summaries;
    // Whether a warning offering a way past is answered by taking it.
    bool takeAction = false;

    QStringList answer;
    // When set, asked for the paths instead of `answer`.
    std::function<QStringList()> chooser;
    // Runs while the dialog is open, after the user's choice.
    std::function<void()> beforeAnswer;
    int dialogs = 0;
    QString caption;
    QString directory;
    QString filter = QStringLiteral("not asked");
    std::vector<Warning> warnings;
    bool cursorBusyAtWarning = false;
    // The answer to the warning with this index (counted from 0) is "ignore
    // the remaining warnings"; never when negative.
    int ignoreRestAt = -1;
    // Runs while each warning box is open.
    std::function<void()> duringWarning;

    // The counts the last load reported, and a cancel once `cancelAt` files
    // have been read (never when negative).
    std::vector<int> progressSteps;
    int progressTotal = -1;
    int cancelAt = -1;

    QStringList openFileNames(QWidget *, const QString &dialogCaption, const QString &dir,
                              const QString &nameFilter) override
    {
        ++dialogs;
        caption = dialogCaption;
        directory = dir;
        filter = nameFilter;
        const QStringList chosen = chooser ? chooser() : answer;
        if (beforeAnswer)
            beforeAnswer();
        return chosen;
    }

    bool warning(QWidget *, const QString &title, const QString &text, const QString &detailedText,
                 bool offerIgnoreRest) override
    {
        warnings.push_back({ title, text, detailedText, offerIgnoreRest, QString() });
        cursorBusyAtWarning = cursorBusyAtWarning || QApplication::overrideCursor() != nullptr;
        if (duringWarning)
            duringWarning();
        return int(warnings.size()) - 1 != ignoreRestAt;
    }

    bool warningWithAction(QWidget *, const QString &title, const QString &text,
                           const QString &detailedText, const QString &actionText) override
    {
        warnings.push_back({ title, text, detailedText, false, actionText });
        if (duringWarning)
            duringWarning();
        return takeAction;
    }

    void notLoadedSummary(QWidget *, const QString &text, const QString &detailedText) override
    {
        summaries.push_back({ text, detailedText });
    }

    // The save dialog: records its question and gives `saveAnswer` (empty:
    // cancelled) with `saveFilterAnswer` as the chosen filter when set.
    QString saveAnswer;
    QString saveFilterAnswer;
    int saveDialogs = 0;
    QString saveCaption;
    // The path the dialog offered: a folder and a file name in it.
    QString saveDirectory;
    QString saveFilters;
    QString saveOfferedFilter;

    QString saveFileName(QWidget *, const QString &dialogCaption, const QString &offered,
                         const QString &filters, QString *selectedFilter) override
    {
        ++saveDialogs;
        saveCaption = dialogCaption;
        saveDirectory = offered;
        saveFilters = filters;
        saveOfferedFilter = selectedFilter ? *selectedFilter : QString();
        if (selectedFilter && !saveFilterAnswer.isEmpty())
            *selectedFilter = saveFilterAnswer;
        return saveAnswer;
    }

    std::unique_ptr<LoadProgress> startLoadProgress(QWidget *, int fileCount) override
    {
        progressSteps.clear();
        progressTotal = fileCount;
        return std::make_unique<Progress>(*this);
    }

private:
    struct Progress : LoadProgress
    {
        explicit Progress(FakePrompts &owner)
            : owner(owner)
        {
        }
        bool advance(int done) override
        {
            owner.progressSteps.push_back(done);
            return owner.cancelAt < 0 || done < owner.cancelAt;
        }
        FakePrompts &owner;
    };
};

// Answers every context menu that opens while it lives, as a user would: picks
// the action whose text is `choice` with the keyboard, or closes the menu with
// Escape when there is no such action. Records the texts of each menu.
class MenuAnswer
{
public:
    explicit MenuAnswer(const QString &choice = QString())
        : choice(choice)
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
        timer.start(10);
    }

    // The action texts of each menu answered, in order; separators are empty.
    std::vector<QStringList> menus;

private:
    void answer()
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        QStringList texts;
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            texts << action->text();
            if (!choice.isEmpty() && action->text() == choice && action->isEnabled())
                chosen = action;
        }
        menus.push_back(texts);
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    }

    QString choice;
    QTimer timer;
};

inline QStringList listTexts(const QAbstractItemView *list)
{
    QStringList texts;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        texts << list->model()->index(i, 0).data().toString();
    return texts;
}

// What a list's row holds in `role`, and where the row is drawn.
inline QVariant rowData(const QAbstractItemView *list, int row, int role)
{
    return list->model()->index(row, 0).data(role);
}

inline QRect rowRect(const QAbstractItemView *list, int row)
{
    return list->visualRect(list->model()->index(row, 0));
}

inline int rowCount(const QAbstractItemView *list)
{
    return list->model()->rowCount();
}

inline QStringList frameNames(const std::vector<Frame *> &frames)
{
    QStringList names;
    for (const Frame *frame : frames)
        names << frame->name();
    return names;
}

// The tab labels of the first tab widget inside `window`.
inline QStringList tabTexts(const QWidget *window)
{
    QStringList texts;
    if (const QTabWidget *tabs = window->findChild<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    }
    return texts;
}

// The comparison windows that exist; only the visible ones unless `all`.
inline std::vector<CompareWidget *> compareWindows(bool all = true)
{
    std::vector<CompareWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *compare = dynamic_cast<CompareWidget *>(widget)) {
            if (all || compare->isVisible())
                windows.push_back(compare);
        }
    }
    return windows;
}

// The centre of the pixels of a picking image that carry `color` in their
// low 24 bits, or (-1000, -1000) when none does.
inline QPoint pickCentre(const QImage &image, unsigned int color)
{
    long long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xffffffu) == color) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    }
    if (n == 0)
        return QPoint(-1000, -1000);
    return QPoint(int(sx / n), int(sy / n));
}

// Sends a mouse event straight to `widget` at `pos`; the button is held
// during a press or a move and no longer held at its release.
inline void sendMouse(QWidget *widget, QEvent::Type type, Qt::MouseButton button, QPoint pos)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Sends a vertical wheel turn of `delta` eighths of a degree to `widget` at `pos`.
inline void sendWheel(QWidget *widget, QPoint pos, int delta)
{
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// A main window of 900 x 600 that asks `prompts` instead of real dialogs,
// shown and exposed; null if it never got exposed.
inline std::unique_ptr<MainWidget> showMainWindow(FakePrompts &prompts)
{
    auto window = std::make_unique<MainWidget>();
    window->setUserPrompts(&prompts);
    window->resize(900, 600);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        window.reset();
    return window;
}
