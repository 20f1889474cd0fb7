/*
 * Writes a described test system to disk as Paradox tables: one catalogue, two tables for each
 * program and one for each log. BuildTestSystem calls the writers in that order; a writer turns
 * its description into rows whose values stand in the same order as the field list passed along
 * with them. They all hand over to writeTable, which picks the block size, sorts keyed rows and
 * creates the files. Errors come out as DataError, and what was written before an error stays on
 * disk.
 */
#include "tsdb/TestSystemBuilder.h"

#include "tsdb/DataError.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/paradox/NewTableHeader.h"
#include "tsdb/paradox/TableReader.h"
#include "tsdb/paradox/TableWriter.h"

#include <QDir>

#include <algorithm>

namespace fs = std::filesystem;

namespace korvix::tsdb {
namespace {

using px::Field;
using px::FieldType;
using px::Record;
using px::Value;

constexpr int kMaxAlphaSize = 255;

// An Alpha field has the same stored form for an empty string and for Null (a first byte of zero),
// so an empty string is made Null here already.
Value text(const QString& s)
{
    return s.isEmpty() ? Value::null() : Value::ofText(s.toStdString());
}

Value integer(std::int64_t v)
{
    return Value::ofInteger(v);
}

// Converts by the type of the column, not of the value: a number going into an Alpha column
// becomes its text, and anything going into another column becomes a double.
Value fromVariant(const QVariant& v, FieldType type)
{
    if (v.isNull() || !v.isValid())
        return Value::null();
    if (type == FieldType::Alpha) {
        // Gives the fewest digits that read back as the same double, so 0.1 is stored as "0.1" and
        // not with a tail of rounding digits.
        if (v.typeId() == QMetaType::Double)
            return text(QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest));
        return text(v.toString());
    }
    return Value::ofReal(v.toDouble());
}

fs::path pathOf(const QString& folder, const QString& file)
{
    return fs::path(QDir(folder).filePath(file).toStdString());
}

void makeFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw DataError(QStringLiteral("Cannot create the folder %1").arg(folder));
}

// The first `keyFields` fields form the primary key; with 0 the table has no index file and the
// rows stay in the order given.
void writeTable(const fs::path& db, std::vector<Field> fields, int keyFields, std::vector<Record> rows)
{
    px::TableDefinition definition;
    definition.fields = std::move(fields);
    definition.keyFieldCount = keyFields;
    // The index takes the case of the table's extension: Test_Step.DB gets Test_Step.PX, a .db
    // file would get .px.
    const px::WriteTarget target{db, keyFields > 0 ? fs::path(db).replace_extension(db.extension() == ".DB" ? ".PX" : ".px")
                                                   : fs::path()};
    try {
        // The smallest block that holds a record, but never below 2 KB: the
        // engine's default, with room for several records where that costs nothing.
        definition.blockSizeKb = px::NewTableHeader::blockSizeKbFor(definition, 2);
        if (keyFields > 0) {
            // The key order is the table's collation, which the new (empty) table tells.
            px::createTable(definition, {}, target);
            // Sorting needs the TableInfo of an existing table, hence the empty one made just
            // before. The second createTable below then writes the sorted rows to the same target.
            px::sortIntoKeyOrder(px::TableReader::open(db)->info(), rows);
        }
        px::createTable(definition, rows, target);
    } catch (const px::ParadoxError& e) {
        // Callers of the builder get the codec's message as a DataError, the type makeFolder
        // throws too.
        throw DataError(QString::fromUtf8(e.what()));
    }
}

Field field(const char* name, FieldType type, int size = 0)
{
    Field f;
    f.name = name;
    f.type = type;
    f.size = size;
    return f;
}

// Takes the first MODEL_NAME row of step 0; rows of that name under another step do not count.
// Without one the result is empty, which text() stores as Null.
QString modelNameOf(const ProgramDescription& program)
{
    for (const auto& p : program.parameters)
        if (p.step == 0 && p.name == QLatin1String("MODEL_NAME"))
            return p.value.toString();
    return {};
}

void writeCatalogue(const QString& home, const TestSystemDescription& description)
{
    const QString folder = SystemFolder(home);
    makeFolder(folder);
    std::vector<Record> rows;
    for (const auto& p : description.programs) {
        // Counts the named steps alone: a list of A, nullopt, B gives 2, although Test_Step.DB
        // gets three rows.
        const auto steps = std::count_if(p.steps.begin(), p.steps.end(), [](const auto& s) { return s.has_value(); });
        rows.push_back({text(p.name), text(modelNameOf(p)), integer(steps), text(QStringLiteral("Built %1").arg(p.keyed ? "keyed" : "unkeyed"))});
    }
    writeTable(pathOf(folder, QStringLiteral("TPS_Manager.DB")),
               {field("TPS_Name", FieldType::Alpha, 40), field("Model_Name", FieldType::Alpha, 40),
                field("Step_Count", FieldType::Short), field("Remark", FieldType::Alpha, 60)},
               0, std::move(rows));
}

