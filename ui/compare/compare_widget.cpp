#include "ui/compare/compare_widget.h"

#include "app/general_exception.h"
#include "frame/frame.h"
#include "ui/compare/diff_registry.h"
#include "ui/compare/diff_widget.h"

#include <QHBoxLayout>
#include <QTabWidget>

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
{
    setWindowTitle(QStringLiteral("Frame Compare"));
    // Nothing else refers to a comparison window, so closing it ends it.
    setAttribute(Qt::WA_DeleteOnClose);
}

CompareWidget::~CompareWidget()
{
    // The views point into the copies: they go first.
    delete tabs;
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
    delete tabs;
    delete layout;
    deleteFrames(frames);
    frames = copies;

    layout = new QHBoxLayout();
    tabs = new QTabWidget();
    for (const auto &entry : views)
        tabs->addTab(entry.second, entry.first);
    layout->addWidget(tabs);
    setLayout(layout);
}
