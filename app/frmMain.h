#pragma once

#include <QMainWindow>
#include <array>
#include <functional>

class QAction;

namespace korvix {

// The main window: the "&Tool" menu that opens the jobs, its own placement
// kept in the settings store, and the start-up registrations.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    enum Job { Cpk, AdjustLoad, CombineTp, TestPlan };
    static constexpr int kJobCount = 4;

    // What a menu entry does: create its job window with `parent` and show
    // it modally (return when it closes). An entry without an opener stays
    // disabled. Openers may be set before or after the window exists.
    using JobOpener = std::function<void(QWidget* parent)>;
    static void setJobOpener(Job job, JobOpener opener);

    // The test-log folder `KorvixData` points at until a Cpk run re-points it.
    static QString defaultLogFolder();

    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    QAction* jobAction(Job job) const { return m_jobActions[job]; }
    QAction* quitAction() const { return m_quitAction; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RestorePlacement();
    void SavePlacement();
    void RegisterDataSources();
    void OpenJob(Job job);
    void Quit();
    void updateJobActions();

    std::array<QAction*, kJobCount> m_jobActions{};
    QAction* m_quitAction = nullptr;
    bool m_quitting = false;
};

}  // namespace korvix
