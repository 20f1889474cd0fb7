#pragma once

#include "tsdb/TestProgramCatalogue.h"

class QComboBox;
class QListWidget;

namespace korvix::tsdb {

// The catalogue read into a combo box: it selects its first entry.
class ComboProgramList : public ProgramList {
public:
    explicit ComboProgramList(QComboBox& combo) : m_combo(combo) {}
    void clear() override;
    void addItem(const QString& text) override;
    void selectFirstIfCombo() override;

private:
    QComboBox& m_combo;
};

// The catalogue read into a list box: nothing is selected.
class ListProgramList : public ProgramList {
public:
    explicit ListProgramList(QListWidget& list) : m_list(list) {}
    void clear() override;
    void addItem(const QString& text) override;
    void selectFirstIfCombo() override {}

private:
    QListWidget& m_list;
};

}  // namespace korvix::tsdb
