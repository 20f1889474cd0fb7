#include "cpk/gridview/GridCellEditor.h"

#include <QLineEdit>

namespace korvix {

QWidget* GridCellEditor::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("txtInput"));
    editor->setFrame(false);
    connect(editor, &QLineEdit::textEdited, this, [this, editor] {
        emit const_cast<GridCellEditor*>(this)->commitData(editor);
    });
    emit opened(index.row(), index.column());
    return editor;
}

void GridCellEditor::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The view hands back every change it was given; setting the same text
    // again would move the cursor to the end while the user types.
    auto* line = static_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    if (line->text() != text)
        line->setText(text);
}

}  // namespace korvix
