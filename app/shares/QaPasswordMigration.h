#pragma once

#include <QString>

namespace korvix {

// Earlier versions kept QADataPassword in the settings file. Moves such a
// value into the Secret Service and removes it from the file; an empty value
// is only removed. Returns why the move failed (the value then stays in the
// file, to be moved at the next start), else an empty text.
QString MoveQaDataPasswordToSecretStore();

}  // namespace korvix
