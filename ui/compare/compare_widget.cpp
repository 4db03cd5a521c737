#include "ui/compare/compare_widget.h"

#include "app/general_exception.h"
#include "frame/frame.h"
#include "ui/compare/diff_registry.h"
#include "ui/compare/diff_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <map>

namespace {

void deleteFrames(std::vector<Frame *> &frames)
{
    for (Frame *frame : frames)
        delete frame;
    frames.clear();
}

} // namespace

CompareWidget::CompareWidget(QWidget *parent)
    : QWidget(parent)
    , layout(nullptr)
    , tabs(nullptr)
    , legend(nullptr)
    , prompts(nullptr)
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
    delete layout;
    deleteFrames(frames);
    frames = copies;

    layout = new QHBoxLayout();
    tabs = new QTabWidget();
    for (const auto &entry : views) {
        entry.second->setUserPrompts(prompts);
        tabs->addTab(entry.second, entry.first);
        connect(entry.second, &DiffWidget::legendChanged, this, [this] { showLegend(); });
    }
    legend = new QLabel();
    legend->setObjectName(QStringLiteral("legend"));
    legend->setTextFormat(Qt::RichText);
    legend->setWordWrap(true);
    // The legend line sits under the tabs, in a column inside the window's layout.
    auto *column = new QVBoxLayout();
    column->addWidget(tabs);
    column->addWidget(legend);
    layout->addLayout(column);
    setLayout(layout);
    connect(tabs, &QTabWidget::currentChanged, this, [this] { showLegend(); });
    showLegend();
}

void CompareWidget::setUserPrompts(UserPrompts *replacement)
{
    prompts = replacement;
    if (!tabs)
        return;
    for (int i = 0; i < tabs->count(); ++i) {
        if (auto *view = dynamic_cast<DiffWidget *>(tabs->widget(i)))
            view->setUserPrompts(prompts);
    }
}

void CompareWidget::dropViews()
{
    // Deleting the tabs changes the current tab: nothing may answer that.
    if (tabs)
        disconnect(tabs, nullptr, this, nullptr);
    delete tabs;
    tabs = nullptr;
    delete legend;
    legend = nullptr;
}

void CompareWidget::showLegend()
{
    const auto *view = dynamic_cast<const DiffWidget *>(tabs->currentWidget());
    const QString text = view ? view->legend() : QString();
    legend->setText(text);
    legend->setVisible(!text.isEmpty());
}
