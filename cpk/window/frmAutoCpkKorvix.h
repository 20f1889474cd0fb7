#pragma once

#include "cpk/charts/BackgroundScreening.h"
#include "cpk/workspace/CpkControls.h"
#include "cpk/workspace/CpkWorkspace.h"
#include "cpk/workspace/TrendRun.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QEventLoop;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace korvix {

class CapabilityChartLauncher;
class GridTableModel;
class SavedAsLabel;
class StationChooser;
class TrendWindow;
class GridTableView;
class frmCapabilityScreening;

// The Cpk window: a thin layer of widgets over CpkWorkspace, which does the
// work and reaches the widgets through CpkControls.
class frmAutoCpkKorvix : public QWidget, private CpkControls {
    Q_OBJECT
public:
    explicit frmAutoCpkKorvix(QWidget* parent = nullptr);
    ~frmAutoCpkKorvix() override;

    // Shows the window maximised and modal; returns when it is closed.
    void exec();

    CpkWorkspace& workspace() { return *m_workspace; }
    CpkControls& controls() { return *this; }

    // The handlers, public so that tests drive them as the user would.
    void Command2_Click();               // the Run / Stop button
    void Image1_DblClick();              // shows or hides the cache panel
    void Check4_Click();                 // "Cpk From Text File": the "From File" frame
    void Command1_Click();               // browse for the Cpk text file
    void SaveToFile();                   // the Save button
    void cmdAdjust_Click();              // the Adjust button: the sample adjustment
    void SetCopy();                      // the block between the last mouse-down and mouse-up
    void CopySelection();                // Ctrl+C on the result grid
    void EditorClosed(bool keep = true); // the floating editor closed (keep false: Esc); the column re-evaluated
    void CmdDate_Click(int index);
    void Calendar_Click();
    void Text4_LostFocus();
    void List1_DblClick();
    void List2_DblClick();
    void SelectAll_Click();
    void RemoveAll_Click();
    void GetTP_Click();
    void DelTP_Click();
    void UpdateTP_Click();
    // The Screening button: the screening table of the run, opened or brought forward.
    frmCapabilityScreening* Screening_Click();

    // The items of the result grid as screened after the last run, edit or
    // adjustment; none while a run is under way or while they are analysed.
    const CapabilityScreening& screening() const;
    // Whether the items are being analysed (screeningReady follows).
    bool screeningPending() const;
    // Screens the result grid anew, on the thread pool: the screening
    // window and the grid's marks of non-normal items follow when it is done.
    void refreshScreening();

signals:
    // The screening of the grid as it stands is done: screening() holds it.
    void screeningReady();

public:

