#include "cpk/run/LimitLookup.h"

#include "cpk/run/SpecLimits.h"

#include <algorithm>
#include <functional>

namespace korvix {
namespace {

const QString kZero = QStringLiteral("0.000");

bool toWhole(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

}  // namespace

ItemName ItemName::split(const QString& name)
{
    ItemName n;
    n.underscores = int(name.count(QLatin1Char('_')));
    const qsizetype first = name.indexOf(QLatin1Char('_'));
    n.prefix = first < 0 ? name : name.left(first);
    if (first >= 0 && first + 1 < name.size() && name.at(first + 1).isDigit()
        && name.at(first + 1).unicode() < 128)
        n.conditionDigit = name.at(first + 1);
    if (n.underscores >= 2) {
        const qsizetype last = name.lastIndexOf(QLatin1Char('_'));
        const qsizetype beforeLast = name.lastIndexOf(QLatin1Char('_'), last - 1);
        n.numbersValid = toWhole(name.mid(beforeLast + 1, last - beforeLast - 1), n.stepIndex)
                         && toWhole(name.mid(last + 1), n.loadNumber);
    }
    return n;
}

int StepGroupCount(const CpkWindowState& s)
{
    return s.stepStart.empty() ? 0 : int(s.stepStart.size()) - 1;
}

LimitPair LookUpLimits(const CpkWindowState& s, const QString& itemName)
{
    LimitPair result;
    const int groups = std::min<int>(StepGroupCount(s), int(s.groupStep.size()));
    // Only program-level rows: no item has limits.
    if (!itemName.contains(QLatin1Char('_')) || groups < 1 || s.groupStep[groups - 1] <= 0)
        return result;
    const ItemName n = ItemName::split(itemName);
    if (!n.namesStep())
        return result;
    // Groups are found by their real step; a step without rows has no limits.
    const auto end = s.groupStep.begin() + groups;
    const auto group = std::lower_bound(s.groupStep.begin(), end, n.stepIndex);
    if (group == end || *group != n.stepIndex)
        return result;
    const auto g = std::size_t(group - s.groupStep.begin());
    const int from = s.stepStart[g];
    const int to = std::min<int>(s.stepStart[g + 1], int(s.parameterCache.size()));
    for (int i = from; i < to; ++i) {
        const ParameterRow& row = s.parameterCache[i];
        // The load first: a whole number, where the name is a search.
        if (row.LoadNo != n.loadNumber || !row.ParameterName.contains(n.prefix))
            continue;
        const QString limit = SpecLimits::limitText(row.Value);
        if (row.ParameterName.contains(QLatin1String("Max")))
            result.Max = limit;
        if (row.ParameterName.contains(QLatin1String("Min")))
            result.Min = limit;
    }
    return result;
}

StepConditions GetStepConditions(const CpkWindowState& s, const ElectronicLoads& loads,
                                 const QString& itemName)
{
    StepConditions result;
    result.Vin = kZero;
    result.Fin = kZero;
    const int loadCount = std::min(loads.loadCount, ElectronicLoads::kMaxLoads);
    for (int i = 1; i <= loadCount; ++i)
        result.LoadSetting[i] = kZero;
    if (s.programConditionRows < kConditionRowsNeeded)
        return result;
    const ItemName n = ItemName::split(itemName);
    if (!n.namesStep())
        return result;
    // The rows are in step order: only the item's step's are looked at.
    struct ByStep {
        bool operator()(const ParameterRow& row, int step) const { return row.StepIndex < step; }
        bool operator()(int step, const ParameterRow& row) const { return step < row.StepIndex; }
    };
    const auto [first, last] =
        std::equal_range(s.conditionCache.begin() + 1, s.conditionCache.end(), n.stepIndex, ByStep{});
    for (auto at = first; at != last; ++at) {
        const ParameterRow& row = *at;
        const QStringView kind = QStringView(row.ParameterName).left(2);
        const bool loadInRange = row.LoadNo >= 1 && row.LoadNo <= loadCount;
        if (kind == QLatin1String("Fi")) {
            result.Fin = row.Value;
        } else if (kind == QLatin1String("Vi")) {
            result.Vin = row.Value;
        } else if (n.conditionDigit.isNull()) {
            // Without a condition number the first setting of a load wins.
            if (kind == QLatin1String("IR") && loadInRange && !result.LoadSettingSet[row.LoadNo]) {
                result.LoadSetting[row.LoadNo] = row.Value;
                result.LoadSettingSet[row.LoadNo] = true;
            }
        } else if (kind == QLatin1String("Fa")) {
            if (n.conditionDigit == QLatin1Char('1') ? row.ParameterName == QLatin1String("Fac")
                                                      : row.ParameterName.contains(n.conditionDigit))
                result.Fin = row.Value;
        } else if (kind == QLatin1String("IR")) {
            // With a condition number the last matching setting of a load wins.
            if (loadInRange && row.ParameterName.contains(n.conditionDigit))
                result.LoadSetting[row.LoadNo] = row.Value;
        }
    }
    return result;
}

}  // namespace korvix
