#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace korvix::fuzz {

// Writes the input to a file of this process under the temporary folder
// (the same name every time) and returns its path, for parsers that read
// files by name. Aborts when it cannot be written: a run that tests no
// input must not pass.
QString writeScratchFile(const char* suffix, const std::uint8_t* data, std::size_t size);

// Aborts naming `what` when `message` is empty or not one line: a refusal
// is one line the command can print.
void requireOneLine(const char* what, const QString& message);

}  // namespace korvix::fuzz
