/*
 * Builds a fixed description in memory, the same on each call and returned by value, so a test can
 * change its copy freely; it touches no files itself.
 */
#include "TestSystems.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace korvix::test {

using tsdb::ParameterRow;
using tsdb::ProgramDescription;
using tsdb::StepDescription;

tsdb::TestSystemDescription smallSystem()
{
    tsdb::TestSystemDescription description;
    ProgramDescription p1;
    p1.name = QStringLiteral("P1");
    // The std::nullopt entry holds a place in the list: HOLD UP TEST stays at index 2 instead of
    // moving up to 1.
    p1.steps = {StepDescription{QStringLiteral("Set Up Function"), QString()}, std::nullopt,
                StepDescription{QStringLiteral("HOLD UP TEST"), QStringLiteral("Full load")},
                StepDescription{QStringLiteral("AC NOISE"), QStringLiteral("20MHz")}};
    // This assignment replaces the whole list, so it has to come before the push_back calls that
    // extend it.
    p1.parameters = tsdb::ProgramLevelRows(QStringLiteral("PS-100A"), {QStringLiteral("+5V"), QStringLiteral("+12V")});
    p1.parameters.push_back({1, 1, 1, 0, QStringLiteral("Delay_Time"), 0, QStringLiteral("100")});
    p1.parameters.push_back({2, 2, 1, 0, QStringLiteral("Vin"), 0, QStringLiteral("230")});
    // The two Vdc_Max rows differ only in the number before the value and the value itself: 1 goes
    // with 5.25, 2 with 12.6.
    p1.parameters.push_back({2, 2, 2, 0, QStringLiteral("Vdc_Max"), 1, QStringLiteral("5.25")});
    p1.parameters.push_back({2, 2, 2, 0, QStringLiteral("Vdc_Max"), 2, QStringLiteral("12.6")});
    p1.parameters.push_back({2, 2, 3, 0, QStringLiteral("Vdc_Min"), 1, QStringLiteral("4.75")});
    // A null QVariant, not an empty string or zero: this row exists but carries no value.
    p1.parameters.push_back({2, 2, 3, 0, QStringLiteral("Vdc_Min"), 2, QVariant()});
    description.programs.push_back(p1);

    ProgramDescription p2;
    p2.name = QStringLiteral("P2");
    p2.keyed = true;
    p2.steps = {StepDescription{QStringLiteral("OLP TEST"), QStringLiteral("+5V")}};
    p2.parameters = tsdb::ProgramLevelRows(QStringLiteral("PS-200B"), {QStringLiteral("+3.3V")});
    // Pushed with 2 in third place ahead of the row with 1, so this keyed program's rows are not
    // in ascending order.
    p2.parameters.push_back({1, 1, 2, 0, QStringLiteral("Which_Load"), 0, QStringLiteral("1")});
    p2.parameters.push_back({1, 1, 1, 0, QStringLiteral("Fin"), 0, QStringLiteral("50")});
    description.programs.push_back(p2);

    tsdb::LogTableDescription log;
    log.program = QStringLiteral("P1");
    log.day = QDate(2010, 1, 5);
    log.columns = {QStringLiteral("Serial"), QStringLiteral("Vdc_1_2_1"), QStringLiteral("Vdc_1_2_2")};
    // Cells match the columns by position; S2 has a null under Vdc_1_2_2, which keeps the row
    // three cells long.
    log.rows = {{QStringLiteral("S1"), 5.01, 12.1}, {QStringLiteral("S2"), 4.99, QVariant()}, {QStringLiteral("S3"), 5.0, 12.0}};
    description.logs.push_back(log);
    return description;
}

}  // namespace korvix::test
