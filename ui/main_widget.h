#pragma once

#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class DistanceWidget;
class Frame;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSplitter;
class QVBoxLayout;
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
    // Replaces the dialogs the window asks through (not owned); null restores
    // the real dialogs.
    void setUserPrompts(UserPrompts *prompts);

private slots:
    void distanceSelection(QListWidgetItem *item);
    void loadFrames();
    void switchDistanceFunction(QListWidgetItem *item);
    void launchCompare();
    // The lists' marks: the measure in use, the centre and marked frames.
    void markMeasureInUse();
    void markFrames();
    void markFrameRows(int first, int last);
    void frameItemChanged(QListWidgetItem *item);
    void highlightFrameItem(QListWidgetItem *item);
    void centreOnFrameItem(QListWidgetItem *item);
    void warnMeanSearchFailed(const QString &text, const QString &details);

private:
    void discardFrames();
    // Reads one file; returns the frame, or null after warning the user.
    Frame *readFrame(const QString &path);
    void warnLoadFailure(const QString &path, const QString &reason);
    Frame *frameOfItem(const QListWidgetItem *item) const;
    void markFrameItem(QListWidgetItem *item);

    QHBoxLayout *mainLayout;
    QSplitter *mainSplitter;
    QVBoxLayout *leftLayout;
    QPushButton *loadFramesButton;
    QSplitter *listSplitter;
    QLabel *distanceLabel;
    QListWidget *distanceList;
    QLabel *framesLabel;
    QListWidget *framesList;
    QVBoxLayout *rightLayout;
    DistanceWidget *distanceWidget;
    QHBoxLayout *buttonLayout;
    QPushButton *loadMinButton;
    QPushButton *loadMaxButton;
    QPushButton *compareButton;
    std::vector<Frame *> frames;
    std::map<QString, Frame *> framesByName;

    std::unique_ptr<UserPrompts> dialogPrompts;
    UserPrompts *prompts;
    // Set while the window itself changes the frames list's marks.
    bool markingFrames = false;
};
