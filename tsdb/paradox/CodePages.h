#pragma once

#include <array>
#include <string>

namespace korvix::px::codepages {

// IBM's number for HP Roman-8, the character set of the "SQL Link ROMAN8"
// language driver. Windows has no number for it, so the engine stores 0 as the
// code page of such tables; the language driver tells it (LanguageDrivers.h).
inline constexpr int kHpRoman8 = 1051;

// Code pages of more than one byte per character (converted per string).
bool isMultiByte(int codePage);

// The iconv name of a code page, for those iconv converts.
std::string iconvName(int codePage);

// The byte -> Unicode table of a single-byte code page kept here rather than
// taken from iconv (not every iconv has HP Roman-8); 0 marks an undefined byte.
// nullptr for the code pages iconv handles.
const std::array<char32_t, 256>* builtInTable(int codePage);

// "code page 1252", "code page 1051 (HP Roman-8)": for messages.
std::string describe(int codePage);

}  // namespace korvix::px::codepages
