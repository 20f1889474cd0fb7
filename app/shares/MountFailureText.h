#pragma once

#include <QString>

typedef struct _GError GError;

namespace korvix {

class SharePath;

// What a failed mount of `share` means to the user, in words that say what
// to do about it; GIO's own text where nothing better is known.
QString MountFailureText(const GError* error, const SharePath& share);

}  // namespace korvix
