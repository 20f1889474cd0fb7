#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace korvix {

// The one seam through which every message box, input box and file dialog
// goes. Production installs the Qt implementation; the command line installs
// one that writes to standard error; tests install one that answers.
// The caption of every message box and of the main window.
inline constexpr const char* kApplicationTitle = "Korvix4100 Tools";

enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, YesNo, OkCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct FileDialogRequest {
    QString title;
    QString filter;      // Qt form, e.g. "Database File(*.DB *.db)"
    QString initialPath;
};

class DialogSeam {
public:
    virtual ~DialogSeam() = default;
    virtual MessageAnswer message(const QString& text, MessageIcon icon, MessageButtons buttons) = 0;
    // nullopt when cancelled
    virtual std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText) = 0;
    virtual std::optional<QString> openFile(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> saveFile(const FileDialogRequest& request) = 0;
};

DialogSeam& dialogs();
// Installs a seam; returns the previous one. The caller keeps ownership.
DialogSeam* setDialogSeam(DialogSeam* seam);

// Shorthand for the common case: an OK box with an icon.
void showMessage(const QString& text, MessageIcon icon = MessageIcon::Error);

// Runs an event handler so that its failure shows as an error box and never
// reaches the event loop.
void guarded(const std::function<void()>& handler);

}  // namespace korvix
