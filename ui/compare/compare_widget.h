#pragma once

#include <QWidget>

#include <vector>

class DiffWidget;
class Frame;
class LargestChangesPanel;
class LightnessDiff;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QTabWidget;
class QToolButton;
class UserPrompts;

// The "Frame Compare" window: its own copies of the compared frames, shown
// through one tab per comparison view that applies to them, with a legend line
// under the tabs that tells what the current view's colours stand for. With
// two frames or more, "Largest Changes" opens a table of the cells where the
// two frames of the "Lightness" tab differ most; with three or more, two
// lists above the tabs choose those two frames. The colour choices of the
// views are remembered for later windows (QSettings). Closing the window
// deletes it together with its copies and views.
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

    // Makes the "Lightness" tab and the largest changes show frames[first]
    // minus frames[second] (indices into the compared frames, as the lists
    // give them). Two frames that are not compatible are refused with a
    // warning, and the earlier pair stays; false then.
    bool comparePair(int first, int second);

private:
    // Shows the current view's legend; hides the line when it has none.
    void showLegend();
    // Deletes the tab widget with its views, the legend line and the rest.
    void dropViews();
    // Shows the pick lists while the "Lightness" tab is current.
    void showPickLists();
    // Remembers a view's colour choice for later windows.
    void rememberColorChoice(const QString &viewName, bool on);

    QHBoxLayout *layout;
    QTabWidget *tabs;
    std::vector<Frame *> frames;
    QLabel *legend;
    UserPrompts *prompts;
    // Null without a "Lightness" tab.
    LightnessDiff *lightness;
    QWidget *pickRow;
    QComboBox *firstList;
    QComboBox *secondList;
    QToolButton *changesButton;
    LargestChangesPanel *changes;
    // The frames the "Lightness" tab subtracts now.
    int firstIndex;
    int secondIndex;
};
