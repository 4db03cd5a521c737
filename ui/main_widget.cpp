#include "ui/main_widget.h"

#include "app/general_exception.h"
#include "distance/distance_functions.h"
#include "distance/mean_frame.h"
#include "frame/file_access.h"
#include "frame/frame.h"
#include "frame/series_loader.h"
#include "frame/visible_text.h"
#include "series/series_model.h"
#include "series/session_file.h"
#include "states/series_states.h"
#include "ui/busy_cursor.h"
#include "ui/compare/compare_widget.h"
#include "ui/corvane_settings.h"
#include "ui/distance_widget.h"
#include "ui/frames_list_model.h"
#include "ui/frames_sort_model.h"
#include "ui/item_delegates.h"
#include "ui/matrix_widget.h"
#include "ui/states_panel.h"
#include "ui/timeline_widget.h"
#include "ui/user_prompts.h"
#include "view/chart_geometry.h"
#include "view/state_colours.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// A pane of the list splitter: a label above a list.
QWidget *makeListPane(QLabel *label, QWidget *list)
{
    QWidget *pane = new QWidget();
    QVBoxLayout *layout = new QVBoxLayout();
    // The left pane's own margins are enough.
    layout->setContentsMargins(0, 0, 0, 0);
    // Tight: the lists take the height.
    layout->setSpacing(2);
    layout->addWidget(label);
    layout->addWidget(list);
    pane->setLayout(layout);
    return pane;
}

// Gives the measures list the height of all its rows and the width of its
// longest name, each name taken in bold (the measure in use is bold), so that
// every measure shows without scrolling and the list never scrolls between
// the two clicks of a double-click. The list grows with the measures.
void fitListToRows(QListWidget *list)
{
    std::vector<QFont> fonts;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        fonts.push_back(item->font());
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
    }
    const int frame = 2 * list->frameWidth();
    const int rowWidth = list->sizeHintForColumn(0);
    // Rows a line of text tall and a little more, so that a dozen measures
    // leave the Frames list its room in a small window.
    const int rowHeight = list->fontMetrics().height() + 2;
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setSizeHint(QSize(rowWidth, rowHeight));
    int height = frame;
    for (int row = 0; row < list->count(); ++row)
        height += list->sizeHintForRow(row) + 2 * list->spacing();
    const int width = frame + rowWidth + 2 * list->spacing();
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setFont(fonts[size_t(row)]);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFixedHeight(height);
    list->setMinimumWidth(width);
}

