#pragma once

#include "loadrenum/LoadRow.h"

#include <QString>
#include <optional>
#include <vector>

namespace korvix::loadrenum {

// The exchange of two load numbers within one step, planned over the step's
// rows in display order (Show_Page, Show_Page_Index, Load No; ties in stored
// order). The exchange relies on every display place holding the same number
// of rows for each load, so that the rows of load n lie a fixed distance d
// after those of load o. Every pairing is checked before anything is changed:
// a partner that is not a row of load n at the same place, a run of load n
// of another length, or a partner beyond the last row refuses the step.
struct StepExchange {
    struct Swap {
        int first = 0;   // row of the old load, 0-based in display order
        int second = 0;  // its partner of the new load
    };

    int step = 0;
    std::vector<Swap> swaps;
    // A run of the old load that ends the selection has no partner to look
    // at; it is left as it is (its rows, 0-based).
    std::vector<int> unpairedRows;
    std::optional<QString> refusal;

    bool refused() const { return refusal.has_value(); }

    // Precondition: `rows` in display order; oldLoad < newLoad.
    static StepExchange plan(int step, const std::vector<LoadRow>& rows, int oldLoad, int newLoad);
    // Exchanges names and values of every planned pair; the rows stay where
    // they are. Precondition: the plan was made over these rows, not refused.
    void applyTo(std::vector<LoadRow>& rows) const;
};

}  // namespace korvix::loadrenum
