#pragma once

#include "ToolProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <set>

namespace korvix::test {

// File-size limits that stop a save at different points, from a complete
// save of the same content: the middle of the file and its last byte, and
// for a workbook the middle and the last byte of its largest part (as
// `unzip -l` lists it).
std::set<qint64> saveFailurePoints(const QString& completeSave);

// Writes `old` as the file a failing save must keep.
void putOldFile(const QString& target, const QByteArray& old);

// A save of `target` that failed as it must: exit `status`, one line on
// standard error naming the file and "File too large", no `claim` ("Saved",
// "written") on standard output, `target` still holding `old` byte for
// byte and its folder holding nothing but `folderHolds`.
void expectRefusedSave(const ToolRun& run, int status, const QString& target, const QByteArray& old,
                       const QString& claim, const QStringList& folderHolds);

}  // namespace korvix::test
