/*
 * Chooses the user's text for a failed mount by GIO's error code and falls back to GIO's own
 * message.
 */
#include "app/shares/MountFailureText.h"

#include "app/shares/SharePath.h"

#include <gio/gio.h>

namespace korvix {

// The error must not be null, as the last line reads its message; it is still the caller's to
// free.
QString MountFailureText(const GError* error, const SharePath& share)
{
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED))
        return QStringLiteral("this computer cannot mount Windows shares: install gvfs-backends and gvfs-fuse and "
                              "run the tool in a desktop session (%1)")
            .arg(QString::fromUtf8(error->message));
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED))
        return QStringLiteral("the station refused the user name or password");
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND))
        return QStringLiteral("the station has no share %1; check the share path").arg(share.displayText());
    // Three codes share one text because the user has the same things to check; GIO's message in
    // the brackets keeps them distinguishable.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
        return QStringLiteral("the station cannot be reached; check its address and that it is switched on (%1)")
            .arg(QString::fromUtf8(error->message));
    return QString::fromUtf8(error->message);
}

}  // namespace korvix
