#pragma once

#include "loadrenum/RenumberLoad.h"
#include "tsdb/paradox/BlockPacker.h"
#include "tsdb/paradox/ParadoxTypes.h"
#include "tsdb/paradox/StoredRecords.h"

#include <optional>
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

// The same records packed into blocks as a rewrite of them packs them,
// moved and patched from `stored`: what a rewrite of ExchangedRecords(the
// decoded `stored`) writes, byte for byte. Where the file holds its records
// so packed already, they are moved within its bytes, which `stored` then
// no longer holds. Nullopt, `stored` untouched, when the bytes cannot tell
// that: a field the codec would not write back as stored
// (FieldCodec::writesBack), a step number or Which_Load text its field
// cannot hold, or a keyed table, whose key order the exchange may change.
std::optional<px::PackedBlocks> ExchangedBlocks(px::StoredRecords& stored,
                                                const std::vector<RenumberLoad::StepReport>& steps);

}  // namespace korvix::loadrenum
