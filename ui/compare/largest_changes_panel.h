#pragma once

#include <QWidget>

class Frame;
class LargestChangesModel;
class QLabel;
class QPushButton;
class QTableView;
class UserPrompts;

// The comparison window's "Largest Changes": a sortable table of the cells
// where first minus second is largest in magnitude, and "Export CSV…", which
// writes the rows in the order shown.
class LargestChangesPanel : public QWidget
{
public:
    explicit LargestChangesPanel(QWidget *parent = nullptr);

    // Lists first minus second (compatible frames; the rows are copies).
    void compare(const Frame &first, const Frame &second);
    // Where the export's save dialog and warnings go (not owned); null for
    // the real dialogs.
    void setUserPrompts(UserPrompts *prompts);

    // Asks for a file and writes the table to it; a failure becomes a warning.
    void exportCsv();

    LargestChangesModel *model() const { return changes; }
    QTableView *table() const { return view; }

private:
    LargestChangesModel *changes;
    QTableView *view;
    QPushButton *exportButton;
    QLabel *caption;
    UserPrompts *prompts;
};
