/*
 * Builds small, demo and extra-wide test systems in a temporary folder and checks that the Paradox
 * tables written there can be read back. BuildTestSystem does the writing; the tests then read the
 * same files through pxlib, through px::TableReader, or through SQL on a Connection and RecordSet,
 * and compare cells, field types, keys and row order. The later tests also use the in-memory
 * description as the expected answer, so they check that the demo data is consistent as well as
 * how it is stored. Rows are addressed by column number throughout, so a change in field order
 * shows up as failures in several tests.
 */
#include "TestSystems.h"

#include "PxlibOracle.h"
#include "TestRoot.h"

#include "tsdb/Connection.h"
#include "tsdb/RecordSet.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/TestSystemBuilder.h"
#include "tsdb/paradox/TableReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>

using namespace korvix;
using namespace korvix::tsdb;
namespace pxlib = korvix::test::pxlib;

namespace {

// Joins folder and file name into the std::string that the pxlib helpers and TableReader are
// given; the Qt-side checks build a QString instead. Nothing here tests that the file exists.
std::string path(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name).toStdString();
}

class BuilderTest : public ::testing::Test {
protected:
    // Must stay declared before home: members are initialised in declaration order, and home calls
    // makeFolder on it. GoogleTest creates a new fixture object for each test, so no test sees
    // another's files.
    test::ScopedTestRoot root;
    QString home = root.makeFolder(QStringLiteral("home"));
};

TEST_F(BuilderTest, WritesTheLayoutThatPxlibReadsBack)
{
    BuildTestSystem(home, test::smallSystem());

    const auto catalogue = pxlib::readAll(path(SystemFolder(home), QStringLiteral("TPS_Manager.DB")));
    // An ASSERT rather than an EXPECT, because the lines below index into the result and would run
    // past its end if rows were missing. The same pattern guards the other size checks.
    ASSERT_EQ(catalogue.size(), 2u);
    EXPECT_EQ(catalogue[0][0], "P1");
    EXPECT_EQ(catalogue[1][0], "P2");

    const QString p1 = ProgramFolder(home, QStringLiteral("P1"));
    const auto steps = pxlib::readAll(path(p1, QStringLiteral("Test_Step.DB")));
    ASSERT_EQ(steps.size(), 4u);
    // The second entry is a blank row between steps. It takes up a record but no step number, so
    // HOLD UP TEST is number 2 although it is the third record.
    const std::vector<std::string> names{"Set Up Function", "<null>", "HOLD UP TEST", "AC NOISE"};
    const std::vector<std::string> numbers{"1", "<null>", "2", "3"};
    for (std::size_t r = 0; r < steps.size(); ++r) {
        ASSERT_GE(steps[r].size(), 13u);
        EXPECT_EQ(steps[r][4], names[r]);
        EXPECT_EQ(steps[r][1], numbers[r]);
        // The step number is stored twice, in columns 1 and 11, and both copies must agree,
        // including on the blank row.
        EXPECT_EQ(steps[r][11], numbers[r]);
    }
    EXPECT_EQ(steps[2][10], "Full load");
    EXPECT_EQ(steps[0][10], "<null>");

    const auto parameters = pxlib::readAll(path(p1, QStringLiteral("4100_Func_DataValue.DB")));
    ASSERT_EQ(parameters.size(), 10u);
    // Cells follow the field order checked below: step, page, page index, extra, name, load,
    // value. Step 0 holds settings for the whole program, here a load count of 2, and row 3 names
    // load 2 as +12V.
    EXPECT_EQ(parameters[0], (std::vector<std::string>{"0", "0", "0", "0", "TOTAL_LOAD_NO", "0", "2"}));
    EXPECT_EQ(parameters[3], (std::vector<std::string>{"0", "0", "1", "0", "Define_Name", "2", "+12V"}));
    EXPECT_EQ(parameters[9], (std::vector<std::string>{"2", "2", "3", "0", "Vdc_Min", "2", "<null>"}));

    const auto info = px::TableReader::open(path(p1, QStringLiteral("4100_Func_DataValue.DB")))->info();
    std::vector<std::string> fieldNames;
    for (const auto& f : info.fields)
        fieldNames.push_back(f.name);
    EXPECT_EQ(fieldNames, (std::vector<std::string>{"Test Step Index", "Show_Page", "Show_Page_Index", "Show_Extra",
                                                    "Parameter Name", "Load No", "Value"}));
    // P1 is the program without a primary key; P2, in the next test, is the keyed one.
    EXPECT_FALSE(info.keyed);

    const auto log = px::TableReader::open(path(LogFolder(home), QStringLiteral("P1_20100105_1.db")))->info();
    ASSERT_EQ(log.fields.size(), 3u);
    EXPECT_EQ(log.fields[0].type, px::FieldType::Alpha);
    EXPECT_EQ(log.fields[1].type, px::FieldType::Number);
    const auto logRows = pxlib::readAll(path(LogFolder(home), QStringLiteral("P1_20100105_1.db")));
    ASSERT_EQ(logRows.size(), 3u);
    EXPECT_EQ(logRows[1][0], "S2");
    // pxlib shows a blank Number as 0; the blank itself is what our reader reports.
    EXPECT_TRUE(px::readAllRecords(path(LogFolder(home), QStringLiteral("P1_20100105_1.db")))[1][2].isNull());
    EXPECT_DOUBLE_EQ(std::stod(logRows[0][1]), 5.01);
}