// Return or Enter, with or without the keypad.
bool isReturnKey(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
           && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// What a drop of files does: copy (read) them, or link to them; never move.
Qt::DropAction fileDropAction(Qt::DropActions possible)
{
    if (possible & Qt::CopyAction)
        return Qt::CopyAction;
    if (possible & Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Marks a load as running for as long as it lives.
class LoadingFlag
{
public:
    explicit LoadingFlag(bool &flag)
        : flag(flag)
    {
        flag = true;
    }
    ~LoadingFlag() { flag = false; }
    LoadingFlag(const LoadingFlag &) = delete;
    LoadingFlag &operator=(const LoadingFlag &) = delete;

private:
    bool &flag;
};

} // namespace

MainWidget::MainWidget(QWidget *parent)
    : QWidget(parent)
    , dialogPrompts(new DialogPrompts())
    , prompts(dialogPrompts.get())
    , dialogDirectory(QStringLiteral("./"))
    , loading(false)
{
    setWindowTitle(QStringLiteral("Corvane"));
    shownSeries = new SeriesModel(this);

    mainLayout = new QHBoxLayout();
    mainSplitter = new QSplitter(Qt::Horizontal);
    QWidget *leftPane = new QWidget();
    leftLayout = new QVBoxLayout();
    loadFramesButton = new QPushButton(QStringLiteral("Load Frames"));
    leftLayout->addWidget(loadFramesButton);
    listSplitter = new QSplitter(Qt::Vertical);
    distanceLabel = new QLabel(QStringLiteral("Distance Functions"));
    distanceList = new QListWidget();
    QWidget *measuresPane = makeListPane(distanceLabel, distanceList);
    // The shrinkage shares the title's line, so that the Frames list keeps
    // its height.
    shrinkageSpin = new QDoubleSpinBox();
    shrinkageSpin->setPrefix(QStringLiteral("Shrinkage "));
    shrinkageSpin->setRange(0.0, 0.99);
    shrinkageSpin->setSingleStep(0.05);
    shrinkageSpin->setDecimals(2);
    shrinkageSpin->setValue(0.0);
    shrinkageSpin->setToolTip(
        QStringLiteral("Shrinkage \u03B1 of the SPD measures (Log-Euclidean, Log-Cholesky, "
                       "Affine-Invariant, Log-Det, Fisher z): each frame is moved by \u03B1 "
                       "towards the multiple of the identity with its trace. Element-wise "
                       "measures do not use it."));
    auto *measuresPaneLayout = static_cast<QVBoxLayout *>(measuresPane->layout());
    measuresPaneLayout->removeWidget(distanceLabel);
    auto *measuresTitleLayout = new QHBoxLayout();
    measuresTitleLayout->setContentsMargins(0, 0, 0, 0);
    measuresTitleLayout->addWidget(distanceLabel, 1);
    measuresTitleLayout->addWidget(shrinkageSpin);
    measuresPaneLayout->insertLayout(0, measuresTitleLayout);
    // No taller than the title: the line must not take height from the
    // Frames list.
    shrinkageSpin->setMaximumHeight(
        std::max(distanceLabel->sizeHint().height(), distanceLabel->fontMetrics().height() + 4));
    listSplitter->addWidget(measuresPane);
    framesLabel = new QLabel(QStringLiteral("Frames"));
    framesList = new QListView();
    framesModel = new FramesListModel(shownSeries, shownSeries);
    framesProxy = new FramesSortModel(shownSeries, framesModel, shownSeries);
    framesList->setModel(framesProxy);
    // Long names that share a beginning and an end differ in the middle: the
    // rows take the list's width, so a long name is shortened there rather
    // than cut at its end behind a scroll bar.
    framesList->setTextElideMode(Qt::ElideMiddle);
    framesList->setItemDelegate(new ShortNameDelegate(framesList));
    framesList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    framesFilter = new QLineEdit();
    framesFilter->setPlaceholderText(QStringLiteral("Filter frames"));
    framesFilter->setClearButtonEnabled(true);
    framesOrder = new QComboBox();
    for (auto order : { FramesSortModel::LoadOrder, FramesSortModel::NameOrder,
                        FramesSortModel::DistanceOrder, FramesSortModel::MeanDistanceOrder })
        framesOrder->addItem(FramesSortModel::orderName(order), int(order));
    framesOrder->setCurrentIndex(framesOrder->findData(int(framesProxy->order())));
    QWidget *framesPane = makeListPane(framesLabel, framesList);
    auto *framesPaneLayout = static_cast<QVBoxLayout *>(framesPane->layout());
    // The filter and the order share a line, so that a small window still
    // shows ten frames.
    auto *framesToolLayout = new QHBoxLayout();
    framesToolLayout->setContentsMargins(0, 0, 0, 0);
    framesToolLayout->addWidget(framesFilter, 1);
    framesToolLayout->addWidget(framesOrder);
    framesPaneLayout->insertLayout(1, framesToolLayout);
    listSplitter->addWidget(framesPane);
    // Height the splitter gains goes to the Frames list.
    listSplitter->setStretchFactor(1, 1);
    statesLabel = new QLabel(QStringLiteral("States"));
    statesList = new StatesPanel(shownSeries);
    // The measures with the frames, and the states, each on a page of the
    // left pane's height: a small window still shows ten frames or every
    // state.
    sideTabs = new QTabWidget();
    sideTabs->addTab(listSplitter, QStringLiteral("Frames"));
    sideTabs->addTab(makeListPane(statesLabel, statesList), QStringLiteral("States"));
    // The tab names the states' page: its height goes to the states.
    statesLabel->hide();
    sideTabs->setDocumentMode(true);
    leftLayout->addWidget(sideTabs);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    leftPane->setLayout(leftLayout);

    QWidget *rightPane = new QWidget();
    rightLayout = new QVBoxLayout();
    distanceWidget = new DistanceWidget(shownSeries);
    // The chart comes first and is shown at start; the other views show the
    // same series and draw only once their tab is shown.
    matrixWidget = new MatrixWidget(shownSeries);
    timelineWidget = new TimelineWidget(shownSeries);
    viewTabs = new QTabWidget();
    viewTabs->addTab(distanceWidget, QStringLiteral("Chart"));
    viewTabs->addTab(matrixWidget, QStringLiteral("Matrix"));
    viewTabs->addTab(timelineWidget, QStringLiteral("Timeline"));
    viewTabs->setCurrentIndex(0);
    rightLayout->addWidget(viewTabs);
    QWidget *buttonBar = new QWidget();
    buttonLayout = new QHBoxLayout();
    loadMinButton = new QPushButton(QStringLiteral("Load Min Distance"));
    loadMaxButton = new QPushButton(QStringLiteral("Load Max Distance"));
    buttonLayout->addWidget(loadMinButton);
    buttonLayout->addWidget(loadMaxButton);
    meanButton = new QPushButton(QStringLiteral("Centre on Mean Frame"));
    buttonLayout->addWidget(meanButton);
    stateCountSpin = new QSpinBox();
    stateCountSpin->setPrefix(QStringLiteral("k = "));
    stateCountSpin->setToolTip(QStringLiteral("How many recurring states to find"));
    findStatesButton = new QPushButton(QStringLiteral("Find States"));
    clearStatesButton = new QPushButton(QStringLiteral("Clear States"));
    buttonLayout->addWidget(stateCountSpin);
    buttonLayout->addWidget(findStatesButton);
    buttonLayout->addWidget(clearStatesButton);
    buttonLayout->addStretch(0);
    compareButton = new QPushButton(QStringLiteral("Compare"));
    buttonLayout->addWidget(compareButton);
    buttonBar->setLayout(buttonLayout);
    rightLayout->addWidget(buttonBar);
    rightPane->setLayout(rightLayout);

    mainSplitter->addWidget(leftPane);
    mainSplitter->addWidget(rightPane);
    // The right pane takes the room the left pane does not need.
    mainSplitter->setStretchFactor(1, 100);
    mainLayout->addWidget(mainSplitter);
    setLayout(mainLayout);

    // Object names let tests and accessibility tools find the parts.
    loadFramesButton->setObjectName(QStringLiteral("loadFramesButton"));
    distanceList->setObjectName(QStringLiteral("distanceList"));
    shrinkageSpin->setObjectName(QStringLiteral("shrinkageSpin"));
    framesList->setObjectName(QStringLiteral("framesList"));
    framesFilter->setObjectName(QStringLiteral("framesFilter"));
    framesOrder->setObjectName(QStringLiteral("framesOrder"));
    distanceWidget->setObjectName(QStringLiteral("distanceWidget"));
    matrixWidget->setObjectName(QStringLiteral("matrixWidget"));
    timelineWidget->setObjectName(QStringLiteral("timelineWidget"));
    viewTabs->setObjectName(QStringLiteral("viewTabs"));
    sideTabs->setObjectName(QStringLiteral("sideTabs"));
    loadMinButton->setObjectName(QStringLiteral("loadMinButton"));
    loadMaxButton->setObjectName(QStringLiteral("loadMaxButton"));
    meanButton->setObjectName(QStringLiteral("meanButton"));
    compareButton->setObjectName(QStringLiteral("compareButton"));
    stateCountSpin->setObjectName(QStringLiteral("stateCountSpin"));
    findStatesButton->setObjectName(QStringLiteral("findStatesButton"));
    clearStatesButton->setObjectName(QStringLiteral("clearStatesButton"));
    statesList->setObjectName(QStringLiteral("statesPanel"));

    std::vector<QString> names;
    listDistanceFunctions(names);
    for (const QString &name : names)
        distanceList->addItem(name);
    fitListToRows(distanceList);
    // The measures pane keeps its rows: the splitter gives the rest of the
    // height to the other lists and never folds it away.
    listSplitter->setCollapsible(0, false);
    listSplitter->setStretchFactor(0, 0);
    // Return or Enter on the current row switches to its measure.
    distanceList->installEventFilter(this);

    connect(distanceList, SIGNAL(itemDoubleClicked(QListWidgetItem *)), this,
            SLOT(distanceSelection(QListWidgetItem *)));
    connect(loadFramesButton, SIGNAL(clicked(bool)), this, SLOT(loadFrames()));
    connect(loadMinButton, SIGNAL(clicked(bool)), distanceWidget, SLOT(loadMinDistance()));
    connect(loadMaxButton, SIGNAL(clicked(bool)), distanceWidget, SLOT(loadMaxDistance()));
    connect(distanceList, SIGNAL(itemDoubleClicked(QListWidgetItem *)), this,
            SLOT(switchDistanceFunction(QListWidgetItem *)));
    connect(compareButton, SIGNAL(clicked(bool)), this, SLOT(launchCompare()));
    connect(meanButton, &QPushButton::clicked, this, &MainWidget::centreOnMean);
    // The button's tooltip tells how the mean in the middle was made.
    connect(shownSeries, &SeriesModel::distancesChanged, this, &MainWidget::updateMeanStatus);
    connect(shownSeries, &SeriesModel::framesChanged, this, &MainWidget::updateMeanStatus);

    setAcceptDrops(true);

    // The lists show what the chart uses: the measure in use stays marked
    // (a single click does not move the mark; the arrow keys move the
    // current row and Return switches to it, and after any switch, done or
    // not, the mark is on the measure in use), the frames list (a view of
    // the series) marks the centre frame, the marked frames and frames
    // holding non-numbers, and it drives the chart: the current row is
    // highlighted, a double-click makes it the centre, its box marks it for
    // comparison.
    connect(distanceList, &QListWidget::itemClicked, this, &MainWidget::markMeasureInUse);
    connect(distanceList, &QListWidget::itemDoubleClicked, this, &MainWidget::markMeasureInUse);
    connect(shownSeries, &SeriesModel::measureChanged, this, &MainWidget::markMeasureInUse);
    connect(framesList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MainWidget::highlightFrameRow);
    connect(framesList, &QListView::doubleClicked, this, &MainWidget::centreOnFrameRow);
    connect(framesFilter, &QLineEdit::textChanged, framesProxy,
            &FramesSortModel::setFilterFixedString);
    connect(framesOrder, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        framesProxy->setOrder(FramesSortModel::Order(framesOrder->currentData().toInt()));
    });
    connect(distanceWidget, &DistanceWidget::meanSearchFailed, this,
            &MainWidget::warnMeanSearchFailed);
    connect(shrinkageSpin, &QDoubleSpinBox::valueChanged, this, &MainWidget::changeShrinkage);
    connect(findStatesButton, &QPushButton::clicked, this,
            [this] { statesList->findStates(stateCountSpin->value()); });
    connect(clearStatesButton, &QPushButton::clicked, statesList, &StatesPanel::clearStates);
    connect(shownSeries, &SeriesModel::framesChanged, this, &MainWidget::updateStateControls);
    connect(shownSeries, &SeriesModel::statesChanged, this, &MainWidget::updateStateControls);
    connect(shownSeries, &SeriesModel::statesChanged, this, &MainWidget::updateMatrixOrder);
    connect(statesList->groupByStateBox(), &QCheckBox::toggled, this,
            &MainWidget::updateMatrixOrder);
    markMeasureInUse();
    addSessionControls();
    updateStateControls();
    updateMeanStatus();
}

MainWidget::~MainWidget()
{
    // The views forget the frames before they go; the series and the widget
    // tree go after this body and never read the frame pointers on the way.
    shownSeries->clearFrames();
    for (Frame *frame : frames)
        delete frame;
}

DistanceWidget *MainWidget::distanceView() const
{
    return distanceWidget;
}

SeriesModel *MainWidget::seriesModel() const
{
    return shownSeries;
}

QTabWidget *MainWidget::viewTabsWidget() const
{
    return viewTabs;
}

MatrixWidget *MainWidget::matrixView() const
{
    return matrixWidget;
}

TimelineWidget *MainWidget::timelineView() const
{
    return timelineWidget;
}

QSpinBox *MainWidget::stateCountBox() const
{
    return stateCountSpin;
}

QPushButton *MainWidget::findStatesButtonWidget() const
{
    return findStatesButton;
}

QPushButton *MainWidget::clearStatesButtonWidget() const
{
    return clearStatesButton;
}

StatesPanel *MainWidget::statesPanel() const
{
    return statesList;
}

QDoubleSpinBox *MainWidget::shrinkageBox() const
{
    return shrinkageSpin;
}

void MainWidget::updateStateControls()
{
    const int frameCount = shownSeries->frameCount();
    const bool possible = frameCount >= 2;
    stateCountSpin->setRange(2, possible ? largestStateCount(size_t(frameCount)) : 2);
    stateCountSpin->setEnabled(possible);
    findStatesButton->setEnabled(possible);
    clearStatesButton->setEnabled(shownSeries->stateCount() > 0);
}

void MainWidget::updateMatrixOrder()
{
    if (statesList->groupByStateBox()->isChecked())
        matrixWidget->setDisplayOrder(stateDisplayOrder(shownSeries->frameStates()));
    else
        matrixWidget->setDisplayOrder({});
}

void MainWidget::setUserPrompts(UserPrompts *replacement)
{
    prompts = replacement ? replacement : dialogPrompts.get();
    // The views' context menus ask the same prompts.
    distanceWidget->setUserPrompts(replacement);
    matrixWidget->setUserPrompts(replacement);
    timelineWidget->setUserPrompts(replacement);
    statesList->setUserPrompts(replacement);
}

void MainWidget::distanceSelection(QListWidgetItem *item)
{
    distanceWidget->setDistanceFunction(item->text());
}

void MainWidget::loadFrames()
{
    const QStringList paths =
        prompts->openFileNames(this, QStringLiteral("Load Frame Data"), dialogDirectory,
                               QStringLiteral(
                                   "Frame files (*.csv *.txt *.tsv *.gz);;All files (*)"));
    // Every load starts again from no frames, also when the dialog was cancelled.
    loadFrameFiles(paths);
}

void MainWidget::loadFrameFiles(const QStringList &paths)
{
    if (loading)
        return;
    loadFrameFilesWith(paths, {});
    warnFramesLeftOut();
}

void MainWidget::loadFrameFilesWith(const QStringList &paths, const SeriesFileChecks &checks)
{
    // A load runs nested event loops (warning boxes, the progress dialog); a
    // second load started from one of them would free the frames the first
    // one is filling.
    if (loading)
        return;
    const LoadingFlag flag(loading);

    discardFrames();
    if (!paths.isEmpty()) {
        dialogDirectory = QFileInfo(paths.front()).absolutePath();
        // Exports offer their files beside the frames until one is saved elsewhere.
        useFolderOf(paths.front());
    }
    const int total = int(paths.size());
    const std::unique_ptr<LoadProgress> progress = prompts->startLoadProgress(this, total);

    // The progress before each file and while it is read (`done` files read
    // so far; false cancels) and the warning for each failure, as it happens.
    // The busy cursor covers the reading only, never a box the user must
    // answer.
    int current = 0;
    bool reading = false;
    bool warn = true;
    std::optional<BusyCursor> busy;
    const auto onProgress = [&](int done, int) {
        // Within a file: only a chance to see Cancel.
        if (reading && done == current)
            return progress->advance(done);
        reading = true;
        busy.reset();
        current = done;
        const bool goOn = progress->advance(done);
        if (goOn && done < total)
            busy.emplace();
        return goOn;
    };
    const auto onFailure = [&](const SeriesFailure &failure) {
        busy.reset();
        if (!warn)
            return;
        // The path and the names in the messages may hold anything.
        const QString message = visibleText(failure.message);
        const QString details =
            failure.explanation.isEmpty()
                ? message
                : visibleText(failure.explanation) + QStringLiteral("\n\n") + message;
        const bool moreToRead = current + 1 < total;
        warn = prompts->warning(this, QStringLiteral("Warning!!!"),
                                QStringLiteral("Failed to load file: ") + visibleText(failure.path),
                                details, moreToRead);
    };

    // A cancelled load keeps what was read, as if only those files had been
    // chosen; files that do not match the first frame are failures too.
    SeriesLoad series = loadSeries(paths, onProgress, onFailure, checks);
    busy.reset();
    // One box at the end names every file left out, when the boxes so far
    // did not (more than one failed, or the rest were silenced).
    if (series.failures.size() > 1 || (!warn && !series.failures.empty())) {
        QStringList reasons;
        for (const SeriesFailure &failure : series.failures)
            reasons << visibleText(failure.path) + QStringLiteral(": ")
                           + visibleText(failure.explanation.isEmpty() ? failure.message
                                                                       : failure.explanation);
        prompts->notLoadedSummary(
            this,
            QStringLiteral("%1 of %2 files were not loaded").arg(series.failures.size()).arg(total),
            reasons.join(QStringLiteral("\n\n")));
    }
    std::vector<std::unique_ptr<Frame>> &loaded = series.frames;

    for (std::unique_ptr<Frame> &frame : loaded)
        frames.push_back(frame.release());
    framePaths = series.paths;
    // The chart and the Frames list follow the series.
    const BusyCursor measuring;
    shownSeries->setFrames(frames);
}

QStringList MainWidget::droppedFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    QStringList paths;
    for (const QUrl &url : data->urls()) {
        // One URL that is not a local file spoils the whole drop.
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            return {};
        // The path's bytes as the system names the file: toLocalFile would
        // turn bytes that are not UTF-8 into U+FFFD, and the file could not
        // be opened.
        paths << (url.host().isEmpty() ? decodeFileName(
                      QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()))
                                       : url.toLocalFile());
    }
    return paths;
}

