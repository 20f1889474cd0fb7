/*
 * Takes an exchange of two load numbers from the typed request to the rewritten table. Adjust
 * turns the texts into numbers and hands over to Run, which owns the connection, the folder lock
 * and the table while it works. ReadSteps fills result.steps with one plan per step, and
 * WriteSteps turns the plans into one new table, but only after Run has found none of them
 * refused. Both set m_rowCounter, so that the handlers in Run can name the row at work, and both
 * put what they have to say into m_held while the lock may be held.
 */
#include "loadrenum/RenumberLoad.h"

#include "app/Dialogs.h"
#include "app/DisplayText.h"
#include "app/EventPump.h"
#include "app/RunningScope.h"
#include "loadrenum/ExchangedTable.h"
#include "loadrenum/RenumberObserver.h"
#include "loadrenum/ValueRows.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/DeclaredLoads.h"
#include "tsdb/LoadNumberText.h"
#include "tsdb/ProgramFolderLock.h"
#include "tsdb/ProgramTableLayout.h"
#include "tsdb/RecordSet.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/WholeTable.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace korvix::loadrenum {
namespace {

using tsdb::DataError;
using tsdb::ParseLoadNumber;
using tsdb::RecordSet;

using tsdb::DataValueColumns::kUsed;

// Carries its own brackets because it goes straight into the SQL text; the name below is passed
// bare to ReadWholeTable.
const QString kStepTable = QStringLiteral("[Test_Step.DB]");
const QString kValueTableName = QStringLiteral("4100_Func_DataValue.DB");

}  // namespace