// A keyed table needs both the flag in its header and a .PX file beside the .DB, so both are
// checked for each table.
TEST_F(BuilderTest, KeyedProgramsAreWrittenInKeyOrderWithAnIndex)
{
    BuildTestSystem(home, test::smallSystem());
    const QString p2 = ProgramFolder(home, QStringLiteral("P2"));
    for (const char* table : {"Test_Step", "4100_Func_DataValue"}) {
        const auto info = px::TableReader::open(path(p2, QStringLiteral("%1.DB").arg(QLatin1String(table))))->info();
        EXPECT_TRUE(info.keyed) << table;
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path(p2, QStringLiteral("%1.PX").arg(QLatin1String(table))))));
    }
    // Given out of order (Fin after Which_Load); stored in key order.
    const auto rows = pxlib::readAll(path(p2, QStringLiteral("4100_Func_DataValue.DB")));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3][4], "Fin");
    EXPECT_EQ(rows[4][4], "Which_Load");
}

// Compares each cell of two demo programs as text. The query has no order by, so the SQL side has
// to return records in stored order for row r to line up with pxlib's row r.
TEST_F(BuilderTest, SqlReadsWhatPxlibReads)
{
    BuildTestSystem(home, DemoTestSystem(QDate(2024, 5, 10)));
    for (const QString& program : {QStringLiteral("ATX650-A01"), QStringLiteral("SRV1200-C03")}) {
        const QString folder = ProgramFolder(home, program);
        Connection c;
        c.openParadoxFolder(folder);
        for (const QString& table : {QStringLiteral("Test_Step.DB"), QStringLiteral("4100_Func_DataValue.DB")}) {
            const auto expected = pxlib::readAll(path(folder, table));
            ASSERT_FALSE(expected.empty()) << table.toStdString();  // else nothing is compared
            RecordSet rs;
            // The table names contain a dot and one starts with a digit, so they are quoted before
            // going into the statement.
            rs.open(QStringLiteral("Select * from %1").arg(quoteIdentifier(table)), c);
            ASSERT_EQ(rs.recordCount(), int(expected.size())) << table.toStdString();
            for (std::size_t r = 0; !rs.eof(); rs.moveNext(), ++r)
                for (int f = 0; f < rs.fieldCount(); ++f) {
                    const FieldValue v = rs.field(f);
                    // A null is turned into the marker that pxlib's rows use, which keeps a null
                    // distinct from an empty text in the comparison.
                    EXPECT_EQ(v.isNull() ? std::string("<null>") : v.toText().toStdString(), expected[r][std::size_t(f)])
                        << table.toStdString() << " row " << r << " field " << f;
                }
        }
    }
}

