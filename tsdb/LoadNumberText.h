#pragma once

#include <QString>
#include <optional>

namespace korvix::tsdb {

// A load number as typed: numeric in the loose sense of the original tool
// (blanks around it, a sign and a decimal point are accepted), rounded to
// the nearest whole number with an exact half going to the even neighbour.
// nullopt when the text is not numeric or the number does not fit 32 bits.
std::optional<int> ParseLoadNumber(const QString& text);

}  // namespace korvix::tsdb
