/*
 * Shows frames in tabs of different views with a legend line below, and for the lightness grid
 * also a pair chooser and a panel of changes. setFrames builds the new views on its own copies of
 * the frames and replaces the earlier content only once that has succeeded. The views point into
 * those copies, so they are deleted before the frames. A picked pair goes through comparePair,
 * which updates the grid first and lets the indexes, panel and choosers follow on success. Colour
 * choices the user makes in a view are stored in the settings and applied again by a later
 * setFrames.
 */
#include "ui/compare/compare_widget.h"

#include "app/general_exception.h"
#include "frame/frame.h"
#include "frame/visible_text.h"
#include "ui/compare/diff_registry.h"
#include "ui/compare/diff_widget.h"
#include "ui/compare/largest_changes_panel.h"
#include "ui/compare/lightness_diff.h"
#include "ui/corvane_settings.h"
#include "ui/user_prompts.h"
#include "view/short_names.h"
#include "view/tooltip_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QStringList>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace {

void deleteFrames(std::vector<Frame *> &frames)
{
    for (Frame *frame : frames)
        delete frame;
    frames.clear();
}

// How many characters of a frame's name a pair chooser shows at most.
const int chooserNameLength = 28;

// Where each view's colour choice is remembered.
QString colorChoiceKey(const QString &viewName)
{
    // These names must match the tab titles that setFrames passes in. An empty key means the
    // view's choice is neither loaded nor stored.
    if (viewName == QLatin1String("Bar"))
        return distinctColoursKey();
    if (viewName == QLatin1String("Lightness"))
        return colourBlindColoursKey();
    return QString();
}

// A chooser of one frame of the pair. Long names lose first what every
// compared frame's name shares, then their middle (shortenedName); the
// whole name is each item's tooltip.
QComboBox *frameList(const std::vector<Frame *> &frames, int current)
{
    auto *list = new QComboBox();
    QStringList names;
    for (const Frame *frame : frames)
        names << visibleText(frame->name());
    const SharedNameParts shared = sharedNameParts(names);
    const int width = list->fontMetrics().averageCharWidth() * chooserNameLength;
    for (const QString &name : names) {
        // Items keep the order of the frames, so a chooser's index is also an index into them.
        list->addItem(shortenedName(name, shared, width, list->fontMetrics()));
        list->setItemData(list->count() - 1, plainToolTip(name), Qt::ToolTipRole);
    }
    list->setCurrentIndex(current);
    // Sizes the box by the 12 characters set below instead of by its longest item, so long names
    // do not force the window wider.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(12);
    return list;
}

} // namespace

CompareWidget::CompareWidget(QWidget *parent)
    : QWidget(parent)
    , layout(nullptr)
    , tabs(nullptr)
    , legend(nullptr)
    , prompts(nullptr)
    , lightness(nullptr)
    , pickRow(nullptr)
    , firstList(nullptr)
    , secondList(nullptr)
    , changesButton(nullptr)
    , changes(nullptr)
    , firstIndex(0)
    , secondIndex(1)
{
    setWindowTitle(QStringLiteral("Frame Compare"));
    // Nothing else refers to a comparison window, so closing it ends it.
    setAttribute(Qt::WA_DeleteOnClose);
}

CompareWidget::~CompareWidget()
{
    // The views point into the copies: they go first.
    dropViews();
    deleteFrames(frames);
}

