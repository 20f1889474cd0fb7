#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace korvix::tsdb {

// A compact description of a whole test system, written as real Paradox
// tables below a home folder. Used by tests, benchmarks and the demo.
struct StepDescription {
    QString name;   // Null-named rows are std::nullopt in ProgramDescription::steps
    QString note;   // Test_Step.DB position 10
};

struct ParameterRow {
    int step = 0;            // Test Step Index
    int showPage = 0;
    int showPageIndex = 0;
    int extra = 0;           // the third display number
    QString name;            // Parameter Name
    int loadNo = 0;          // Load No
    QVariant value;          // Value (text); a null QVariant is Null
};

struct ProgramDescription {
    QString name;
    std::vector<std::optional<StepDescription>> steps;  // stored order; nullopt = a Null-named row
    std::vector<ParameterRow> parameters;        // stored order
    bool keyed = false;                          // build keyed tables (primary index)
};

// One daily log table <program>_<YYYYMMDD>_<part>.db. A column is Number
// unless one of its values is a string, then Alpha. Null QVariant = Null.
struct LogTableDescription {
    QString program;
    QDate day;
    int part = 1;
    QStringList columns;
    std::vector<std::vector<QVariant>> rows;
};

struct TestSystemDescription {
    std::vector<ProgramDescription> programs;   // all listed in TPS_Manager.DB in this order
    std::vector<LogTableDescription> logs;
};

// Writes the catalogue, the programs' folders and the log tables below `home`
// (creating folders as needed). Throws DataError on failure.
void BuildTestSystem(const QString& home, const TestSystemDescription& description);

// Program-level rows for a program with these load names: TOTAL_LOAD_NO,
// MODEL_NAME and one Define_Name per load.
std::vector<ParameterRow> ProgramLevelRows(const QString& modelName, const QStringList& loadNames);

// The realistic demo test system (several programs of every step family and
// a week of logs ending at `lastDay`).
TestSystemDescription DemoTestSystem(const QDate& lastDay);

// A file of the demo beside the tables, by its path below the home.
struct DemoTextFile {
    QString relativePath;
    QByteArray content;
};
// The demo's Cpk text file series: CpkText/cpk1.txt and cpk2.txt, 30
// samples of the items of ATX650-A01 with the program's limits.
std::vector<DemoTextFile> DemoCpkTextSeries();

}  // namespace korvix::tsdb
