#include "app/ReplaceQuestion.h"

#include "app/Dialogs.h"

#include <QFileInfo>

namespace korvix {

bool mayReplace(const QString& chosen, const QString& written)
{
    if (written == chosen || !QFileInfo::exists(written))
        return true;
    return dialogs().message(QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(written),
                             MessageIcon::Question, MessageButtons::YesNo)
           == MessageAnswer::Yes;
}

}  // namespace korvix
