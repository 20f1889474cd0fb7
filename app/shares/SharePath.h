#pragma once

#include <QString>
#include <optional>

namespace korvix {

// A station share as the user types it ("\\host\share", "//host/share",
// "smb://host[:port]/share") or as the tool builds it from a station
// address and a share name. Only checked parts get in: a host name, an IPv4
// or an IPv6 address with an optional port, and a plain share name, so that
// nothing typed can change which server, share or folder is reached.
class SharePath {
public:
    QString host;   // without brackets
    int port = 0;   // 0: the default port
    QString share;

    // Whether `text` is meant as a share path (its leading "\\", "//" or
    // "smb://"), valid or not.
    static bool looksLikeSharePath(const QString& text);
    // The share path `text`; nullopt with the reason in `why` when it is not
    // a valid one. A trailing separator is allowed, a folder below the share
    // is not.
    static std::optional<SharePath> parse(const QString& text, QString* why = nullptr);
    // The share `share` of the station at `address` (a host, an IPv4 or a
    // bracketed or bare IPv6 address, optionally with ":port").
    static std::optional<SharePath> forStation(const QString& address, const QString& share,
                                               QString* why = nullptr);

    // smb://host[:port]/share, built with GLib's escaping.
    QString uri() const;
    // "//host[:port]/share", how the tool names the share in its messages.
    QString displayText() const;
    // The host as typed into a station's address: "host[:port]".
    QString address() const;
};

}  // namespace korvix
