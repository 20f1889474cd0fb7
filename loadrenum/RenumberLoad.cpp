#include "loadrenum/RenumberLoad.h"

#include "app/Dialogs.h"
#include "app/DisplayText.h"
#include "app/EventPump.h"
#include "app/RunningScope.h"
#include "loadrenum/RenumberObserver.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/DeclaredLoads.h"
#include "tsdb/LoadNumberText.h"
#include "tsdb/ProgramFolderLock.h"
#include "tsdb/ProgramTableLayout.h"
#include "tsdb/RecordSet.h"
#include "tsdb/TestProgramCatalogue.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace korvix::loadrenum {
namespace {

using tsdb::CursorType;
using tsdb::DataError;
using tsdb::LockType;
using tsdb::ParseLoadNumber;
using tsdb::RecordSet;

using tsdb::DataValueColumns::kLoadNo;
using tsdb::DataValueColumns::kParameterName;
using tsdb::DataValueColumns::kUsed;
using tsdb::DataValueColumns::kValue;

const QString kStepTable = QStringLiteral("[Test_Step.DB]");
const QString kValueTableName = QStringLiteral("4100_Func_DataValue.DB");
const QString kValueTable = QLatin1Char('[') + kValueTableName + QLatin1Char(']');
const QString kStepRows = QStringLiteral("Select * from [4100_Func_DataValue.DB] "
                                         "where [Test Step Index] = ? and [Load No] <> 0");

}  // namespace

int RenumberLoad::Result::pairsExchanged() const
{
    int pairs = 0;
    for (const StepReport& step : steps)
        pairs += int(step.exchange.swaps.size());
    return pairs;
}

int RenumberLoad::Result::whichLoadChanged() const
{
    int changed = 0;
    for (const StepReport& step : steps)
        changed += int(step.whichLoad.size());
    return changed;
}

RenumberLoad::RenumberLoad(RenumberObserver* observer) : m_observer(observer) {}

RenumberLoad::Result RenumberLoad::Adjust(const Request& request, bool dryRun)
{
    bool opened = false;
    try {
        opened = tsdb::OpenTestProgram(request.fileText, request.programName, request.home);
    } catch (const std::exception&) {
        opened = false;
    }
    const auto stopped = [](const char* why) {
        Result result;
        result.stopReason = QString::fromLatin1(why);
        return result;
    };
    const auto oldLoad = ParseLoadNumber(request.oldText);
    if (!oldLoad)
        return stopped("The old load number is not a number; nothing was changed.");
    const auto newLoad = ParseLoadNumber(request.newText);
    if (!newLoad)
        return stopped("The new load number is not a number; nothing was changed.");
    if (qint64(*newLoad) - qint64(*oldLoad) <= 0)
        return stopped("The new load number must be greater than the old one; nothing was changed.");
    if (!opened)
        return stopped("The test program could not be opened; nothing was changed.");
    RunningScope running(m_observer);
    return Run(*oldLoad, *newLoad, dryRun);
}

RenumberLoad::Result RenumberLoad::Run(int oldLoad, int newLoad, bool dryRun)
{
    Result result;
    result.oldLoad = oldLoad;
    result.newLoad = newLoad;
    m_rowCounter = 0;
    // Declared before the lock: its messages show once the lock is free.
    HeldMessages held;
    const HeldMessagesBinding binding(m_held, held);
    tsdb::Connection connection;
    try {
        if (oldLoad < 1 || newLoad <= oldLoad) {
            showMessage(QStringLiteral("Load numbers count from 1 and the new number must be greater "
                                       "than the old one. Nothing was changed."));
            result.outcome = Outcome::Refused;
            return result;
        }
        connection.open(QString::fromLatin1(kDataSource));
        // Held from the first read of the plan to the last rename, so no other
        // run changes the program between them.
        std::optional<tsdb::ProgramFolderLock> lock;
        if (!dryRun)
            lock.emplace(connection.paradoxFolder().toStdString());
        if (!ReadSteps(connection, result))
            return result;
        for (const StepReport& step : result.steps) {
            if (step.exchange.refused()) {
                held.add(*step.exchange.refusal);
                result.outcome = Outcome::Refused;
                return result;
            }
        }
        if (dryRun) {
            result.outcome = Outcome::Planned;
            return result;
        }
        WriteSteps(connection, result);
        result.outcome = Outcome::Done;
    } catch (const tsdb::FolderBusy& busy) {
        showMessage(busy.description());
        result.outcome = Outcome::Refused;
    } catch (const DataError& error) {
        connection.rollbackTransaction();
        showMessage(withPosition(error.description(), QStringLiteral("row"), m_rowCounter));
        result.outcome = Outcome::Failed;
        result.rowsWritten = 0;
    } catch (const std::exception& error) {
        connection.rollbackTransaction();
        showMessage(withPosition(QString::fromLocal8Bit(error.what()), QStringLiteral("row"), m_rowCounter));
        result.outcome = Outcome::Failed;
        result.rowsWritten = 0;
    }
    connection.close();
    pumpEvents();
    return result;
}