void CompareWidget::setFrames(const std::vector<Frame *> &selected)
{
    std::vector<Frame *> copies;
    for (Frame *frame : selected) {
        if (frame)
            copies.push_back(new Frame(*frame));
    }

    // Holds the new views until the tabs take them over. It is filled by reference, so after an
    // exception it still has those already made. Its key order becomes the order of the tabs.
    std::map<QString, DiffWidget *> views;
    try {
        createDiffWidgets(copies, views);
    } catch (GeneralException &) {
        // Views made before the failure point into the new copies.
        for (const auto &entry : views)
            delete entry.second;
        deleteFrames(copies);
        throw;
    }

    // Earlier content goes, the old views before the copies they show.
    dropViews();
    // A widget takes a new layout only when its old one is gone. Deleting a layout does not delete
    // the widgets in it; dropViews has done that.
    delete layout;
    deleteFrames(frames);
    frames = copies;

    layout = new QHBoxLayout();
    tabs = new QTabWidget();
    lightness = nullptr;
    QSettings settings = corvaneSettings();
    for (const auto &entry : views) {
        DiffWidget *view = entry.second;
        view->setUserPrompts(prompts);
        // The stored choice is applied before the connections below: a legendChanged at this point
        // would reach showLegend while the legend is still null.
        const QString key = colorChoiceKey(entry.first);
        if (!key.isEmpty())
            view->setColorChoice(settings.value(key, false).toBool());
        tabs->addTab(view, entry.first);
        connect(view, &DiffWidget::legendChanged, this, [this] { showLegend(); });
        const QString name = entry.first;
        connect(view, &DiffWidget::colorChoiceChanged, this,
                [this, name](bool on) { rememberColorChoice(name, on); });
        if (auto *grid = dynamic_cast<LightnessDiff *>(view))
            lightness = grid;
    }
    legend = new QLabel();
    legend->setObjectName(QStringLiteral("legend"));
    legend->setTextFormat(Qt::RichText);
    legend->setWordWrap(true);
    // The legend line sits under the tabs, in a column inside the window's layout.
    auto *column = new QVBoxLayout();

    firstIndex = 0;
    secondIndex = 1;
    // Choosers appear from three frames on; with two, the pair stays frame 0 and frame 1.
    if (lightness && frames.size() >= 3) {
        pickRow = new QWidget();
        pickRow->setObjectName(QStringLiteral("pickRow"));
        firstList = frameList(frames, firstIndex);
        firstList->setObjectName(QStringLiteral("firstFrame"));
        secondList = frameList(frames, secondIndex);
        secondList->setObjectName(QStringLiteral("secondFrame"));
        auto *row = new QHBoxLayout(pickRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(QStringLiteral("Difference of")));
        row->addWidget(firstList, 1);
        row->addWidget(new QLabel(QStringLiteral("minus")));
        row->addWidget(secondList, 1);
        // Runs for a change in either chooser. The blockers on the way back keep the restored
        // indexes from calling this again and starting another comparison.
        const auto pick = [this] {
            if (!comparePair(firstList->currentIndex(), secondList->currentIndex())) {
                // Back to the pair still shown.
                const QSignalBlocker blockFirst(firstList);
                const QSignalBlocker blockSecond(secondList);
                firstList->setCurrentIndex(firstIndex);
                secondList->setCurrentIndex(secondIndex);
            }
        };
        connect(firstList, qOverload<int>(&QComboBox::currentIndexChanged), this, pick);
        connect(secondList, qOverload<int>(&QComboBox::currentIndexChanged), this, pick);
        column->addWidget(pickRow);
    }
    column->addWidget(tabs, 2);
    auto *bottom = new QHBoxLayout();
    bottom->addWidget(legend, 1);
    if (lightness) {
        changesButton = new QToolButton();
        changesButton->setObjectName(QStringLiteral("largestChangesButton"));
        changesButton->setText(QStringLiteral("Largest Changes"));
        changesButton->setCheckable(true);
        changes = new LargestChangesPanel();
        changes->setObjectName(QStringLiteral("largestChanges"));
        changes->setUserPrompts(prompts);
        // The panel starts on the pair that firstIndex and secondIndex were just set to, as
        // comparePair has not run for these frames.
        changes->compare(*frames[0], *frames[1]);
        changes->setVisible(false);
        connect(changesButton, &QToolButton::toggled, changes, &QWidget::setVisible);
        bottom->addWidget(changesButton, 0, Qt::AlignTop);
    }
    column->addLayout(bottom);
    if (changes)
        column->addWidget(changes, 1);
    layout->addLayout(column);
    // This gives the widgets their parent, so it must precede showLegend and showPickLists:
    // showing a widget without a parent would open it as a window of its own.
    setLayout(layout);
    // Connected this late because adding the first tab already changes the current one. The two
    // calls below make up for that missed signal.
    connect(tabs, &QTabWidget::currentChanged, this, [this] {
        showLegend();
        showPickLists();
    });
    showLegend();
    showPickLists();
}

