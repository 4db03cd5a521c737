#pragma once

#include "frame/series_loader.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class DistanceWidget;
class Frame;
class MatrixWidget;
class TimelineWidget;
class FramesListModel;
class FramesSortModel;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListView;
class QListWidgetItem;
class QModelIndex;
class QPushButton;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QSpinBox;
class QSplitter;
class StatesPanel;
class QTabWidget;
class QVBoxLayout;
class SeriesModel;
class UserPrompts;

// The program's main window: loads frame files, lists the measures and the
// frames, and shows the distance chart. Owns the loaded frames.
class MainWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MainWidget(QWidget *parent = nullptr);
    ~MainWidget() override;

    // The distance chart inside the window.
    DistanceWidget *distanceView() const;
    // The tabs of the views ("Chart", "Matrix", "Timeline") and the two
    // views beside the chart.
    QTabWidget *viewTabsWidget() const;
    MatrixWidget *matrixView() const;
    TimelineWidget *timelineView() const;
    // The states' controls: k, "Find States", "Clear States", and the panel
    // listing the states found.
    QSpinBox *stateCountBox() const;
    QPushButton *findStatesButtonWidget() const;
    QPushButton *clearStatesButtonWidget() const;
    StatesPanel *statesPanel() const;
    // The shrinkage α the SPD measures apply, beside the measures' title.
    QDoubleSpinBox *shrinkageBox() const;
    // The series the chart and the Frames list show.
    SeriesModel *seriesModel() const;
    // Replaces the dialogs the window asks through (not owned); null restores
    // the real dialogs.
    void setUserPrompts(UserPrompts *prompts);

    // The load that "Load Frames" does after its dialog: discards the current
    // frames, reads each file (one warning per failure), hands the frames to
    // the distance view and lists them. Also used by the command line and by
    // drops. Ignored while a load is running. With an SPD measure in use,
    // the frames it leaves out are then warned about once.
    void loadFrameFiles(const QStringList &paths);

    // Writes the window's session to `path` (see series/session_file.h): the
    // files of the series, the measure and the shrinkage, the centre, the
    // marks, the chart's zoom and shift and the comparison colours. Raises a GeneralException
    // when a file of the series cannot be read or the session not written.
    void saveSession(const QString &path);
    // Opens the session at `path`: loads its files as "Load Frames" does (a
    // file that changed since, or is gone, is reported as a file that
    // failed to load) and restores the rest. Each file is checked on the
    // load's one read of it, under the load's progress and Cancel; a file
    // listed several times is read once. A session that cannot be read, or
    // names no file or a file that is not a regular one, is reported and
    // changes nothing; returns whether it was opened.
    bool openSession(const QString &path);

    // The local files a drop of `data` would load; empty when the drop holds
    // anything else (text, URLs that are not local files, no URLs at all).
    static QStringList droppedFiles(const QMimeData *data);

protected:
    // Files dropped on the window load as a new series.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Return or Enter in the measures list switches to its current row.
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // "Open Session…" and "Save Session…": the dialog, then the work.
    void openSessionFromDialog();
    void saveSessionFromDialog();
    void distanceSelection(QListWidgetItem *item);
    void loadFrames();
    void switchDistanceFunction(QListWidgetItem *item);
    void launchCompare();
    // The measures list's mark: the measure in use.
    void markMeasureInUse();
    // The Frames list's current row is highlighted on the chart; a
    // double-click makes its frame the centre.
    void highlightFrameRow(const QModelIndex &current);
    void centreOnFrameRow(const QModelIndex &index);
    void warnMeanSearchFailed(const QString &text, const QString &details);
    // "Centre on Mean Frame": the mean of the series in the middle; a
    // warning when no frame takes part or the Karcher iteration did not
    // converge.
    void centreOnMean();
    // The mean button's tooltip: how the mean in the middle was made.
    void updateMeanStatus();
    // One warning naming how many frames the SPD measure in use leaves out
    // and why the first few are; nothing when every frame takes part.
    void warnFramesLeftOut();
    // The spin box's α goes to the series and the distances are measured again.
    void changeShrinkage(double alpha);
    // k runs from 2 to the largest count the frames allow; without two
    // frames there is nothing to split.
    void updateStateControls();
    // The matrix groups the frames by state while the box is checked.
    void updateMatrixOrder();

private:
    void discardFrames();
    void addSessionControls();
    // The load of loadFrameFiles; `checks` look at each file's bytes as they
    // are read (see loadSeries).
    void loadFrameFilesWith(const QStringList &paths, const SeriesFileChecks &checks);
    // Accepts a drag or drop of local files as a copy; ignores anything else.
    bool acceptFileDrag(QDropEvent *event);

    QHBoxLayout *mainLayout;
    QSplitter *mainSplitter;
    QVBoxLayout *leftLayout;
    QPushButton *loadFramesButton;
    QSplitter *listSplitter;
    // "Frames" (the measures and the frames) and "States", over each other.
    QTabWidget *sideTabs;
    QLabel *distanceLabel;
    QListWidget *distanceList;
    QDoubleSpinBox *shrinkageSpin;
    QLabel *framesLabel;
    QListView *framesList;
    // Above the Frames list: the text its names must contain, and its order.
    QLineEdit *framesFilter;
    QComboBox *framesOrder;
    QVBoxLayout *rightLayout;
    DistanceWidget *distanceWidget;
    MatrixWidget *matrixWidget;
    TimelineWidget *timelineWidget;
    QTabWidget *viewTabs;
    QHBoxLayout *buttonLayout;
    QPushButton *loadMinButton;
    QPushButton *loadMaxButton;
    QPushButton *meanButton;
    QPushButton *compareButton;
    QSpinBox *stateCountSpin;
    QPushButton *findStatesButton;
    QPushButton *clearStatesButton;
    QLabel *statesLabel;
    StatesPanel *statesList;
    std::vector<Frame *> frames;
    // The file each frame was read from, as given, in frame order.
    QStringList framePaths;
    QPushButton *openSessionButton;
    QPushButton *saveSessionButton;
    // The series of `frames`, shared by the chart and the Frames list; a
    // child of the window created before the widgets, so that it goes first
    // and takes the list's model with it.
    SeriesModel *shownSeries;
    FramesListModel *framesModel;
    // What the Frames list shows: framesModel filtered and sorted.
    FramesSortModel *framesProxy;

    std::unique_ptr<UserPrompts> dialogPrompts;
    UserPrompts *prompts;
    // Where the file dialog opens: the working directory, then the folder of
    // the last load.
    QString dialogDirectory;
    bool loading;
};
