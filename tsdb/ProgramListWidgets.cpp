/*
 * Fills a combo box or a list box through the same ProgramList calls, passing each on to a widget
 * held by reference, which must outlive the adapter.
 */
#include "tsdb/ProgramListWidgets.h"

#include <QComboBox>
#include <QListWidget>

namespace korvix::tsdb {

void ComboProgramList::clear()
{
    m_combo.clear();
}

void ComboProgramList::addItem(const QString& text)
{
    m_combo.addItem(text);
}

void ComboProgramList::selectFirstIfCombo()
{
    if (m_combo.count() > 0)
        m_combo.setCurrentIndex(0);
}

void ListProgramList::clear()
{
    m_list.clear();
}

void ListProgramList::addItem(const QString& text)
{
    m_list.addItem(text);
}

}  // namespace korvix::tsdb
