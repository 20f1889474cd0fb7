#include "app/Application.h"

#include "app/Dialogs.h"
#include "app/Fonts.h"

#include <QIcon>

#include <QString>

#include <exception>

namespace korvix {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // Matches the windows to the installed desktop entry and its icon.
    setDesktopFileName(QStringLiteral(KORVIX_APP_ID));
    setWindowIcon(QIcon::fromTheme(QStringLiteral(KORVIX_APP_ID)));
    mapWindowFonts();
}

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