// The rows the test plan keeps for its positional layouts: the name
// patterns, sorted by step, name and load, then its three conditions.
struct Kept {
    int step;
    QString name;
};

// Filters in two stages. The query picks names by pattern and fixes the order; the loop then drops
// step 0, loads above the given count, and names of 8 or more characters without _Max or _Min. A
// name like Vin_Source would match 'Vin%' but be dropped here for its length.
std::vector<Kept> keptRows(Connection& c, int loads)
{
    RecordSet rs;
    // The sort is what makes positions predictable: within a step, the rows of one name sit
    // together in load order, so a name present for each load fills a block as long as the load
    // count.
    rs.open(QStringLiteral("Select * from [4100_Func_DataValue.DB] where [Parameter Name] like 'IR%' or [Parameter Name] like 'Vin%' "
                           "or [Parameter Name] like 'Fin%' or [Parameter Name] like 'Fac%' or [Parameter Name] like '%Vdc_Max%' "
                           "or [Parameter Name] like '%Vdc_Min%' or [Parameter Name] like '%Vs_Max%' or [Parameter Name] like '%Vs_Min%' "
                           "or [Parameter Name] like '%Va%' or [Parameter Name] like '%Vb%' or [Parameter Name] like '%Vpk_Max%' "
                           "or [Parameter Name] like '%Vpk_Min%' or [Parameter Name] like '%Vpp_Max%' or [Parameter Name] like '%Vpp_Min%' "
                           "order by [Test Step Index], [Parameter Name], [Load No]"),
            c);
    std::vector<Kept> out;
    for (; !rs.eof(); rs.moveNext()) {
        const QString name = rs.field(4).toText();
        if (rs.field(0).toInt() > 0 && (name.size() < 8 || name.contains(QStringLiteral("_Max")) || name.contains(QStringLiteral("_Min")))
            && rs.field(5).toInt() <= loads)
            out.push_back({rs.field(0).toInt(), name});
    }
    return out;
}