    // The Trend button's "Cpk per week" and "Cpk per month": the trend of
    // the date range in a window of its own (returned; null when the trend
    // did not complete, its message shown).
    TrendWindow* Trend_Click(TrendPeriod period);
    StationChooser& stationChooser() { return *cmdStations; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void FitCaptionColumn(int fromRow, int toRow);  // toRow -1: to the last row
    QStringList list2Items() const;
    void updateActionButtons();
    QPoint gridTwips(QPoint viewportPixels) const;  // Save and Adjust: enabled where they act
    // The grid's note on a cell: on the item name and the Cpk of an item
    // whose normality is rejected, the warning about its normal-model Cpk.
    QString gridNote(int row, int col) const;
    void showScreening();
    // After an edit of grid column `column`: that column analysed anew, the
    // others kept from the last screening (all anew when there is none).
    void refreshScreeningOf(int column);
    // No screening until the next one is done, and why (empty: it is being
    // analysed); the work under way is dropped. Before the grid changes.
    void withholdScreening(const QString& why);
    static const char* const kWhileRunning;
    // Runs `change` of the grid (a run, a trend, an adjustment): no
    // screening meanwhile (`meanwhile` says why), the screening of the
    // grid as it stands afterwards, also when `change` throws.
    void changeGrid(const QString& meanwhile, const std::function<void()>& change);
    void acceptScreening(std::shared_ptr<const CapabilityScreening> screening);

    // CpkControls
    QString stationText() const override;
    QString programText() const override;
    QString fromDateText() const override;
    QString toDateText() const override;
    QString sampleSizeText() const override;
    QString cpkLimitText() const override;
    bool cpkFromTextFile() const override;
    QString textFileName() const override;
    bool readTextFileSeries() const override;
    bool adjustAllItems() const override;
    bool saveCpkAsValue() const override;
    QString information() const override;
    void setInformation(const QString& text) override;
    QString runCaption() const override;
    void setRunCaption(const QString& caption) override;
    QString runTag() const override;
    void setRunTag(const QString& tag) override;
    void setRunEnabled(bool on) override;
    void setSaveEnabled(bool on) override;
    void setAdjustEnabled(bool on) override;
    void clearPrograms() override;
    void addProgram(const QString& name) override;
    void selectFirstProgram() override;
    void setStations(const QStringList& entries) override;
    QStringList runStations() const override;
    void setDateTexts(const QString& from, const QString& to) override;
    void setSampleSizeText(const QString& text) override;
    void setCpkLimitText(const QString& text) override;
    void setProgress(int value, int maximum) override;
    void selectStation(const QString& entry) override;
    void setStationFolder(const QString& text) override;
    void setListedProgramsSource(const QString& text) override;

    std::unique_ptr<CpkWorkspace> m_workspace;
    GridTableModel* m_showModel = nullptr;
    GridTableModel* m_inputModel = nullptr;
    CapabilityChartLauncher* m_chartLauncher = nullptr;
    BackgroundScreening* m_background = nullptr;
    std::shared_ptr<const CapabilityScreening> m_screening;  // null while none is done
    QString m_screeningWithheld;  // why there is no screening (a run under way, a failed analysis)
    QPointer<frmCapabilityScreening> m_screeningWindow;
    int m_calendarTarget = 0;  // 0: Text1, 1: Text2
    QEventLoop* m_closedLoop = nullptr;
    bool m_saveAllowed = true;    // false while a run is starting or running
    bool m_adjustAllowed = true;

    QCalendarWidget* Calendar = nullptr;
    QLabel* Picture1 = nullptr;
    GridTableView* DataInput = nullptr;
    QGroupBox* fraFromFile = nullptr;
    QComboBox* Combo2 = nullptr;
    QToolButton* Command1 = nullptr;
    QLineEdit* Text3 = nullptr;
    GridTableView* DataShow = nullptr;
    QGroupBox* fraSetting = nullptr;
    QFrame* fraCache = nullptr;
    QLabel* lblList1Source = nullptr;  // where Get TP found the programs of List1
    QListWidget* List1 = nullptr;
    QListWidget* List2 = nullptr;
    QPushButton* cmdGetTP = nullptr;
    QPushButton* cmdDelTP = nullptr;
    QPushButton* cmdUpdateTP = nullptr;
    QFrame* Picture2 = nullptr;
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check4 = nullptr;
    QCheckBox* Check5 = nullptr;
    QCheckBox* Check6 = nullptr;
    QCheckBox* Check7 = nullptr;
    QPushButton* Command2 = nullptr;  // Run
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdAdjust = nullptr;
    QPushButton* cmdScreening = nullptr;
    QComboBox* Combo3 = nullptr;
    StationChooser* cmdStations = nullptr;  // several stations in one run
    QToolButton* cmdTrend = nullptr;        // the Cpk per week or month
    QComboBox* Combo1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QToolButton* CmdDate[2] = {nullptr, nullptr};
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text5 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lblStationFolder = nullptr;  // which test-system folder is in use
    SavedAsLabel* lblSavedAs = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* Image1 = nullptr;
    QMenu* mnuAction = nullptr;
    QMenu* mnuRemoveAction = nullptr;
};

}  // namespace korvix