bool RenumberLoad::ReadSteps(tsdb::Connection& connection, Result& result)
{
    int stepCount = 0;
    {
        RecordSet steps;
        steps.open(QStringLiteral("Select * from ") + kStepTable, connection);
        if (steps.recordCount() < 1) {
            result.stopReason = QStringLiteral("The program has no steps; nothing was changed.");
            return false;  // nothing to do; result stays Stopped
        }
        for (m_rowCounter = 1; !steps.eof(); steps.moveNext(), ++m_rowCounter) {
            if (!steps.field(tsdb::TestStepColumns::kName).isNull())
                ++stepCount;
            pumpEvents();
        }
    }

    // The new number must be one of the program's loads, or its partner rows
    // would be those of another load or place.
    const tsdb::DeclaredLoads loads = tsdb::ReadDeclaredLoads(connection);
    if (!loads.count) {
        m_held->add(QStringLiteral("The program has no number of loads (TOTAL_LOAD_NO), so load %1 "
                                   "cannot be checked. Nothing was changed.").arg(result.newLoad));
        result.outcome = Outcome::Refused;
        return false;
    }
    if (result.newLoad > *loads.count) {
        m_held->add(QStringLiteral("Load %1 is beyond the program's %2 loads (TOTAL_LOAD_NO). "
                                   "Nothing was changed.").arg(result.newLoad).arg(*loads.count));
        result.outcome = Outcome::Refused;
        return false;
    }

    const std::vector<WhichLoadChange> whichLoad = PlanWhichLoad(connection, stepCount, result.oldLoad, result.newLoad);
    for (int step = 0; step <= stepCount; ++step) {
        RecordSet records;
        records.open(kStepRows, connection, CursorType::Static, LockType::ReadOnly, {step});
        if (records.fieldCount() < kUsed)
            throw DataError(QStringLiteral("The table 4100_Func_DataValue.DB has fewer than %1 columns")
                                .arg(kUsed));
        const int pagePosition = tsdb::ColumnPosition(records, QStringLiteral("Show_Page"), kValueTableName);
        const int placePosition = tsdb::ColumnPosition(records, QStringLiteral("Show_Page_Index"), kValueTableName);
        StepReport report;
        report.rows.reserve(std::size_t(records.recordCount()));
        for (m_rowCounter = 1; !records.eof(); records.moveNext(), ++m_rowCounter) {
            LoadRow row;
            for (int p = 1; p <= kLoadNo; ++p) {
                if (p != kParameterName)
                    (void)records.field(p).toInt();  // a Null here is an error, before anything is written
            }
            row.page = records.field(pagePosition).toInt();
            row.place = records.field(placePosition).toInt();
            row.loadNo = records.field(kLoadNo).toInt();
            row.name = records.field(kParameterName).toText();
            row.value = records.field(kValue).toTextOrEmpty();
            for (int p = 0; p < records.fieldCount(); ++p)
                row.columns.append(records.field(p).raw());
            report.rows.push_back(std::move(row));
            pumpEvents();
        }
        // Display order; rows of one load at one place keep their stored order.
        std::stable_sort(report.rows.begin(), report.rows.end(), [](const LoadRow& a, const LoadRow& b) {
            if (a.page != b.page)
                return a.page < b.page;
            if (a.place != b.place)
                return a.place < b.place;
            return a.loadNo < b.loadNo;
        });
        report.exchange = StepExchange::plan(step, report.rows, result.oldLoad, result.newLoad);
        for (const WhichLoadChange& change : whichLoad)
            if (change.step == step)
                report.whichLoad.push_back(change);
        const bool refused = report.exchange.refused();
        result.steps.push_back(std::move(report));
        if (refused)
            break;
    }
    return true;
}

void RenumberLoad::WriteSteps(tsdb::Connection& connection, Result& result)
{
    connection.beginTransaction();
    for (StepReport& step : result.steps) {
        std::vector<LoadRow> rows = step.rows;
        step.exchange.applyTo(rows);
        const int stepIndex = step.exchange.step;
        WriteWhichLoad(connection, step.whichLoad);
        if (!rows.empty()) {
            m_rowCounter = 0;
            connection.execute(QStringLiteral("Delete from ") + kValueTable
                                   + QStringLiteral(" where [Test Step Index] = ? and [Load No] <> 0"),
                               {stepIndex});
            RecordSet records;
            records.open(kStepRows, connection, CursorType::Dynamic, LockType::Optimistic, {stepIndex});
            for (const LoadRow& row : rows) {
                ++m_rowCounter;
                records.addNew();
                for (int p = 0; p < records.fieldCount() && p < row.columns.size(); ++p) {
                    if (p == 0)
                        records.setField(p, stepIndex);
                    else if (p == kParameterName)
                        records.setField(p, row.name);
                    else if (p == kValue)
                        // A Paradox field stores an empty text as a blank, which
                        // is what Null is; writing it as such keeps the check
                        // that the new file reads back as written exact.
                        records.setField(p, row.value.isEmpty() ? QVariant() : QVariant(row.value));
                    else
                        records.setField(p, row.columns[p]);
                }
            }
            records.update();
            result.rowsWritten += int(rows.size());
        }
        pumpEvents();
    }
    for (const QString& warning : connection.commitTransaction())
        m_held->add(warning, MessageIcon::Warning);
}

}  // namespace korvix::loadrenum
