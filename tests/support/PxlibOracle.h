#pragma once

// pxlib is a test oracle only: files our writer makes must read back
// identically through it, and files it makes must read identically through
// our reader. Its header has no extern "C" guard.
#include <string>
#include <vector>

namespace korvix::test::pxlib {

// Every record of a .DB file as pxlib reads it, each field as text
// ("<null>" for a blank field). Throws std::runtime_error when pxlib cannot
// open the file.
std::vector<std::vector<std::string>> readAll(const std::string& dbFile);

}  // namespace korvix::test::pxlib