bool CompareWidget::comparePair(int first, int second)
{
    if (!lightness || first < 0 || second < 0 || size_t(first) >= frames.size()
        || size_t(second) >= frames.size())
        return false;
    try {
        // The step that may raise comes before any change of state, so a refused pair leaves
        // indexes, panel and choosers as they were.
        lightness->compare(*frames[size_t(first)], *frames[size_t(second)]);
    } catch (const GeneralException &error) {
        UserPrompts &ask = prompts ? *prompts : DialogPrompts::shared();
        ask.warning(this, QStringLiteral("Warning!!!"),
                    QStringLiteral("These two frames cannot be subtracted."),
                    visibleText(QString::fromUtf8(messageWithoutOrigin(error.message()))), false);
        return false;
    }
    firstIndex = first;
    secondIndex = second;
    changes->compare(*frames[size_t(first)], *frames[size_t(second)]);
    // Null when there are too few frames for choosers. With their signals blocked, the choosers
    // follow a pair set from code without starting the comparison again.
    if (firstList) {
        const QSignalBlocker blockFirst(firstList);
        const QSignalBlocker blockSecond(secondList);
        firstList->setCurrentIndex(first);
        secondList->setCurrentIndex(second);
    }
    return true;
}

void CompareWidget::showPickLists()
{
    // The row exists only together with a lightness view, so this never compares a missing tab
    // with a null lightness.
    if (pickRow)
        pickRow->setVisible(tabs->currentWidget() == lightness);
}

void CompareWidget::rememberColorChoice(const QString &viewName, bool on)
{
    const QString key = colorChoiceKey(viewName);
    if (key.isEmpty())
        return;
    QSettings settings = corvaneSettings();
    settings.setValue(key, on);
}

void CompareWidget::setUserPrompts(UserPrompts *replacement)
{
    // Kept for the views of a later setFrames too; before the first one there are no tabs to tell.
    // With null, comparePair falls back to the shared dialogs.
    prompts = replacement;
    if (!tabs)
        return;
    for (int i = 0; i < tabs->count(); ++i) {
        if (auto *view = dynamic_cast<DiffWidget *>(tabs->widget(i)))
            view->setUserPrompts(prompts);
    }
    if (changes)
        changes->setUserPrompts(prompts);
}

void CompareWidget::dropViews()
{
    // Deleting the tabs changes the current tab: nothing may answer that.
    if (tabs)
        disconnect(tabs, nullptr, this, nullptr);
    // The views are pages of the tabs and go with them, the one lightness points to included. Each
    // pointer is cleared after its delete, so this can run again on an empty window.
    delete tabs;
    tabs = nullptr;
    delete legend;
    legend = nullptr;
    lightness = nullptr;
    // The two choosers are children of this row and are deleted with it.
    delete pickRow;
    pickRow = nullptr;
    firstList = nullptr;
    secondList = nullptr;
    delete changesButton;
    changesButton = nullptr;
    delete changes;
    changes = nullptr;
}

void CompareWidget::showLegend()
{
    // Null when there is no current tab, which leaves the legend empty and hidden.
    const auto *view = dynamic_cast<const DiffWidget *>(tabs->currentWidget());
    const QString text = view ? view->legend() : QString();
    legend->setText(text);
    legend->setToolTip(view ? view->legendToolTip() : QString());
    legend->setVisible(!text.isEmpty());
}
