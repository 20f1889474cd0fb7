#include "app/SavedAsLabel.h"

namespace korvix {

SavedAsLabel::SavedAsLabel(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("lblSavedAs"));
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setMinimumWidth(1);  // a long name does not widen the window
}

void SavedAsLabel::showSavedAs(const QString& file)
{
    setToolTip(file);
    updateText();
}

void SavedAsLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateText();
}

void SavedAsLabel::updateText()
{
    const QString file = toolTip();
    const QString text = file.isEmpty() ? QString() : QStringLiteral("Saved as %1").arg(file);
    setText(fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(width(), 1)));
}

}  // namespace korvix