void writeProgram(const QString& home, const ProgramDescription& program)
{
    // Checked before the folder is made, so a refused name leaves no folder of its own behind.
    if (!IsProgramFolderName(program.name))
        throw DataError(QStringLiteral("\"%1\" cannot name a program folder").arg(program.name));
    const QString folder = ProgramFolder(home, program.name);
    makeFolder(folder);

    std::vector<Record> steps;
    // `item` counts every stored row, `number` the named ones. For A, nullopt, B the items are 1,
    // 2, 3 and the numbers 1, Null, 2.
    int number = 0;
    int item = 0;
    for (const auto& s : program.steps) {
        ++item;
        if (!s) {
            // A Null-named row still has its Item_No, which is the key of a keyed table. The
            // values must match the thirteen fields below one for one, as in the row for a named
            // step.
            steps.push_back({integer(item), Value::null(), integer(0), integer(0), Value::null(), integer(1),
                             integer(0), integer(0), integer(0), Value::null(), Value::null(), Value::null(), Value::null()});
            continue;
        }
        ++number;
        // The made-up values vary with the step: the type runs through 1..7 (step 1 gets 2, step 6
        // gets 7, step 7 gets 1), and four steps share a group (steps 1 to 4 are in "Group 1",
        // step 5 is in "Group 2").
        steps.push_back({integer(item), integer(number), integer(1), integer(number % 7 + 1), text(s->name), integer(1),
                         integer(200), integer(1), integer(number), text(QStringLiteral("Group %1").arg((number + 3) / 4)),
                         text(s->note), integer(number), text(QStringLiteral("ORIGINAL"))});
    }
    writeTable(pathOf(folder, QStringLiteral("Test_Step.DB")),
               {field("Item_No", FieldType::Long), field("Step Index", FieldType::Long), field("Enable", FieldType::Short),
                field("Step_Type", FieldType::Short), field("Step_Name", FieldType::Alpha, 40),
                field("Loop_Count", FieldType::Short), field("Delay_Time", FieldType::Long),
                field("Fail_Stop", FieldType::Short), field("Page_No", FieldType::Short),
                field("Group_Name", FieldType::Alpha, 20), field("Step_Note", FieldType::Alpha, 40),
                field("Test_Step_No", FieldType::Long), field("Copy_Info", FieldType::Alpha, 40)},
               program.keyed ? 1 : 0, std::move(steps));

    std::vector<Record> parameters;
    for (const auto& p : program.parameters)
        parameters.push_back({integer(p.step), integer(p.showPage), integer(p.showPageIndex), integer(p.extra),
                              text(p.name), integer(p.loadNo), fromVariant(p.value, FieldType::Alpha)});
    // A keyed table has all columns but Value in its key, so two parameters must differ in at
    // least one of the first six.
    writeTable(pathOf(folder, QStringLiteral("4100_Func_DataValue.DB")),
               {field("Test Step Index", FieldType::Long), field("Show_Page", FieldType::Short),
                field("Show_Page_Index", FieldType::Short), field("Show_Extra", FieldType::Short),
                field("Parameter Name", FieldType::Alpha, 40), field("Load No", FieldType::Short),
                field("Value", FieldType::Alpha, 40)},
               program.keyed ? 6 : 0, std::move(parameters));
}

void writeLog(const QString& home, const LogTableDescription& log)
{
    const QString folder = LogFolder(home);
    makeFolder(folder);
    std::vector<Field> fields;
    // The column types are settled before any row is converted, because one string in a late row
    // makes the whole column Alpha.
    for (int c = 0; c < log.columns.size(); ++c) {
        int longest = 0;
        bool isText = false;
        for (const auto& row : log.rows) {
            // A row may be shorter than the column list; its missing cells are written as Null
            // further down, and cells beyond the last column are dropped.
            if (c >= int(row.size()))
                continue;
            const QVariant& v = row[std::size_t(c)];
            if (v.typeId() == QMetaType::QString) {
                isText = true;
                // Measured in UTF-8 bytes, which is never less than the text needs in a
                // single-byte code page.
                longest = std::max(longest, int(v.toString().toUtf8().size()));
            }
        }
        Field f;
        f.name = log.columns[c].toStdString();
        f.type = isText ? FieldType::Alpha : FieldType::Number;
        // A column of empty strings still gets one byte, and no column gets more than
        // kMaxAlphaSize.
        f.size = isText ? std::clamp(longest, 1, kMaxAlphaSize) : 0;
        fields.push_back(f);
    }
    std::vector<Record> rows;
    for (const auto& row : log.rows) {
        Record r;
        for (std::size_t c = 0; c < fields.size(); ++c)
            r.push_back(c < row.size() ? fromVariant(row[c], fields[c].type) : Value::null());
        rows.push_back(std::move(r));
    }
    const QString name = QStringLiteral("%1_%2_%3.db").arg(log.program, log.day.toString(QStringLiteral("yyyyMMdd"))).arg(log.part);
    writeTable(pathOf(folder, name), std::move(fields), 0, std::move(rows));
}

}  // namespace

void BuildTestSystem(const QString& home, const TestSystemDescription& description)
{
    makeFolder(home);
    // Made here as well as in writeLog, so that the folder exists even for a description without
    // logs.
    makeFolder(LogFolder(home));
    writeCatalogue(home, description);
    for (const auto& program : description.programs)
        writeProgram(home, program);
    for (const auto& log : description.logs)
        writeLog(home, log);
}

// The rows belong to step 0, where modelNameOf() looks for the model name. Two loads named 5V and
// 12V give a TOTAL_LOAD_NO of "2" and Define_Name rows with load numbers 1 and 2.
std::vector<ParameterRow> ProgramLevelRows(const QString& modelName, const QStringList& loadNames)
{
    std::vector<ParameterRow> rows;
    rows.push_back({0, 0, 0, 0, QStringLiteral("TOTAL_LOAD_NO"), 0, QString::number(loadNames.size())});
    rows.push_back({0, 0, 0, 0, QStringLiteral("MODEL_NAME"), 0, modelName});
    for (int k = 0; k < loadNames.size(); ++k)
        rows.push_back({0, 0, 1, 0, QStringLiteral("Define_Name"), k + 1, loadNames[k]});
    return rows;
}

}  // namespace korvix::tsdb
