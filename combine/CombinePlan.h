#pragma once

#include "tsdb/DeclaredLoads.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

namespace korvix::combine {

// Which chosen entries a combining copies and under which new numbers,
// decided over what was read before anything is written.
struct CombinePlan {
    static constexpr int kMaxSteps = 36;

    struct ReceivingRow {                // a row of the receiving Test_Step.DB
        std::optional<QString> name;     // Null: not a step
        std::optional<int> stepIndex;
    };

    struct Input {
        QString receivingName;
        QString sourceName;
        std::vector<ReceivingRow> receivingSteps;  // stored order
        QStringList chosen;                         // entries, list order
        std::set<int> sourceSteps;                  // Step Index values with a source row
        int receivingStepColumns = 0;
        int sourceStepColumns = 0;
        int receivingValueColumns = 0;
        int sourceValueColumns = 0;
        tsdb::DeclaredLoads receivingLoads;
        tsdb::DeclaredLoads sourceLoads;
    };

    struct Copy {
        int entry = 0;   // 1-based place in the chosen list
        int source = 0;  // the source step's Step Index
        int target = 0;  // its new number in the receiving program
    };

    int receivingCount = 0;  // C: the named rows over the whole table
    std::vector<Copy> copies;
    bool overLimit = false;  // an entry would have passed step 36
    std::optional<int> missingEntry;  // the entry whose source step does not exist
    std::optional<QString> refusal;

    bool refused() const { return refusal.has_value(); }

    // Entries are copied in list order as steps C+1, C+2, …; the first entry
    // whose source step does not exist ends the copy (its step and every
    // later one, parameters included), as does the step limit. The whole run
    // is refused for a receiving program whose named rows are not numbered
    // 1…C in stored order (new numbers could then be those of existing
    // steps), for two programs with different numbers of loads (a copied
    // step's per-load rows would not fit), and for a source table with fewer
    // columns than the receiving one.
    static CombinePlan plan(const Input& input);
};

}  // namespace korvix::combine
