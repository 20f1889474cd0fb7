#pragma once

#include <QString>

namespace korvix {

// What the Cpk window needs to reach a station: the names of its shares and
// its share password.
namespace StationAccess {

inline constexpr const char* kTestSystemShare = "Ventrelo";  // drive "J:"
inline constexpr const char* kQaDataShare = "Qadata";        // drive "L:"

// The station's share password: the Secret Service's item for `address`
// (or for the spelling under which the station is listed, the host's case
// aside), else a clear-text Password that an earlier version left in its
// TestInfor row, else "". Throws std::exception when neither store can be
// read.
QString LookUpStationPassword(const QString& address);

}  // namespace StationAccess
}  // namespace korvix
