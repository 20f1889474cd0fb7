#include "combine/CombineSummary.h"

#include "combine/ItemEntry.h"

namespace korvix::combine {

QString MissingStepText(const CombineTestPrograms::Result& result, const CombineTestPrograms::Request& request)
{
    if (!result.plan.missingEntry)
        return {};
    const int missing = EntryStepNumber(request.chosen.value(*result.plan.missingEntry - 1));
    return QStringLiteral("%1 has no step %2; it and the steps after it were not copied")
        .arg(request.source, QString::number(missing));
}

QString CombineSummary(const CombineTestPrograms::Result& result, const CombineTestPrograms::Request& request)
{
    using Outcome = CombineTestPrograms::Outcome;
    switch (result.outcome) {
    case Outcome::Stopped:
        return result.stopReason;
    case Outcome::Refused:
    case Outcome::Failed:
        return QStringLiteral("Nothing was appended to %1.").arg(request.receiving);
    case Outcome::Planned:
    case Outcome::Done:
        break;
    }
    int rows = 0;
    for (const auto& copy : result.copies)
        rows += copy.parameterRows;
    QString text;
    if (result.copies.empty()) {
        text = QStringLiteral("No step was appended to %1").arg(request.receiving);
    } else {
        const int first = result.copies.front().copy.target;
        const int last = result.copies.back().copy.target;
        const QString numbers = first == last ? QStringLiteral("step %1").arg(first)
                                              : QStringLiteral("steps %1 to %2").arg(first).arg(last);
        text = QStringLiteral("%1 %2 step(s) of %3 to %4 as %5, with %6 parameter row(s)")
                   .arg(result.outcome == Outcome::Planned ? QStringLiteral("Would append") : QStringLiteral("Appended"))
                   .arg(result.copies.size())
                   .arg(request.source, request.receiving, numbers)
                   .arg(rows);
    }
    if (const QString missing = MissingStepText(result, request); !missing.isEmpty())
        text += QStringLiteral("; ") + missing;
    else if (result.plan.overLimit)
        text += QStringLiteral("; the steps beyond step %1 were not copied").arg(CombinePlan::kMaxSteps);
    return text + QLatin1Char('.');
}

}  // namespace korvix::combine
