#pragma once

#include "app/JobDialog.h"
#include "loadrenum/RenumberObserver.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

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
    QLineEdit* txtFile = nullptr;       // a chosen program file; wins over Combo1
    QToolButton* cmdPickFile = nullptr;
    QLineEdit* txtOldLoad = nullptr;
    QLineEdit* txtNewLoad = nullptr;
    QPushButton* cmdAdjust = nullptr;
    QPushButton* cmdGetTestProgram = nullptr;

private:
    void LayOutControls();

    QString m_testSystemHome;  // read once when the window opens
};

}  // namespace korvix::loadrenum
