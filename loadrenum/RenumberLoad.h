#pragma once

#include "app/HeldMessages.h"

#include "loadrenum/LoadRow.h"
#include "loadrenum/StepExchange.h"
#include "loadrenum/WhichLoad.h"

#include <QString>
#include <vector>

namespace korvix::tsdb {
class Connection;
struct WholeTable;
}

namespace korvix::loadrenum {

class RenumberObserver;

// Exchanges the parameter names and values of two load numbers throughout
// one program's 4100_Func_DataValue.DB, in every step and in the
// program-level rows (step 0). Of the rows with `Load No` 0 only a step's
// Which_Load changes: a value naming one of the two loads names the other.
//
// The table is read once, every step planned and every exchange checked
// before anything is written; the table is then written once, as one atomic
// rewrite, so it holds either all of the exchange or none of it. Messages go through the dialog
// seam: refusals as they are, data errors with the row counter appended.
class RenumberLoad {
public:
    // The window's boxes when "Adjust" is pressed.
    struct Request {
        QString fileText;     // a file of the program's folder; wins when not empty
        QString programName;
        QString home;         // test-system home
        QString oldText;
        QString newText;
    };

    enum class Outcome {
        Stopped,  // incomplete input: nothing done, nothing shown
        Refused,  // validation failed: nothing written, message shown
        Failed,   // a data error: nothing written, message shown
        Planned,  // dry run: validated, nothing written
        Done,
    };

    struct StepReport {
        // Before the exchange, display order; names and values stored as
        // text are read for the exchanged rows only (the report's).
        std::vector<LoadRow> rows;
        StepExchange exchange;
        std::vector<WhichLoadChange> whichLoad;
    };

    struct Result {
        Outcome outcome = Outcome::Stopped;
        int oldLoad = 0;
        int newLoad = 0;
        std::vector<StepReport> steps;  // step 0 first
        int rowsWritten = 0;
        QString stopReason;  // why a Stopped run did nothing, for the window's status

        int pairsExchanged() const;
        int whichLoadChanged() const;
    };

    explicit RenumberLoad(RenumberObserver* observer = nullptr);

    // "Adjust": opens the program, takes the two numbers (stops without a
    // message for non-numeric text, a new number not above the old one, a
    // failed registration; the result says which), then runs with the
    // observer told while it runs.
    Result Adjust(const Request& request, bool dryRun = false);

    // The run on the program the data source `KorvixTemp` points at.
    Result Run(int oldLoad, int newLoad, bool dryRun = false);

    // The data source the run works on.
    static constexpr const char* kDataSource = "KorvixTemp";

private:
    bool ReadSteps(tsdb::Connection& connection, tsdb::WholeTable& values, Result& result);
    void WriteSteps(tsdb::WholeTable values, Result& result);

    RenumberObserver* m_observer = nullptr;
    int m_rowCounter = 0;  // appended to data-error messages
    HeldMessages* m_held = nullptr;  // what a run says, shown once its folder lock is free
};

}  // namespace korvix::loadrenum
