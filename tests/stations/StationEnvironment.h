#pragma once

#include <QString>
#include <QStringList>

namespace korvix::test {

// What scripts/test-stations.sh hands the station tests: the ports of its
// Samba servers on 127.0.0.1 (station a, station b) and the folder holding
// their shares (a/Ventrelo, a/Qadata, b/...). The share password is only in
// the Secret Service, under each station's address.
struct StationEnvironment {
    // The D-Bus session of the script, with its own Secret Service.
    static bool session() { return !qEnvironmentVariableIsEmpty("KX_STATION_SESSION"); }
    // The Samba servers and gvfs (root and FUSE only).
    static bool shares() { return !qEnvironmentVariableIsEmpty("KX_STATION_PORTS"); }
    static QString address(int station)  // 0: a, 1: b
    {
        return QStringLiteral("127.0.0.1:") + qEnvironmentVariable("KX_STATION_PORTS").split(QLatin1Char(' '))[station];
    }
    static QString shareFolder(int station, const char* share)
    {
        return qEnvironmentVariable("KX_STATION_SHARES") + (station == 0 ? QStringLiteral("/a/") : QStringLiteral("/b/"))
               + QString::fromLatin1(share);
    }
};

}  // namespace korvix::test
