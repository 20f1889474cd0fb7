#pragma once

#include <QDialog>

class QShowEvent;

namespace korvix {

// A job window that rewrites a program (Adjust Load, Combine TP): a fixed
// dialog with only a close button, centred on its screen when it first
// shows, that refuses to close while its job runs, since the job reports to
// it until the end.
class JobDialog : public QDialog {
    Q_OBJECT
public:
    bool isRunning() const { return m_running; }

protected:
    explicit JobDialog(QWidget* parent = nullptr);

    // For the window's setRunning(), before it enables or disables its buttons.
    void setRunningState(bool running) { m_running = running; }

    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    bool m_running = false;
    bool m_centred = false;
};

}  // namespace korvix
