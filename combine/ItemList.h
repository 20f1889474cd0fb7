#pragma once

#include <QString>
#include <functional>

namespace korvix::combine {

// Reads the steps of the program `KorvixTemp` points at into the item list:
// every named row in stored order, each entry numbered by its place among
// them ("01 name", "02 name", …), since the k-th named row is step k; rows
// whose name is Null are empty slots and skipped. An error is shown with "0"
// appended; the entries added before it stay.
void FillItemList(const std::function<void(const QString& entry)>& addEntry);

}  // namespace korvix::combine
