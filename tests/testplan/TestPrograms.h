#pragma once

#include "tsdb/TestSystemBuilder.h"

#include <QString>
#include <QStringList>
#include <initializer_list>

namespace korvix::test {

// Writes a test program row by row: program-level rows first, then steps
// with their parameter rows in the order given (the stored order).
class TestProgram {
public:
    TestProgram(const QString& name, const QString& model, const QStringList& loadNames);

    TestProgram& step(const QString& name, const QString& note = {});
    TestProgram& nullStep();
    // A row of the current step for no load (Load No 0).
    TestProgram& row(const QString& name, const QVariant& value);
    // One row per load, loads 1, 2, ... in order.
    TestProgram& perLoad(const QString& name, const QStringList& values);
    // A row with every field given.
    TestProgram& raw(int step, const QString& name, int loadNo, const QVariant& value);

    // The generic layout of N loads in sorted order: a frequency, the load
    // currents, a Vdc Max/Min pair and the AC voltage.
    TestProgram& generic(const QString& name, const QString& note, const QString& hz, const QStringList& currents,
                         const QStringList& max, const QStringList& min, const QString& acv);

    int currentStep() const { return m_step; }
    tsdb::ProgramDescription& description() { return m_description; }
    operator const tsdb::ProgramDescription&() const { return m_description; }

private:
    tsdb::ProgramDescription m_description;
    int m_step = 0;
    int m_place = 0;
};

}  // namespace korvix::test
