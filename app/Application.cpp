#include "app/Application.h"

#include "app/Dialogs.h"

#include <QString>

#include <exception>

namespace korvix {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showMessage(QString::fromLocal8Bit(e.what()), MessageIcon::Error);
    } catch (...) {
        showMessage(QStringLiteral("Unexpected error"), MessageIcon::Error);
    }
    return false;
}

}  // namespace korvix