void MainWidget::dragEnterEvent(QDragEnterEvent *event)
{
    acceptFileDrag(event);
}

void MainWidget::dragMoveEvent(QDragMoveEvent *event)
{
    acceptFileDrag(event);
}

void MainWidget::dropEvent(QDropEvent *event)
{
    if (!acceptFileDrag(event))
        return;
    // The load runs after the drop has been answered, so that the program
    // the files came from is not kept waiting on the load's dialogs.
    const QStringList paths = droppedFiles(event->mimeData());
    QTimer::singleShot(0, this, [this, paths] { loadFrameFiles(paths); });
}

bool MainWidget::acceptFileDrag(QDropEvent *event)
{
    const Qt::DropAction action = fileDropAction(event->possibleActions());
    if (loading || action == Qt::IgnoreAction || droppedFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return false;
    }
    // Only read: a drop offered as a move must not make its source delete the files.
    event->setDropAction(action);
    event->accept();
    return true;
}

bool MainWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == distanceList && isReturnKey(event)) {
        if (QListWidgetItem *item = distanceList->currentItem())
            switchDistanceFunction(item);
        markMeasureInUse();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWidget::switchDistanceFunction(QListWidgetItem *item)
{
    const QString before = shownSeries->distancesMeasure();
    distanceWidget->setDistanceFunction(item->text());
    distanceWidget->refreshDistances();
    // Told once, on the switch, not on every refresh of the same measure.
    if (shownSeries->distancesMeasure() != before)
        warnFramesLeftOut();
}

void MainWidget::changeShrinkage(double alpha)
{
    shownSeries->setShrinkage(alpha);
    if (shownSeries->frameCount() > 0)
        distanceWidget->refreshDistances();
}

void MainWidget::warnFramesLeftOut()
{
    const int count = shownSeries->faultyFrameCount();
    if (count == 0)
        return;
    const int total = shownSeries->frameCount();
    const QString text =
        (count == 1 ? QStringLiteral("%1 of %2 frames takes no part in the %3: its distances "
                                     "are not numbers.")
                    : QStringLiteral("%1 of %2 frames take no part in the %3: their distances "
                                     "are not numbers."))
            .arg(count)
            .arg(total)
            .arg(shownSeries->distancesMeasureCaption());
    // The first few reasons; the Frames list's tooltips give every one.
    constexpr int shownReasons = 5;
    QStringList reasons;
    for (int i = 0; i < total && reasons.size() < shownReasons; ++i) {
        const QString fault = shownSeries->frameFault(i);
        if (!fault.isEmpty())
            reasons << visibleText(shownSeries->frame(i)->name()) + QStringLiteral(": ")
                           + visibleText(fault);
    }
    if (count > shownReasons)
        reasons << QStringLiteral("and %1 more (see the warning icons in the Frames list)")
                       .arg(count - shownReasons);
    prompts->warning(this, QStringLiteral("Warning!!!"), text, reasons.join(QLatin1Char('\n')),
                     false);
}

void MainWidget::centreOnMean()
{
    if (loading || shownSeries->frameCount() == 0)
        return;
    if (!distanceWidget->centreOnMeanFrame()) {
        QStringList reasons;
        for (int i = 0; i < shownSeries->frameCount(); ++i) {
            const QString fault = shownSeries->frameFault(i);
            if (!fault.isEmpty())
                reasons << visibleText(shownSeries->frame(i)->name()) + QStringLiteral(": ")
                               + visibleText(fault);
            else if (shownSeries->holdsNonFiniteValues(i))
                reasons << visibleText(shownSeries->frame(i)->name())
                               + QStringLiteral(": holds values that are not numbers (nan or "
                                                "inf)");
        }
        prompts->warning(this, QStringLiteral("Warning!!!"),
                         QStringLiteral("No frame takes part in the mean under the %1, so there "
                                        "is no mean frame to centre on.")
                             .arg(shownSeries->chosenMeasureCaption()),
                         reasons.join(QLatin1Char('\n')), false);
        return;
    }
    const MeanFrame *mean = shownSeries->meanCentre();
    if (mean && !mean->converged)
        prompts->warning(this, QStringLiteral("Warning!!!"),
                         meanDescription(*mean, shownSeries->distancesMeasure()), QString(), false);
}

void MainWidget::updateMeanStatus()
{
    meanButton->setEnabled(shownSeries->frameCount() > 0);
    if (const MeanFrame *mean = shownSeries->meanCentre())
        meanButton->setToolTip(meanDescription(*mean, shownSeries->distancesMeasure()));
    else
        meanButton->setToolTip(
            QStringLiteral("Centre the chart on the mean frame of the series under the measure "
                           "in use; right-click the chart to save it"));
}

void MainWidget::launchCompare()
{
    std::unique_ptr<CompareWidget> compare(new CompareWidget(nullptr));
    std::vector<Frame *> marked;
    distanceWidget->selectedFrames(marked);
    // With the mean in the middle, the mean comes first: "Lightness" shows
    // the mean minus the first marked frame.
    Frame meanCopy;
    if (const MeanFrame *mean = shownSeries->meanCentre()) {
        meanCopy = mean->frame;
        marked.insert(marked.begin(), &meanCopy);
    }
    compare->setFrames(marked);
    compare->setGeometry(100, 100, 700, 700);
    // The window deletes itself when closed; nothing else keeps it.
    compare.release()->show();
}

void MainWidget::discardFrames()
{
    shownSeries->clearFrames();
    for (Frame *frame : frames)
        delete frame;
    frames.clear();
    framePaths.clear();
}

void MainWidget::markMeasureInUse()
{
    const QString &inUse = distanceWidget->distanceFunction();
    // Moving the mark never scrolls: a scroll between the two clicks of a
    // double-click would put another row under the second one.
    const bool scrolls = distanceList->hasAutoScroll();
    distanceList->setAutoScroll(false);
    for (int row = 0; row < distanceList->count(); ++row) {
        QListWidgetItem *item = distanceList->item(row);
        QFont font = item->font();
        font.setBold(item->text() == inUse);
        item->setFont(font);
        if (item->text() == inUse)
            distanceList->setCurrentItem(item);
    }
    distanceList->setAutoScroll(scrolls);
}

void MainWidget::highlightFrameRow(const QModelIndex &current)
{
    // The list shows the proxy's rows: the frame comes with the row.
    shownSeries->setHighlighted(
        current.isValid() ? current.data(FramesListModel::FrameIndexRole).toInt() : -1);
}

void MainWidget::centreOnFrameRow(const QModelIndex &index)
{
    const int frame = index.isValid() ? index.data(FramesListModel::FrameIndexRole).toInt() : -1;
    if (frame >= 0)
        shownSeries->setCenterIndex(frame);
}

void MainWidget::warnMeanSearchFailed(const QString &text, const QString &details)
{
    if (prompts->warningWithAction(this, QStringLiteral("Warning!!!"), text, details,
                                   QStringLiteral("Search Without Them")))
        distanceWidget->searchWithoutNonFinite();
}

void MainWidget::addSessionControls()
{
    openSessionButton = new QPushButton(QStringLiteral("Open Session…"));
    saveSessionButton = new QPushButton(QStringLiteral("Save Session…"));
    openSessionButton->setObjectName(QStringLiteral("openSessionButton"));
    saveSessionButton->setObjectName(QStringLiteral("saveSessionButton"));
    openSessionButton->setToolTip(
        QStringLiteral("Open a saved session (%1)")
            .arg(QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText)));
    saveSessionButton->setToolTip(
        QStringLiteral("Save the files, measure, centre, marks, states and "
                       "view as a session (%1)")
            .arg(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText)));
    auto *row = new QHBoxLayout();
    row->addWidget(openSessionButton);
    row->addWidget(saveSessionButton);
    leftLayout->insertLayout(1, row);
    connect(openSessionButton, &QPushButton::clicked, this, &MainWidget::openSessionFromDialog);
    connect(saveSessionButton, &QPushButton::clicked, this, &MainWidget::saveSessionFromDialog);
    // The usual shortcuts, anywhere in the window.
    auto *open = new QShortcut(QKeySequence::Open, this);
    auto *save = new QShortcut(QKeySequence::Save, this);
    connect(open, &QShortcut::activated, this, &MainWidget::openSessionFromDialog);
    connect(save, &QShortcut::activated, this, &MainWidget::saveSessionFromDialog);
    // A session needs a series to save.
    saveSessionButton->setEnabled(false);
    connect(shownSeries, &SeriesModel::framesChanged, this,
            [this] { saveSessionButton->setEnabled(shownSeries->frameCount() > 0); });
}

