#pragma once

#include <QWidget>

#include <vector>

class Frame;
class QHBoxLayout;
class QLabel;
class QTabWidget;
class UserPrompts;

// The "Frame Compare" window: its own copies of the compared frames, shown
// through one tab per comparison view that applies to them, with a legend line
// under the tabs that tells what the current view's colours stand for. Closing
// the window deletes it together with its copies and views.
class CompareWidget : public QWidget
{
public:
    explicit CompareWidget(QWidget *parent);
    ~CompareWidget() override;

    // Copies the non-null frames of `selected` and shows them in the tabs
    // "Bar" (one frame or more) and "Lightness" (two or more), replacing any
    // earlier content. Raises when the frames do not fit together; the window
    // is then left as it was.
    void setFrames(const std::vector<Frame *> &selected);

    // Where the views' save dialogs and warnings go (not owned; null for the
    // real dialogs), for the views shown now and later.
    void setUserPrompts(UserPrompts *prompts);

private:
    // Shows the current view's legend; hides the line when it has none.
    void showLegend();
    // Deletes the tab widget with its views, and the legend line.
    void dropViews();

    QHBoxLayout *layout;
    QTabWidget *tabs;
    std::vector<Frame *> frames;
    QLabel *legend;
    UserPrompts *prompts;
};
