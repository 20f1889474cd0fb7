#pragma once

#include "app/JobDialog.h"
#include "loadrenum/RenumberObserver.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace korvix {
class PathLineEdit;
}

namespace korvix::loadrenum {

// The Adjust Load window: a program, an old and a new load number, and
// "Adjust" to exchange the two loads throughout the program. It shares its
// caption "Test Plan" with the test-plan window, as the original did.
class frmAdjustload : public JobDialog, public RenumberObserver {
    Q_OBJECT
public:
    explicit frmAdjustload(QWidget* parent = nullptr);

    void setRunning(bool running) override;

    // The button handlers, public so that tests drive the window as a user would.
    void Adjust();
    void GetTestProgram();
    void PickFile();

    QComboBox* Combo1 = nullptr;        // program names from the catalogue
    PathLineEdit* txtFile = nullptr;    // a chosen program file; wins over Combo1
    QToolButton* cmdPickFile = nullptr;
    QLineEdit* txtOldLoad = nullptr;
    QLineEdit* txtNewLoad = nullptr;
    QPushButton* cmdAdjust = nullptr;
    QPushButton* cmdGetTestProgram = nullptr;
    QLabel* lblStatus = nullptr;        // what the last run exchanged, or why it did not run

    // The program "Adjust" rewrites: the file box's folder, else Combo1's name.
    QString TargetProgram() const;

private:
    void LayOutControls();
    // The combo box shows the program of the file box, so both name one.
    void FollowFileBox();
    // A program chosen in the list replaces a file of another program.
    void ProgramChosen(const QString& name);

    QString m_testSystemHome;  // read once when the window opens
};

}  // namespace korvix::loadrenum
