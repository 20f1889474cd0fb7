/*
 * Words the result of a run as one sentence chosen by its outcome. The pair and Which_Load counts
 * come from the plans, so a dry run can report them too; the row count appears only after a write.
 */
#include "loadrenum/RenumberSummary.h"

namespace korvix::loadrenum {

QString RenumberSummary(const RenumberLoad::Result& result)
{
    using Outcome = RenumberLoad::Outcome;
    const QString loads = QStringLiteral("load %1 and load %2").arg(result.oldLoad).arg(result.newLoad);
    const QString capitalised = loads.at(0).toUpper() + loads.mid(1);
    // The step count covers each planned step, step 0 and steps without a pair included.
    const QString what = QStringLiteral("%1 row pair(s) in %2 step(s) and %3 Which_Load value(s)")
                             .arg(result.pairsExchanged())
                             .arg(result.steps.size())
                             .arg(result.whichLoadChanged());
    switch (result.outcome) {
    case Outcome::Stopped:
        return result.stopReason;
    case Outcome::Planned:
        return QStringLiteral("Dry run, nothing written. %1 would be exchanged: %2.").arg(capitalised, what);
    case Outcome::Done:
        return QStringLiteral("Exchanged %1: %2; %3 row(s) rewritten.").arg(loads, what).arg(result.rowsWritten);
    case Outcome::Refused:
    case Outcome::Failed:
        break;
    }
    // Refused and Failed share this sentence, since neither leaves anything written.
    return QStringLiteral("%1 were not exchanged; nothing was changed.").arg(capitalised);
}

}  // namespace korvix::loadrenum
