#include "combine/CombinePlan.h"

#include "combine/ItemEntry.h"

namespace korvix::combine {

CombinePlan CombinePlan::plan(const Input& input)
{
    CombinePlan result;
    // Empty slots may lie anywhere: the k-th named row is step k.
    std::optional<std::pair<int, std::optional<int>>> misnumbered;  // first named row off 1…C
    for (const ReceivingRow& row : input.receivingSteps) {
        if (!row.name)
            continue;
        ++result.receivingCount;
        if (!misnumbered && row.stepIndex != result.receivingCount)
            misnumbered.emplace(result.receivingCount, row.stepIndex);
    }

    for (int b = 1; b <= int(input.chosen.size()); ++b) {
        const int target = result.receivingCount + b;
        if (target > kMaxSteps) {
            result.overLimit = true;
            break;
        }
        const int source = EntryStepNumber(input.chosen[b - 1]);
        if (!input.sourceSteps.count(source)) {
            result.missingEntry = b;
            break;
        }
        result.copies.push_back({b, source, target});
    }
    if (result.copies.empty())
        return result;

    const auto refuse = [&](const QString& why) {
        result.copies.clear();
        result.overLimit = false;
        result.missingEntry.reset();
        result.refusal = why + QStringLiteral(" Nothing was copied.");
        return result;
    };

    if (misnumbered) {
        const auto& [place, number] = *misnumbered;
        return refuse(QStringLiteral("The program %1 does not number its steps 1 to %2 in stored order: its step "
                                     "%3 carries %4, so the new steps could take the numbers of existing ones.")
                          .arg(input.receivingName)
                          .arg(result.receivingCount)
                          .arg(place)
                          .arg(number ? QStringLiteral("the number %1").arg(*number) : QStringLiteral("no number")));
    }
    const auto columns = [&](const char* table, int source, int receiving) -> std::optional<QString> {
        if (source >= receiving)
            return std::nullopt;
        return QStringLiteral("The table %1 of %2 has %3 columns, fewer than the %4 of %5.")
            .arg(QLatin1String(table), input.sourceName).arg(source).arg(receiving).arg(input.receivingName);
    };
    if (auto why = columns("Test_Step.DB", input.sourceStepColumns, input.receivingStepColumns))
        return refuse(*why);
    if (auto why = columns("4100_Func_DataValue.DB", input.sourceValueColumns, input.receivingValueColumns))
        return refuse(*why);
    const tsdb::DeclaredLoads& receivingLoads = input.receivingLoads;
    const tsdb::DeclaredLoads& sourceLoads = input.sourceLoads;
    if (!receivingLoads.count || !sourceLoads.count || *receivingLoads.count != *sourceLoads.count)
        return refuse(QStringLiteral("Steps are combined only between programs with the same number of loads: "
                                     "%1, %2.")
                          .arg(receivingLoads.describe(input.receivingName), sourceLoads.describe(input.sourceName)));
    return result;
}

}  // namespace korvix::combine
