#pragma once

#include <QString>
#include <functional>

namespace korvix::combine {

// Reads the steps of the program `KorvixTemp` points at into the item list:
// in stored order up to the first row whose name is Null, each entry numbered
// by its place among them ("01 name", "02 name", …). An error is shown with
// "0" appended; the entries added before it stay.
void FillItemList(const std::function<void(const QString& entry)>& addEntry);

}  // namespace korvix::combine
