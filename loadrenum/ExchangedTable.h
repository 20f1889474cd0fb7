#pragma once

#include "loadrenum/RenumberLoad.h"
#include "tsdb/paradox/ParadoxTypes.h"

#include <vector>

namespace korvix::loadrenum {

// The records of 4100_Func_DataValue.DB after the exchange planned in
// `steps`, in the order the step-by-step rewrite (delete a step's load rows,
// add them again) leaves them: every record no step reads stays where it
// was, a changed Which_Load taking its new value there; then the load rows
// of each step, step 0 first, in display order, with the names and values
// of their partners and the step number written as a whole number.
// Precondition: no step refused; `records` are those the plan was read from.
std::vector<px::Record> ExchangedRecords(std::vector<px::Record> records,
                                         const std::vector<RenumberLoad::StepReport>& steps);

}  // namespace korvix::loadrenum
