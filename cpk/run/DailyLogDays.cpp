#include "cpk/run/DailyLogDays.h"

#include <QRegularExpression>
#include <algorithm>
#include <set>

namespace korvix {

std::vector<DailyLogDay> DailyLogDays(const QString& program, const QDate& first, const QDate& last,
                                      const std::function<QStringList()>& listFolder)
{
    std::vector<DailyLogDay> days;
    const qint64 count = first.daysTo(last) + 1;
    if (count < 1)
        return days;
    if (count <= kWalkedDays) {
        for (int part = 1; part <= 7; ++part)
            for (qint64 i = 0; i < count; ++i)
                days.push_back({part, i});
        return days;
    }
    const QRegularExpression name(QStringLiteral("^%1_(\\d{8})_([1-7])\\.db$").arg(QRegularExpression::escape(program)),
                                  QRegularExpression::CaseInsensitiveOption);
    std::set<std::pair<int, qint64>> found;
    for (const QString& file : listFolder()) {
        const QRegularExpressionMatch match = name.match(file);
        if (!match.hasMatch())
            continue;
        const QDate date = QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd"));
        if (date.isValid() && date >= first && date <= last)
            found.insert({match.captured(2).toInt(), first.daysTo(date)});
    }
    for (const auto& [part, day] : found)
        days.push_back({part, day});
    return days;
}

}  // namespace korvix
