#include "app/PathLineEdit.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace korvix {
namespace {

// QLineEdit's own horizontal margin inside its contents rectangle.
constexpr int kTextMargin = 2;
const QChar kSeparator = QLatin1Char('/');

}  // namespace

QString ElidedPath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const int last = path.lastIndexOf(kSeparator);
    const int cut = last > 0 ? path.lastIndexOf(kSeparator, last - 1) : -1;
    if (cut > 0) {
        const QString tail = path.mid(cut);
        const int room = width - metrics.horizontalAdvance(tail);
        const QString head = metrics.elidedText(path.left(cut), Qt::ElideRight, room);
        if (room > 0 && !head.isEmpty())
            return head + tail;
    }
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

PathLineEdit::PathLineEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &PathLineEdit::updateToolTip);
}

void PathLineEdit::setEmptyToolTip(const QString& tip)
{
    m_emptyToolTip = tip;
    updateToolTip();
}

void PathLineEdit::updateToolTip()
{
    setToolTip(text().isEmpty() ? m_emptyToolTip : text());
}

QRect PathLineEdit::textArea() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    return area.adjusted(kTextMargin, 0, -kTextMargin, 0);
}

QString PathLineEdit::shownText() const
{
    return ElidedPath(text(), fontMetrics(), textArea().width());
}

void PathLineEdit::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    if (hasFocus() || shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(textArea(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace korvix
