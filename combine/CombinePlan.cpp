#include "combine/CombinePlan.h"

#include "combine/ItemEntry.h"

namespace korvix::combine {

CombinePlan CombinePlan::plan(const Input& input)
{
    CombinePlan result;
    std::size_t row = 0;
    for (; row < input.receivingSteps.size() && input.receivingSteps[row].name; ++row)
        ++result.receivingCount;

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

    for (std::size_t later = row; later < input.receivingSteps.size(); ++later) {
        if (input.receivingSteps[later].name)
            return refuse(QStringLiteral("The program %1 has steps after an empty step row, so the new "
                                         "steps could take the numbers of existing ones.")
                              .arg(input.receivingName));
    }
    std::set<int> targets;
    for (const Copy& copy : result.copies)
        targets.insert(copy.target);
    for (const ReceivingRow& existing : input.receivingSteps) {
        if (existing.name && existing.stepIndex && targets.count(*existing.stepIndex))
            return refuse(QStringLiteral("The program %1 already has a step numbered %2.")
                              .arg(input.receivingName).arg(*existing.stepIndex));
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
    return result;
}

}  // namespace korvix::combine
