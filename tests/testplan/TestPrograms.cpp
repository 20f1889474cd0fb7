/*
 * Builds a program description for a test system by appending steps and parameter rows in call
 * order. The constructor adds the program-level rows, step() opens a step and restarts the place
 * count, and the row methods stamp their rows with both numbers. Each call returns the object, so
 * calls can be chained.
 */
#include "TestPrograms.h"

namespace korvix::test {

TestProgram::TestProgram(const QString& name, const QString& model, const QStringList& loadNames)
{
    m_description.name = name;
    m_description.parameters = tsdb::ProgramLevelRows(model, loadNames);
}

TestProgram& TestProgram::step(const QString& name, const QString& note)
{
    m_description.steps.push_back(tsdb::StepDescription{name, note});
    ++m_step;
    m_place = 0;
    return *this;
}

// Leaves m_step alone, so rows added next still belong to the step before.
TestProgram& TestProgram::nullStep()
{
    m_description.steps.push_back(std::nullopt);
    return *this;
}

TestProgram& TestProgram::row(const QString& name, const QVariant& value)
{
    m_description.parameters.push_back({m_step, 1, ++m_place, 0, name, 0, value});
    return *this;
}

TestProgram& TestProgram::perLoad(const QString& name, const QStringList& values)
{
    // All loads share one place; load numbers start at 1.
    ++m_place;
    for (int k = 0; k < values.size(); ++k)
        m_description.parameters.push_back({m_step, 1, m_place, 0, name, k + 1, values[k]});
    return *this;
}

TestProgram& TestProgram::raw(int step, const QString& name, int loadNo, const QVariant& value)
{
    // The step comes from the caller, the place from the running count.
    m_description.parameters.push_back({step, 1, ++m_place, 0, name, loadNo, value});
    return *this;
}

TestProgram& TestProgram::generic(const QString& name, const QString& note, const QString& hz,
                                  const QStringList& currents, const QStringList& max, const QStringList& min,
                                  const QString& acv)
{
    step(name, note);
    row(QStringLiteral("Fin"), hz);
    perLoad(QStringLiteral("IR1"), currents);
    perLoad(QStringLiteral("Vdc_Max"), max);
    perLoad(QStringLiteral("Vdc_Min"), min);
    row(QStringLiteral("Vin"), acv);
    return *this;
}

}  // namespace korvix::test
