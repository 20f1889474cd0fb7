#pragma once

#include "tsdb/WholeTable.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

namespace korvix::loadrenum {

// A step's Which_Load row (`Load No` 0) names, by number, the load its trip
// point is for (OLP and OVP/UVP steps; the test plan reads it the same way).
// When two loads are exchanged it must follow them, or the trip point would
// be applied to the other output.
struct WhichLoadChange {
    int step = 0;
    std::size_t record = 0;  // its place among the table's records, in stored order
    QString before;    // the stored text
    QString after;
};

// The stored text after exchanging `oldLoad` and `newLoad`: a value equal to
// one of them as a number ("1", "1.0", " 1") names the other, written as a
// plain whole number; nullopt for any other text, which stays as stored.
std::optional<QString> ExchangedWhichLoad(const QString& stored, int oldLoad, int newLoad);

// Whether a parameter name is a Which_Load one: the test plan looks it up
// as any name holding "Which_Load" (letters in either case, any one
// character for the underscore).
bool NamesWhichLoad(const QString& name);

// The changes the Which_Load rows (`Load No` 0) of steps 1 to `lastStep`
// need, in stored order, found in one pass over the table.
std::vector<WhichLoadChange> PlanWhichLoad(const tsdb::WholeTable& table, int lastStep, int oldLoad, int newLoad);

}  // namespace korvix::loadrenum