// Checks that, for each demo step, certain names sit at fixed offsets from the step's first kept
// row. Offsets are written in N, the program's load count, since names stored per load take N rows
// and others take one.
TEST_F(BuilderTest, DemoStepsFollowThePositionalLayouts)
{
    const TestSystemDescription demo = DemoTestSystem(QDate(2024, 5, 10));
    BuildTestSystem(home, demo);
    QSet<QString> families;
    for (const auto& program : demo.programs) {
        Connection c;
        c.openParadoxFolder(ProgramFolder(home, program.name));
        RecordSet loadsRs;
        loadsRs.open(QStringLiteral("Select * from [4100_Func_DataValue.DB] where [Test Step Index] = 0 and [Parameter Name] = ?"), c,
                     CursorType::Static, LockType::ReadOnly, {QStringLiteral("TOTAL_LOAD_NO")});
        ASSERT_EQ(loadsRs.recordCount(), 1);
        // Read before loadsRs is opened again below, which replaces its rows. The second query
        // then checks that there are as many Define_Name rows as loads.
        const int n = loadsRs.field(6).toInt();
        loadsRs.open(QStringLiteral("Select * from [4100_Func_DataValue.DB] where [Test Step Index] = 0 and [Parameter Name] = 'Define_Name'"), c);
        EXPECT_EQ(loadsRs.recordCount(), n);

        const auto kept = keptRows(c, n);
        // An offset past the end yields a marker that matches no expected name, so a layout that
        // is too short fails the comparison instead of reading outside the vector.
        auto nameAt = [&](std::size_t x) { return x < kept.size() ? kept[x].name : QStringLiteral("<beyond>"); };
        int step = 0;
        for (const auto& s : program.steps) {
            // Blank entries are skipped before the counter moves, matching the numbering in the
            // tables, where a blank row has no number.
            if (!s)
                continue;
            ++step;
            // Steps are grouped by their first 8 characters in upper case, so trailing spaces in
            // the literals count: "Hold Up Test" gives "HOLD UP " with its space, and "Sync
            // Dynamic2" gives "SYNC DYN".
            const QString head = s->name.left(8).toUpper();
            families << head;
            std::size_t p = 0;
            // Finds the step's first kept row. If the step has none, p ends at kept.size(), which
            // the ASSERT_LT below reports; set-up steps leave before that check because they need
            // no such rows.
            while (p < kept.size() && kept[p].step != step)
                ++p;
            const auto N = std::size_t(n);
            const std::string where = program.name.toStdString() + " step " + std::to_string(step);
            if (head == QLatin1String("SET UP F"))
                continue;
            ASSERT_LT(p, kept.size()) << where;
            if (head == QLatin1String("COMBINE ")) {
                // Three Fin rows come first, then IR blocks of N rows each. With N = 3, IR3 starts
                // at p + 9, Vdc_Max at p + 12, Vdc_Min at p + 15, and Vin3 is at p + 20.
                EXPECT_EQ(nameAt(p), QStringLiteral("Fin1")) << where;
                EXPECT_EQ(nameAt(p + 3 + 2 * N), QStringLiteral("IR3")) << where;
                EXPECT_EQ(nameAt(p + 3 * N + 3), QStringLiteral("Vdc_Max")) << where;
                EXPECT_EQ(nameAt(p + 4 * N + 3), QStringLiteral("Vdc_Min")) << where;
                EXPECT_EQ(nameAt(p + 5 * N + 5), QStringLiteral("Vin3")) << where;
                // Only steps with this note, in any letter case, must carry the Vpp limits, which
                // sort after the Vin rows and so leave the earlier offsets unchanged.
                if (s->note.toUpper() == QLatin1String("RIPPLE")) {
                    EXPECT_EQ(nameAt(p + 5 * N + 6), QStringLiteral("Vpp_Max")) << where;
                    EXPECT_EQ(nameAt(p + 6 * N + 6), QStringLiteral("Vpp_Min")) << where;
                }
            } else if (head == QLatin1String("LINE REG")) {
                EXPECT_EQ(nameAt(p + 2), QStringLiteral("Fin3")) << where;
                EXPECT_EQ(nameAt(p + 3), QStringLiteral("IR1")) << where;
                EXPECT_EQ(nameAt(p + N + 3), QStringLiteral("Vdc_Max")) << where;
                EXPECT_EQ(nameAt(p + 2 * N + 3), QStringLiteral("Vdc_Min")) << where;
                EXPECT_EQ(nameAt(p + 3 * N + 3), QStringLiteral("Vin1")) << where;
            } else if (head == QLatin1String("DYNAMIC ") || head == QLatin1String("SYNC DYN")) {
                EXPECT_EQ(nameAt(p), QStringLiteral("Fin")) << where;
                EXPECT_EQ(nameAt(p + N + 1), QStringLiteral("IR2")) << where;
                EXPECT_EQ(nameAt(p + 2 * N + 1), QStringLiteral("Vac")) << where;
                // Both sync variants share the same 8-character head, so the full name decides. In
                // Sync Dynamic2 the Vdc limits follow directly after Vac; otherwise 2N further
                // rows come before Vs_Max. With N = 4 that is p + 10 against p + 18.
                const bool sync2 = s->name == QLatin1String("Sync Dynamic2");
                EXPECT_EQ(nameAt(sync2 ? p + 2 * N + 2 : p + 4 * N + 2), sync2 ? QStringLiteral("Vdc_Max") : QStringLiteral("Vs_Max")) << where;
                EXPECT_EQ(nameAt(sync2 ? p + 3 * N + 2 : p + 5 * N + 2), sync2 ? QStringLiteral("Vdc_Min") : QStringLiteral("Vs_Min")) << where;
            } else if (head == QLatin1String("VIN RAMP")) {
                EXPECT_EQ(nameAt(p), QStringLiteral("Fin")) << where;
                EXPECT_EQ(nameAt(p + 1), QStringLiteral("IR1")) << where;
                // Seven blocks of N rows, the first of them starting with IR1, lie between Fin and
                // Vin.
                EXPECT_EQ(nameAt(p + 7 * N + 1), QStringLiteral("Vin")) << where;
            } else if (head == QLatin1String("AC NOISE")) {
                EXPECT_EQ(nameAt(p), QStringLiteral("Fin")) << where;
                EXPECT_EQ(nameAt(p + N + 1), QStringLiteral("Vin")) << where;
                // Four single rows, starting with Vin, separate the first N-row block from the Vpk
                // limits, hence N + 5 rather than N + 2.
                EXPECT_EQ(nameAt(p + N + 5), QStringLiteral("Vpk_Max")) << where;
                EXPECT_EQ(nameAt(p + 2 * N + 5), QStringLiteral("Vpk_Min")) << where;
            } else {
                // The generic layout, OLP TEST and OVP/UVP included.
                EXPECT_EQ(nameAt(p), QStringLiteral("Fin")) << where;
                EXPECT_EQ(nameAt(p + 1), QStringLiteral("IR1")) << where;
                EXPECT_EQ(nameAt(p + N + 1), QStringLiteral("Vdc_Max")) << where;
                EXPECT_EQ(nameAt(p + 2 * N + 1), QStringLiteral("Vdc_Min")) << where;
                EXPECT_EQ(nameAt(p + 3 * N + 1), QStringLiteral("Vin")) << where;
            }
            if (head == QLatin1String("OLP TEST") || head == QLatin1String("OVP/UVP ")) {
                RecordSet trip;
                trip.open(QStringLiteral("Select [Value] from [4100_Func_DataValue.DB] where [Test Step Index] = ? and [Parameter Name] like ?"),
                          c, CursorType::Static, LockType::ReadOnly,
                          {step, head == QLatin1String("OLP TEST") ? QStringLiteral("%OLP_Trip_point_M%") : QStringLiteral("%Vvp_M%")});
                // The pattern stops at the M so that it can match both a Min and a Max name; two
                // rows are expected for the step.
                EXPECT_EQ(trip.recordCount(), 2) << where;
                trip.open(QStringLiteral("Select [Value] from [4100_Func_DataValue.DB] where [Test Step Index] = ? and [Parameter Name] like '%Which_Load%'"),
                          c, CursorType::Static, LockType::ReadOnly, {step});
                ASSERT_EQ(trip.recordCount(), 1) << where;
                // Which_Load counts from 1, so 0 is as wrong as a number above the load count.
                EXPECT_GE(trip.field(0).toInt(), 1);
                EXPECT_LE(trip.field(0).toInt(), n);
            }
        }
    }
    // Without this, a family dropped from the demo would leave its branch above unused and the
    // test would still pass. HOLD UP has no branch of its own and is covered by the generic
    // layout.
    for (const char* family : {"SET UP F", "HOLD UP ", "COMBINE ", "LINE REG", "DYNAMIC ", "SYNC DYN", "OLP TEST", "OVP/UVP ", "AC NOISE", "VIN RAMP"})
        EXPECT_TRUE(families.contains(QLatin1String(family))) << family;
}