// Counts pairs, so 3 swaps stand for 6 rows. The plans are counted whatever the outcome: a dry run
// gives the planned number, and after a refusal the steps planned before the refused one still
// count.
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
        // Tried first but reported last: a bad number is named before a program that would not
        // open. An exception counts as not opened.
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
    // Subtracted in 64 bits, because two numbers far apart, such as 2147483647 and -1, would
    // overflow an int.
    if (qint64(*newLoad) - qint64(*oldLoad) <= 0)
        return stopped("The new load number must be greater than the old one; nothing was changed.");
    if (!opened)
        return stopped("The test program could not be opened; nothing was changed.");
    // Created after the last stop, so incomplete input never tells the observer of a run.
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
    tsdb::WholeTable values;
    try {
        // Checked here as well because Run can be called without Adjust, whose comparison has no
        // lower bound: 0 and 3 would pass it but are refused here.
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
        // On false, ReadSteps has already set the stop reason, or the Refused outcome and its
        // message.
        if (!ReadSteps(connection, values, result))
            return result;
        // Comes before the dry-run return, so a dry run is refused for the same reasons as a real
        // one. The text is held, not shown, because the lock may still be taken here.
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
        WriteSteps(std::move(values), result);
        result.outcome = Outcome::Done;
    } catch (const tsdb::FolderBusy& busy) {
        // Leaving the try block has already destroyed the lock, so the handlers can show their
        // messages directly.
        showMessage(busy.description());
        result.outcome = Outcome::Refused;
    } catch (const DataError& error) {
        connection.rollbackTransaction();
        showMessage(withPosition(error.description(), QStringLiteral("row"), m_rowCounter));
        result.outcome = Outcome::Failed;
        // WriteSteps adds up its rows before the rewrite, so a rewrite that fails must have the
        // number taken back.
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

bool RenumberLoad::ReadSteps(tsdb::Connection& connection, tsdb::WholeTable& values, Result& result)
{
    int stepCount = 0;
    {
        RecordSet steps;
        steps.open(QStringLiteral("Select * from ") + kStepTable, connection);
        if (steps.recordCount() < 1) {
            result.stopReason = QStringLiteral("The program has no steps; nothing was changed.");
            return false;  // nothing to do; result stays Stopped
        }
        // The counter runs from 1 over all rows, for the error message; stepCount takes only the
        // rows whose name is not Null.
        for (m_rowCounter = 1; !steps.eof(); steps.moveNext(), ++m_rowCounter) {
            if (!steps.field(tsdb::TestStepColumns::kName).isNull())
                ++stepCount;
            pumpEvents();
        }
    }
    // Read once through the codec: every step's rows are taken from it.
    values = tsdb::ReadWholeTable(connection, kValueTableName);

    // The new number must be one of the program's loads, or its partner rows
    // would be those of another load or place.
    const tsdb::DeclaredLoads loads = tsdb::DeclaredLoadsIn(values);
    if (!loads.count) {
        m_held->add(QStringLiteral("The program has no number of loads (TOTAL_LOAD_NO), so load %1 "
                                   "cannot be checked. Nothing was changed.").arg(result.newLoad));
        result.outcome = Outcome::Refused;
        return false;
    }
    // The old number is below the new one, so this one comparison bounds both.
    if (result.newLoad > *loads.count) {
        m_held->add(QStringLiteral("Load %1 is beyond the program's %2 loads (TOTAL_LOAD_NO). "
                                   "Nothing was changed.").arg(result.newLoad).arg(*loads.count));
        result.outcome = Outcome::Refused;
        return false;
    }
    if (values.info.fields.size() < std::size_t(kUsed))
        throw DataError(QStringLiteral("The table 4100_Func_DataValue.DB has fewer than %1 columns").arg(kUsed));

    // Planned for the whole table at once; the loop over the steps below picks out the changes
    // that belong to each.
    const std::vector<WhichLoadChange> whichLoad = PlanWhichLoad(values, stepCount, result.oldLoad, result.newLoad);
    const std::vector<std::vector<std::size_t>> stepRows = LoadRowsByStep(values, stepCount);
    const PlacePositions positions = PlacePositions::of(values);
    // The upper bound is included because step 0 holds the program-level rows: 4 named steps give
    // 5 reports, 0 to 4.
    for (int step = 0; step <= stepCount; ++step) {
        const std::vector<std::size_t>& records = stepRows[std::size_t(step)];
        StepReport report;
        report.rows.reserve(records.size());
        for (m_rowCounter = 1; m_rowCounter <= int(records.size()); ++m_rowCounter)
            report.rows.push_back(ReadLoadRow(values, records[std::size_t(m_rowCounter - 1)], positions));
        // Display order; rows of one load at one place keep their stored order.
        // Programs mostly store their rows so already, and a check costs
        // less than a stable sort, which moves every row through a buffer.
        const auto displayOrder = [](const LoadRow& a, const LoadRow& b) {
            // StepExchange::plan finds partners by their distance in the list, so it needs the
            // rows of one place together and their loads ascending.
            if (a.page != b.page)
                return a.page < b.page;
            if (a.place != b.place)
                return a.place < b.place;
            return a.loadNo < b.loadNo;
        };
        if (!std::is_sorted(report.rows.begin(), report.rows.end(), displayOrder))
            std::stable_sort(report.rows.begin(), report.rows.end(), displayOrder);
        // The swaps are positions in report.rows as sorted now; reordering the rows after this
        // would make them point at other rows.
        report.exchange = StepExchange::plan(step, report.rows, result.oldLoad, result.newLoad);
        for (const StepExchange::Swap& swap : report.exchange.swaps) {
            // Which rows take part is known only once the plan exists, so their texts are read
            // here and not in the loop above.
            ReadLoadRowTexts(values, report.rows[std::size_t(swap.first)]);
            ReadLoadRowTexts(values, report.rows[std::size_t(swap.second)]);
        }
        for (const WhichLoadChange& change : whichLoad)
            if (change.step == step)
                report.whichLoad.push_back(change);
        // Taken before the move, which leaves report without its plan.
        const bool refused = report.exchange.refused();
        result.steps.push_back(std::move(report));
        pumpEvents();
        // A refused step is the last one in result.steps. The method still returns true, and Run
        // finds the refusal there.
        if (refused)
            break;
    }
    return true;
}

void RenumberLoad::WriteSteps(tsdb::WholeTable values, Result& result)
{
    bool changed = false;
    for (const StepReport& step : result.steps) {
        // Load rows alone count as a change, even without a swap: the rewrite places them after
        // the other records and writes their step number anew. For the same reason rowsWritten
        // takes all load rows of a step, so 12 rows with 2 swaps add 12.
        changed = changed || !step.whichLoad.empty() || !step.rows.empty();
        if (!step.rows.empty()) {
            // A failure of the rewrite names the last step's rows, as a
            // step-by-step rewrite would have counted them.
            m_rowCounter = int(step.rows.size());
            result.rowsWritten += int(step.rows.size());
        }
    }
    if (!changed)
        return;  // the table stays as it is, byte for byte
    // Written as the records' bytes, moved and patched, where that writes
    // what the records would; else as the records.
    std::optional<px::PackedBlocks> blocks;
    // When ExchangedBlocks declines, it has left the stored bytes untouched, so the records can
    // still be taken from values below.
    if (values.stored)
        blocks = ExchangedBlocks(*values.stored, result.steps);
    QStringList warnings;
    if (blocks) {
        values.stored.reset();  // what the blocks did not take of the bytes read
        pumpEvents();
        warnings = tsdb::ReplaceWholeTableAsBlocks(values, std::move(*blocks));
    } else {
        std::vector<px::Record> records = ExchangedRecords(values.takeRecords(), result.steps);
        pumpEvents();
        warnings = tsdb::ReplaceWholeTable(values, std::move(records));
    }
    // The caller's lock is still held here, so the warnings wait with the other messages.
    for (const QString& warning : warnings)
        m_held->add(warning, MessageIcon::Warning);
}

}  // namespace korvix::loadrenum