namespace {

QString sessionFilter()
{
    return QStringLiteral("Corvane sessions (*.corvane);;All files (*)");
}

// The Frames list's orders as a session names them (see sessionFramesOrders).
const std::pair<FramesSortModel::Order, const char *> framesOrderWords[] = {
    { FramesSortModel::LoadOrder, "load" },
    { FramesSortModel::NameOrder, "name" },
    { FramesSortModel::DistanceOrder, "distance" },
    { FramesSortModel::MeanDistanceOrder, "mean_distance" },
};

QString framesOrderWord(FramesSortModel::Order order)
{
    for (const auto &[known, word] : framesOrderWords) {
        if (known == order)
            return QLatin1String(word);
    }
    return QString();
}

std::optional<FramesSortModel::Order> framesOrderOfWord(const QString &word)
{
    for (const auto &[order, known] : framesOrderWords) {
        if (word == QLatin1String(known))
            return order;
    }
    return std::nullopt;
}

} // namespace

void MainWidget::openSessionFromDialog()
{
    if (loading)
        return;
    const QStringList picked = prompts->openFileNames(this, QStringLiteral("Open Session"),
                                                      dialogDirectory, sessionFilter());
    if (!picked.isEmpty())
        openSession(picked.front());
}

void MainWidget::saveSessionFromDialog()
{
    if (loading || shownSeries->frameCount() == 0)
        return;
    QString filter = sessionFilter().section(QStringLiteral(";;"), 0, 0);
    QString path = prompts->saveFileName(this, QStringLiteral("Save Session"), dialogDirectory,
                                         sessionFilter(), &filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".corvane");
    try {
        saveSession(path);
    } catch (const GeneralException &e) {
        prompts->warning(this, QStringLiteral("Warning!!!"),
                         QStringLiteral("Unable to save the session: ") + visibleText(path),
                         visibleText(QString::fromUtf8(messageWithoutOrigin(e.message()))), false);
    }
}

