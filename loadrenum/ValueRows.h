#pragma once

#include "loadrenum/LoadRow.h"
#include "tsdb/WholeTable.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace korvix::loadrenum {

// How the exchange picks rows of a program's 4100_Func_DataValue.DB held
// whole, with the comparisons a statement makes: a number by its value, Null
// equal to nothing, text equal to no number.

// The stored number of a field, nullopt for Null and for any other value.
std::optional<double> NumberIn(const px::Value& value);

// The records of each step 0 to `lastStep` whose `Load No` is not 0, by
// step, each step's in stored order.
std::vector<std::vector<std::size_t>> LoadRowsByStep(const tsdb::WholeTable& table, int lastStep);

// Where the exchange reads a row's display place.
struct PlacePositions {
    int page = 0;   // Show_Page
    int place = 0;  // Show_Page_Index
    static PlacePositions of(const tsdb::WholeTable& table);
};

// Record `record` as the exchange reads it. Throws DataError for a Null (or
// a text that is no number) in positions 1 to 5. Its name and value are
// read only when they are not stored as text; ReadLoadRowTexts reads the others.
LoadRow ReadLoadRow(const tsdb::WholeTable& table, std::size_t record, PlacePositions positions);

// The name and value of `row` that ReadLoadRow left to be read, for a row
// that is exchanged (and so reported).
void ReadLoadRowTexts(const tsdb::WholeTable& table, LoadRow& row);

}  // namespace korvix::loadrenum
