/*
 * Turns typed share paths and station addresses into checked host, port and share values, and
 * writes them back as a URI or as text. parse only strips the prefix and splits host from share;
 * forStation does the checking for both ways in, through splitAddress and isShareName. The first
 * check that fails writes its reason to why and ends the work, so a path is returned only when all
 * parts passed. The output methods count on this and check nothing again.
 */
#include "app/shares/SharePath.h"

#include "app/DisplayText.h"

#include <QRegularExpression>
#include <QStringList>

#include <arpa/inet.h>
#include <glib.h>

namespace korvix {
namespace {

// Callers that need no reason pass null.
void setWhy(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

// The patterns are anchored with \A and \z: "$" would also match before a
// final line feed, letting "ats-02\n" pass as a host name.
bool isIpv4(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)(\\.(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)){3}\\z"));
    return pattern.match(text).hasMatch();
}

// Labels of letters, digits, "-" and "_" (NetBIOS names use it), none
// beginning or ending with "-".
bool isHostName(const QString& text)
{
    // One character, up to 61 in the middle and one at the end make labels of 1 to 63 characters.
    static const QRegularExpression label(
        QStringLiteral("\\A[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?\\z"));
    if (text.isEmpty() || text.size() > 253)
        return false;
    // Empty parts are kept by the split and fail the label pattern, so "a..b" and a trailing dot
    // are refused.
    const QStringList labels = text.split(QLatin1Char('.'));
    for (const QString& part : labels) {
        if (!label.match(part).hasMatch())
            return false;
    }
    // All-numeric names are malformed IPv4 addresses, not names.
    static const QRegularExpression numeric(QStringLiteral("\\A[0-9.]+\\z"));
    return !numeric.match(text).hasMatch();
}

bool isIpv6(const QString& text)
{
    // Leaves only ASCII for toLatin1 below and keeps out zone suffixes such as "%eth0"; inet_pton
    // then judges the structure.
    static const QRegularExpression chars(QStringLiteral("\\A[0-9A-Fa-f:.]+\\z"));
    if (!text.contains(QLatin1Char(':')) || !chars.match(text).hasMatch())
        return false;
    in6_addr address;
    return ::inet_pton(AF_INET6, text.toLatin1().constData(), &address) == 1;
}

// "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 address.
bool splitAddress(const QString& text, QString& host, int& port, QString* why)
{
    // Both outputs are reset first, and a port of 0 stands for none given.
    host.clear();
    port = 0;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0) {
            setWhy(why, QStringLiteral("the address has no closing \"]\""));
            return false;
        }
        // For "[::1]:445" close is 4, so the host is the 3 characters "::1", the rest is ":445"
        // and the port text "445".
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) {
                setWhy(why, QStringLiteral("\"%1\" is not an address").arg(text));
                return false;
            }
            portText = rest.mid(1);
        }
        if (!isIpv6(host)) {
            setWhy(why, QStringLiteral("\"%1\" is not an IPv6 address").arg(host));
            return false;
        }
    } else if (text.count(QLatin1Char(':')) > 1) {
        // Several colons without brackets can only be a bare IPv6 address. No port is looked for,
        // as it could not be told from the last group.
        host = text;
        if (!isIpv6(host)) {
            setWhy(why, QStringLiteral("\"%1\" is not an address").arg(text));
            return false;
        }
    } else {
        // "ats-02:445" splits at index 6 into "ats-02" and "445".
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        host = colon < 0 ? text : text.left(colon);
        if (colon >= 0)
            portText = text.mid(colon + 1);
        if (!isIpv4(host) && !isHostName(host)) {
            setWhy(why, QStringLiteral("\"%1\" is not a computer name or an IP address").arg(host));
            return false;
        }
    }
    // A null text means that no colon was given. After "ats-02:" the text is empty but not null,
    // so it comes in here and is refused.
    if (!portText.isNull()) {
        static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,5}\\z"));
        const int value = portText.toInt();
        // The pattern is needed beside the range, because toInt also accepts a sign: "+445" would
        // give 445. Text that is no number gives 0 and fails the range as well.
        if (!digits.match(portText).hasMatch() || value < 1 || value > 65535) {
            setWhy(why, QStringLiteral("\"%1\" is not a port number").arg(portText));
            return false;
        }
        port = value;
    }
    return true;
}

