#include "app/SpreadsheetNumber.h"

#include <QRegularExpression>

#include <cmath>

namespace korvix {

std::optional<double> spreadsheetNumber(const QString& text)
{
    static const QRegularExpression kDecimal(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = text.trimmed();
    if (!kDecimal.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

}  // namespace korvix
