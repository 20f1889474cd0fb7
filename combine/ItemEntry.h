#pragma once

#include <QString>

namespace korvix::combine {

// An entry of the item list and the chosen list: the step's running number
// with at least two digits, a blank and the step's name ("03 Vout Load").
QString FormatItemEntry(int number, const QString& name);
// The source step number an entry stands for: its first two characters as a
// whole number, 0 when they are not one.
int EntryStepNumber(const QString& entry);

}  // namespace korvix::combine
