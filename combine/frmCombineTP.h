#pragma once

#include "app/JobDialog.h"
#include "combine/CombineObserver.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace korvix::combine {

// The Combine TP window: the receiving ("Original") and the source
// ("Target") program, the source's steps, and the chosen list of steps that
// "&Run" appends to the receiving program.
class frmCombineTP : public JobDialog, public CombineObserver {
    Q_OBJECT
public:
    // Which name box a double-click on the catalogue fills.
    enum FocusMode { OriginalFocused = 1, TargetFocused = 2 };

    explicit frmCombineTP(QWidget* parent = nullptr);

    void setRunning(bool running) override;
    int focusMode() const { return m_focusMode; }

    // The handlers, public so that tests drive the window as a user would.
    void ChooseProgram(const QString& name);  // double-click on the catalogue
    void CopyAll();       // ">>|"
    void CopySelected();  // ">>"
    void RemoveCurrent(); // "<<"
    void RemoveAll();     // "|<<"
    void GetTP();
    void Run();

    QListWidget* lstTestProgram = nullptr;  // the catalogue
    QLineEdit* txtOriginal = nullptr;       // the receiving program
    QLineEdit* txtTarget = nullptr;         // the source program
    QPushButton* cmdRun = nullptr;
    QPushButton* cmdGetTP = nullptr;
    QPushButton* cmdCloseMe = nullptr;
    QListWidget* lstTestItem = nullptr;     // the source program's steps
    QListWidget* lstChosen = nullptr;       // the steps to append, in order
    QPushButton* cmdCopyAll = nullptr;
    QPushButton* cmdCopySelected = nullptr;
    QPushButton* cmdRemoveCurrent = nullptr;
    QPushButton* cmdRemoveAll = nullptr;
    QLabel* lblStatus = nullptr;            // what the last run appended, or why it did not run

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOutControls();

    QString m_testSystemHome;  // read once when the window opens
    int m_focusMode = OriginalFocused;
};

}  // namespace korvix::combine