void MainWidget::saveSession(const QString &path)
{
    Session session;
    // A file loaded several times is read once.
    QHash<QString, SessionFile> described;
    for (const QString &file : framePaths) {
        const QString path = QFileInfo(file).absoluteFilePath();
        auto found = described.constFind(path);
        if (found == described.cend())
            found = described.insert(path, describeSessionFile(path));
        session.files.push_back(*found);
    }
    session.measure = shownSeries->measure();
    session.shrinkage = shownSeries->shrinkage();
    session.centre = std::max(shownSeries->centerIndex(), 0);
    session.centreOnMean = shownSeries->centredOnMean();
    session.marked = shownSeries->markedIndices();
    session.zoomLevel = distanceWidget->chartView().zoomLevel;
    session.pan = distanceWidget->chartView().pan;
    const QSettings settings = corvaneSettings();
    session.distinctBarColours = settings.value(distinctColoursKey(), false).toBool();
    session.colourBlindLightness = settings.value(colourBlindColoursKey(), false).toBool();
    session.distanceRings = distanceWidget->showsDistanceRings();
    session.stateCount = shownSeries->stateCount();
    // The grouping goes with the states it groups; without states the box
    // is greyed out and the window keeps its check for the next ones.
    if (session.stateCount > 0)
        session.groupByState = statesList->groupByStateBox()->isChecked();
    session.framesOrder = framesOrderWord(framesProxy->order());
    session.framesFilter = framesFilter->text();
    writeSessionFile(path, session);
}

