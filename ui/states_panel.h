#pragma once

#include "states/series_states.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class GeneralException;
class SeriesModel;
class UserPrompts;

// The recurring states of the window's series: finds them on the kept
// matrix of the model's measure and sets them on the model, lists each
// state's medoid, size, mean silhouette and mean dwell and the transition
// counts between states, and exports them as states.csv and
// transitions.csv. The model clears the states when the frames or the
// measure change, and the tables follow.
class StatesPanel : public QWidget
{
    Q_OBJECT

public:
    // Shows `model` (not owned), which must outlive the panel.
    explicit StatesPanel(SeriesModel *model, QWidget *parent = nullptr);

    // Partitions the frames into `k` states and sets them on the model; a
    // failure (k too large for the frames taking part, a matrix past the
    // kept bound) is a warning and leaves the states as they were.
    void findStates(int k);
    // Removes the states from the model.
    void clearStates();
    // The states last found; k is 0 while none are set.
    const SeriesStates &states() const;

    // Per state: "State", "Medoid", "Size", "Mean Silhouette", "Mean Dwell".
    QTableWidget *statesTable() const;
    // k x k: the frames of the row's state followed by one of the column's.
    QTableWidget *transitionsTable() const;
    // Whether the matrix view groups the frames by state.
    QCheckBox *groupByStateBox() const;

    // Writes states.csv and transitions.csv under the names the save dialog gives.
    void exportStates();
    void exportTransitions();

    // Where the dialogs and warnings go (not owned); null for the real dialogs.
    void setUserPrompts(UserPrompts *prompts);

private:
    void showStates();
    QString exportFileName(const QString &caption, const QString &fileName);
    void warn(const QString &text, const GeneralException &error);
    UserPrompts &userPrompts();

    SeriesModel *model;
    SeriesStates found;
    QLabel *summary;
    QTableWidget *table;
    QTableWidget *transitions;
    QCheckBox *groupBox;
    QPushButton *exportStatesButton;
    QPushButton *exportTransitionsButton;
    UserPrompts *prompts = nullptr;
};
