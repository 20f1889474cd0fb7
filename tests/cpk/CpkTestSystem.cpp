#include "CpkTestSystem.h"

#include "app/MFunction.h"
#include "cpk/grid/DateText.h"
#include "cpk/qa/ProgramCache.h"
#include "cpk/run/ElectronicLoads.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace korvix::test {

CpkTestSystem::CpkTestSystem()
{
    m_home = m_root.makeFolder(QStringLiteral("home/Ventrelo"));
    QDir().mkpath(GetWindowsFolder());
    QFile ini(GetWindowsFolder() + QStringLiteral("/win.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write win.ini");
    ini.write(QStringLiteral("[Korvix]\nHome=%1\n").arg(m_home).toUtf8());
}

tsdb::ProgramDescription& CpkTestSystem::addProgram(const QString& name, int steps, int loads, double halfWidth)
{
    tsdb::ProgramDescription program;
    program.name = name;
    QStringList names;
    for (int l = 1; l <= loads; ++l)
        names << QStringLiteral("L%1").arg(l);
    program.parameters = tsdb::ProgramLevelRows(name, names);
    for (int s = 1; s <= steps; ++s) {
        program.steps.push_back(tsdb::StepDescription{QStringLiteral("Step %1").arg(s), QString()});
        program.parameters.push_back({s, 1, 0, 0, QStringLiteral("Vin"), 0, QStringLiteral("230")});
        program.parameters.push_back({s, 1, 1, 0, QStringLiteral("Fin"), 0, QStringLiteral("50")});
        for (int l = 1; l <= loads; ++l)
            program.parameters.push_back({s, 1, 2, 0, QStringLiteral("IR1"), l, QString::number(l * 0.5)});
        for (int l = 1; l <= loads; ++l) {
            program.parameters.push_back(
                {s, 1, 3, 0, QStringLiteral("Vo_Max"), l, QString::number(5.0 * l + halfWidth)});
            program.parameters.push_back(
                {s, 1, 4, 0, QStringLiteral("Vo_Min"), l, QString::number(5.0 * l - halfWidth)});
        }
    }
    description.programs.push_back(program);
    return description.programs.back();
}

void CpkTestSystem::addLog(const QString& program, const QDate& day, int part, const QStringList& columns,
                           int records, const std::function<QVariant(int, int)>& value)
{
    tsdb::LogTableDescription log;
    log.program = program;
    log.day = day;
    log.part = part;
    log.columns = columns;
    for (int r = 0; r < records; ++r) {
        std::vector<QVariant> row;
        for (int c = 0; c < columns.size(); ++c)
            row.push_back(value(r, c));
        log.rows.push_back(row);
    }
    description.logs.push_back(log);
}

void CpkTestSystem::build() const
{
    tsdb::BuildTestSystem(m_home, description);
}

void CpkTestSystem::cache(const QStringList& programs) const
{
    ProgramCache::FillFromHome(m_home, programs);
}

QStringList itemColumns(int steps, int loads)
{
    QStringList columns;
    for (int s = 1; s <= steps; ++s)
        for (int l = 1; l <= loads; ++l)
            columns << QStringLiteral("Vo_1_%1_%2").arg(s).arg(l);
    return columns;
}

void addTwoMonthsOfPS(CpkTestSystem& system)
{
    ElectronicLoads::instance().resetToDefaults();
    system.addProgram(QStringLiteral("PS"), 1, 1);
    for (int d = 0; d < 40; d += 2)
        system.addLog(QStringLiteral("PS"), QDate(2010, 1, 20).addDays(d), 1, itemColumns(1, 1), 4,
                      [d](int r, int) { return QVariant(5.0 + 0.01 * ((r * 3 + d) % 7 - 3)); });
    system.build();
    system.cache({QStringLiteral("PS")});
}

void addLogWithSecondItemFailing(CpkTestSystem& system, const QString& program, const QDate& day)
{
    system.addLog(program, day, 1, itemColumns(2, 2), 40, [](int r, int c) {
        const int load = c % 2 + 1;
        const double spread = c == 1 ? 0.3 : 0.05;
        return QVariant(5.0 * load + ((r % 5) - 2) * spread);
    });
}

SixRecordsOfPS::SixRecordsOfPS(int loads, const QDate& day)
{
    ElectronicLoads::instance().resetToDefaults();
    system.addProgram(QStringLiteral("PS"), 1, loads);
    system.addLog(QStringLiteral("PS"), day, 1, itemColumns(1, loads), 6,
                  [](int r, int c) { return QVariant(5.0 * (c + 1) + 0.01 * (r % 4)); });
    system.build();
    system.cache({QStringLiteral("PS")});
    ws.OpenWorkspace();
    controls.program = QStringLiteral("PS");
    controls.fromDate = controls.toDate = DateText::format(day);
}

}  // namespace korvix::test
