#pragma once

#include "app/shares/ShareService.h"

namespace korvix {

// Station shares through GIO and gvfs: the service to install. Its calls
// wait for GIO's answer on a private GLib context and keep the user
// interface going meanwhile (pumpEvents); they never wait longer than
// their deadline.
const ShareService& GioShareService();

}  // namespace korvix
