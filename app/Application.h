#pragma once

#include <QApplication>

namespace korvix {

// The GUI application: the installed desktop entry's id, icon and the
// windows' fonts (app/Fonts.h) are set up here. An exception that a handler let through is shown as
// an error message instead of reaching the event loop (where Qt would abort).
class Application : public QApplication {
    Q_OBJECT
public:
    // Without a display the start ends with one line on standard error
    // and this status (a usage error: the commands need none).
    static constexpr int kNoDisplayStatus = 2;

    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    // Watches the platform's start for a missing display.
    static int& checkedStart(int& argc);
};

}  // namespace korvix