TEST_F(BuilderTest, WritesFullWidthLogTables)
{
    // The test system's daily logs reach 255 columns: a serial number and 254 readings.
    LogTableDescription log;
    log.program = QStringLiteral("WIDE");
    log.day = QDate(2024, 5, 10);
    log.columns << QStringLiteral("Serial_No");
    // Gives each column a unique name, twelve to a group. The last one, c = 254, has 254 / 12 = 21
    // and 254 % 12 = 2, which makes Vo_Max_22_3, the name expected below.
    for (int c = 1; c < 255; ++c)
        log.columns << QStringLiteral("Vo_Max_%1_%2").arg(c / 12 + 1).arg(c % 12 + 1);
    for (int r = 0; r < 3; ++r) {
        std::vector<QVariant> row{QStringLiteral("SN%1").arg(r)};
        // Each row has one null on a diagonal: row 0 in column 1, row 1 in column 2, row 2 in
        // column 3. Steps of 0.25 are exact in binary, so row 2, column 254 is exactly 5 + 63.5 +
        // 2 = 70.5.
        for (int c = 1; c < 255; ++c)
            row.push_back(c == r + 1 ? QVariant() : QVariant(5.0 + 0.25 * c + r));
        log.rows.push_back(std::move(row));
    }
    // Has logs but no programs, so the log is written without a matching program description.
    TestSystemDescription description;
    description.logs.push_back(log);
    BuildTestSystem(home, description);

    const std::string file = path(LogFolder(home), QStringLiteral("WIDE_20240510_1.db"));
    const auto reader = px::TableReader::open(file);
    ASSERT_EQ(reader->info().fields.size(), 255u);
    EXPECT_EQ(reader->info().fields.back().name, "Vo_Max_22_3");
    const auto rows = pxlib::readAll(file);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][0], "SN2");
    EXPECT_EQ(rows[2][254], "70.5");
    EXPECT_EQ(rows[1][2], "<null>");
    px::Record r;
    // Records come in sequence, so the second call leaves row 1 in r, the row whose null is in
    // column 2.
    ASSERT_TRUE(reader->next(r));
    ASSERT_TRUE(reader->next(r));
    EXPECT_TRUE(r[2].isNull());
    EXPECT_DOUBLE_EQ(r[254].real, 5.0 + 0.25 * 254 + 1);
}

