#pragma once

#include <optional>
#include <string>
#include <string_view>

// What files a process leaves beside others are told by: the host and the
// process that made them, so that a later run can remove those whose maker
// has ended and leave a running one's alone.
namespace korvix {

// This machine's host name as the system gives it; none when it cannot be had.
std::optional<std::string> hostName();

// `text` with every character but an ASCII letter, a digit and '-' made '_',
// so that it can stand in a file name.
std::string fileNameSafe(std::string_view text);

// "<host>-<pid>": the host name made safe for a file name and the process
// number; unique to this process, so that two processes never share a
// temporary file even where no lock can be had. Made once per process, a
// forked child included.
const std::string& processTag();

// Whether the process `pid` of this host is known to have ended (it does
// not exist); false for a pid that is not positive.
bool processHasEnded(long pid);

}  // namespace korvix
