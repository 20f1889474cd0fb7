#pragma once

#include <QString>

namespace korvix {

// A name (file, folder, program) as a message shows it: control characters
// written as escapes ("\n", "\t", "\x1b"), so a name can neither break a
// message into lines nor send control sequences to a terminal.
QString escapedName(const QString& name);

// Whether `text` holds a control character (C0, DEL or C1), which no name,
// address or path from outside may carry.
bool holdsControlCharacter(const QString& text);

// A message as one line: line breaks between its parts become "; ", other
// control characters escapes. For standard error, where one message is one line.
QString oneLine(const QString& message);

// A failure's description with the position a counting loop had reached,
// "Input/output error; at row 21": the counter still ends the message, but
// can no longer be read as part of the description's last word.
QString withPosition(const QString& description, const QString& counted, qint64 counter);

}  // namespace korvix