bool MainWidget::openSession(const QString &path)
{
    if (loading)
        return false;
    Session session;
    try {
        session = readSessionFile(path);
    } catch (const GeneralException &e) {
        prompts->warning(this, QStringLiteral("Warning!!!"),
                         QStringLiteral("Unable to open the session: ") + visibleText(path),
                         visibleText(QString::fromUtf8(messageWithoutOrigin(e.message()))), false);
        return false;
    }

    // A file that is not the one saved is left out, as a file that fails to
    // load is; the others load in the session's order. Each is checked on
    // the bytes the load reads, so that it is read once, under the load's
    // progress and Cancel; one that is gone or has another size is refused
    // before it is opened.
    QStringList paths;
    for (const SessionFile &file : session.files)
        paths << file.path;
    loadFrameFilesWith(paths,
                       [&](int index) { return sessionFileCheck(session.files[size_t(index)]); });

    // Session positions of the frames that loaded, matched in order (a
    // file may be listed twice).
    std::vector<int> frameOf(session.files.size(), -1);
    size_t next = 0;
    for (int k = 0; k < int(framePaths.size()); ++k) {
        while (next < size_t(paths.size()) && paths[qsizetype(next)] != framePaths[k])
            ++next;
        if (next < size_t(paths.size()))
            frameOf[next++] = k;
    }

    const BusyCursor busy;
    // The session's measure is registered: readSessionFile refuses any other.
    // A session from before the shrinkage was kept measured without it.
    {
        const QSignalBlocker quiet(shrinkageSpin);
        shrinkageSpin->setValue(session.shrinkage);
    }
    shownSeries->setShrinkage(session.shrinkage);
    distanceWidget->setDistanceFunction(session.measure);
    distanceWidget->refreshDistances();
    markMeasureInUse();
    warnFramesLeftOut();
    if (session.centre >= 0 && size_t(session.centre) < frameOf.size()
        && frameOf[size_t(session.centre)] >= 0)
        shownSeries->setCenterIndex(frameOf[size_t(session.centre)]);
    if (session.centreOnMean)
        shownSeries->centreOnMean();
    for (int position : session.marked) {
        if (frameOf[size_t(position)] >= 0)
            shownSeries->setMarked(frameOf[size_t(position)], true);
    }
    ChartView view;
    view.zoomLevel = std::clamp(session.zoomLevel, 0, ChartView::maxZoomLevel);
    view.pan = session.pan;
    distanceWidget->setChartView(view);
    QSettings settings = corvaneSettings();
    settings.setValue(distinctColoursKey(), session.distinctBarColours);
    settings.setValue(colourBlindColoursKey(), session.colourBlindLightness);
    // What older sessions did not keep stays as the window has it.
    if (session.distanceRings)
        distanceWidget->setShowsDistanceRings(*session.distanceRings);
    if (session.framesOrder) {
        if (const auto order = framesOrderOfWord(*session.framesOrder))
            framesOrder->setCurrentIndex(framesOrder->findData(int(*order)));
    }
    if (session.framesFilter)
        framesFilter->setText(*session.framesFilter);
    if (session.groupByState)
        statesList->groupByStateBox()->setChecked(*session.groupByState);
    // The states are found again, on the measure just restored; when too
    // few of the files loaded for k states, the search says so.
    if (session.stateCount > 0) {
        stateCountSpin->setValue(session.stateCount);
        statesList->findStates(session.stateCount);
    }
    return true;
}
