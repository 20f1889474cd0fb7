#pragma once

#include "tsdb/DataError.h"

#include <QString>
#include <QStringList>

namespace korvix {

// Brings the station list TestInfor and the program cache TPInformation of
// a QA database of the original Windows tool (an Access file) into ours, in
// one transaction. Station passwords go into the Secret Service, never into
// the QA file. Stations are matched by address and programs by name,
// both without regard to case.
namespace QaDataImport {

struct Report {
    int stations = 0;
    int passwordsMoved = 0;
    QStringList programs;  // in the order of the file
    int programRows = 0;
    QStringList replacedStations;
    QStringList replacedPrograms;
    QStringList warnings;  // rows left out, stations that cannot be connected as they stand
};

// Thrown when our QA database already holds stations or programs of the
// file and replacing was not asked for; nothing was changed.
class Conflict : public tsdb::DataError {
public:
    Conflict(const QStringList& stations, const QStringList& programs);
    QStringList stations;
    QStringList programs;
};

// Imports `accessFile`. With `replace`, stations and programs we hold
// already are replaced by the file's (their stored passwords too);
// without it they are a Conflict. Throws tsdb::DataError (a file that
// cannot be read, tables that do not fit) or SecretStore::Error (the
// Secret Service could not take a password); whatever it throws, our QA
// database and the Secret Service are as they were.
Report Import(const QString& accessFile, bool replace);

}  // namespace QaDataImport
}  // namespace korvix
