#include "app/Dialogs.h"

#include <cstdio>
#include <exception>

namespace korvix {
namespace {

// Without a user interface (command line, early start-up) messages go to
// standard error and questions take their safe answer.
class StandardErrorDialogs : public DialogSeam {
public:
    MessageAnswer message(const QString& text, MessageIcon, MessageButtons buttons) override
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        switch (buttons) {
        case MessageButtons::Ok: return MessageAnswer::Ok;
        case MessageButtons::YesNo: return MessageAnswer::No;
        case MessageButtons::OkCancel: return MessageAnswer::Cancel;
        }
        return MessageAnswer::Cancel;
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> openFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
};

StandardErrorDialogs g_standardError;
DialogSeam* g_current = &g_standardError;

}  // namespace

DialogSeam& dialogs()
{
    return *g_current;
}

DialogSeam* setDialogSeam(DialogSeam* seam)
{
    DialogSeam* previous = g_current;
    g_current = seam ? seam : &g_standardError;
    return previous;
}

void showMessage(const QString& text, MessageIcon icon)
{
    dialogs().message(text, icon, MessageButtons::Ok);
}

void guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        showMessage(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showMessage(QStringLiteral("Unexpected error"));
    }
}

}  // namespace korvix