// A share name as the stations' systems allow it, less the characters that
// mean something in a URI or a path.
bool isShareName(const QString& text, QString* why)
{
    static const QString forbidden = QStringLiteral("\"/\\[]:|<>+=;,?*@#%");
    // "." and ".." would be read as steps within a path, not as names.
    if (text.isEmpty() || text.size() > 80 || text == QLatin1String(".") || text == QLatin1String("..")) {
        setWhy(why, QStringLiteral("\"%1\" is not a share name").arg(escapedName(text)));
        return false;
    }
    for (const QChar c : text) {
        if (holdsControlCharacter(QString(c)) || forbidden.contains(c)) {
            setWhy(why, QStringLiteral("a share name cannot hold \"%1\"").arg(escapedName(QString(c))));
            return false;
        }
    }
    return true;
}

}  // namespace

// Looks at the prefix alone; parse may still refuse the text.
bool SharePath::looksLikeSharePath(const QString& text)
{
    return text.startsWith(QLatin1String("\\\\")) || text.startsWith(QLatin1String("//"))
           || text.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive);
}

std::optional<SharePath> SharePath::parse(const QString& text, QString* why)
{
    if (holdsControlCharacter(text)) {
        setWhy(why, QStringLiteral("a share path cannot hold a line feed or another control character"));
        return std::nullopt;
    }
    QString rest;
    QChar separator = QLatin1Char('/');
    if (text.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive)) {
        rest = text.mid(6);
    } else if (text.startsWith(QLatin1String("\\\\"))) {
        rest = text.mid(2);
        separator = QLatin1Char('\\');
    } else if (text.startsWith(QLatin1String("//"))) {
        rest = text.mid(2);
    } else {
        setWhy(why, QStringLiteral("a share path begins with \"\\\\\", \"//\" or \"smb://\""));
        return std::nullopt;
    }
    // One closing separator is forgiven: "//ats-02/logs/" loses it and splits into two parts. With
    // two of them an empty third part remains, and the path is refused.
    if (rest.endsWith(separator))
        rest.chop(1);
    // The split uses only the separator that belongs to the prefix, so "//ats-02\logs" stays one
    // part and is reported as naming no share.
    QStringList parts = rest.split(separator);
    if (parts.size() != 2) {
        setWhy(why, parts.size() < 2 ? QStringLiteral("the share path names no share")
                                     : QStringLiteral("a share path names a share, not a folder below it"));
        return std::nullopt;
    }
    // The other separator inside a part is caught by the checks below.
    return forStation(parts[0], parts[1], why);
}

std::optional<SharePath> SharePath::forStation(const QString& address, const QString& share, QString* why)
{
    // Repeated here for callers that do not come through parse, and done before splitAddress,
    // whose messages quote the address.
    if (holdsControlCharacter(address)) {
        setWhy(why, QStringLiteral("an address cannot hold a line feed or another control character"));
        return std::nullopt;
    }
    SharePath path;
    // The share is checked only after the address passed, so why keeps the first reason.
    if (!splitAddress(address, path.host, path.port, why) || !isShareName(share, why))
        return std::nullopt;
    path.share = share;
    return path;
}

QString SharePath::uri() const
{
    const QByteArray shareUtf8 = share.toUtf8();
    char* escapedShare = g_uri_escape_string(shareUtf8.constData(), nullptr, FALSE);
    const QByteArray pathPart = QByteArray("/") + escapedShare;
    g_free(escapedShare);
    // Loses nothing, since the checks let only ASCII hosts through.
    const QByteArray hostPart = host.toLatin1();
    // A port of -1 leaves the port out. An IPv6 host goes in bare, because g_uri_join adds the
    // brackets itself.
    char* joined = g_uri_join(G_URI_FLAGS_ENCODED, "smb", nullptr, hostPart.constData(), port > 0 ? port : -1,
                              pathPart.constData(), nullptr, nullptr);
    const QString result = QString::fromUtf8(joined);
    g_free(joined);
    return result;
}

// Writes the form that splitAddress reads: host "::1" with port 445 gives "[::1]:445". Without the
// brackets the port would look like another group of the address.
QString SharePath::address() const
{
    const QString bracketed = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return port > 0 ? bracketed + QLatin1Char(':') + QString::number(port) : bracketed;
}

// For people to read, so the share stays unescaped; parse accepts the result again.
QString SharePath::displayText() const
{
    return QStringLiteral("//") + address() + QLatin1Char('/') + share;
}

}  // namespace korvix
