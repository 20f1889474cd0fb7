#pragma once

#include <QByteArray>

namespace korvix {

// Writes all of `data` to an open descriptor, going on after short writes
// and interruptions. False with errno set (EIO when the device took nothing).
bool writeFully(int fd, const QByteArray& data);

}  // namespace korvix