TEST_F(BuilderTest, DemoLogItemsHaveLimitsAndCoverAWeek)
{
    const QDate last(2024, 5, 10);
    const TestSystemDescription demo = DemoTestSystem(last);
    BuildTestSystem(home, demo);
    for (const auto& program : demo.programs) {
        // A set, so several log parts from one day count once. Seven distinct days including the
        // first and last of the span are required for each program.
        QSet<QDate> days;
        for (const auto& log : demo.logs)
            if (log.program == program.name)
                days.insert(log.day);
        EXPECT_EQ(days.size(), 7);
        EXPECT_TRUE(days.contains(last));
        EXPECT_TRUE(days.contains(last.addDays(-6)));
    }
    int items = 0;
    for (const auto& log : demo.logs) {
        const QString file = QDir(LogFolder(home)).filePath(
            QStringLiteral("%1_%2_%3.db").arg(log.program, log.day.toString(QStringLiteral("yyyyMMdd"))).arg(log.part));
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_GT(log.rows.size(), 0u);
        // The earlier days only need a file with rows; columns are matched against limits for the
        // last day alone.
        if (log.day != last)
            continue;
        // The result is dereferenced directly, which relies on each demo log naming a program in
        // the same description.
        const ProgramDescription& program = *std::find_if(demo.programs.begin(), demo.programs.end(),
                                                   [&](const ProgramDescription& p) { return p.name == log.program; });
        for (const QString& column : log.columns) {
            const QStringList parts = column.split(QLatin1Char('_'));
            if (parts.size() < 4)
                continue;  // serial number and result
            ++items;
            // The last two parts of a column name are step and load, and the first is the measured
            // quantity: A_B_3_2 would mean step 3, load 2, quantity A.
            const int step = parts[parts.size() - 2].toInt();
            const int load = parts.last().toInt();
            bool max = false, min = false;
            for (const auto& row : program.parameters)
                if (row.step == step && row.loadNo == load && row.name.contains(parts[0])) {
                    // A limit counts only if its value parses as a number, so a null or a text
                    // placeholder does not. The flags accumulate over all rows, as Max and Min are
                    // usually found on different ones.
                    bool ok = false;
                    row.value.toString().toDouble(&ok);
                    max = max || (ok && row.name.contains(QStringLiteral("Max")));
                    min = min || (ok && row.name.contains(QStringLiteral("Min")));
                }
            EXPECT_TRUE(max && min) << column.toStdString();
        }
    }
    // Keeps the test from passing with hardly any columns checked, for instance if the names
    // stopped splitting into four parts.
    EXPECT_GT(items, 50);
}

}  // namespace
