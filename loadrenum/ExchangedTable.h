#pragma once

#include "loadrenum/RenumberLoad.h"
#include "tsdb/paradox/ParadoxTypes.h"
#include "tsdb/paradox/StoredRecords.h"

#include <cstdint>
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

// The same records as their stored bytes, moved and patched from `stored`:
// what a rewrite of ExchangedRecords(decoded `stored`) writes, byte for
// byte. Nullopt when that cannot be told from the bytes: a field the codec
// would not write back as stored (FieldCodec::writesBack), a step number or
// Which_Load text its field cannot hold, or a keyed table, whose key order
// the exchange may change.
std::optional<std::vector<std::uint8_t>> ExchangedStoredRecords(const px::StoredRecords& stored,
                                                                const std::vector<RenumberLoad::StepReport>& steps);

}  // namespace korvix::loadrenum
