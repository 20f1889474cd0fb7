#pragma once

#include "app/shares/SharePath.h"

#include <QString>
#include <QStringList>

namespace korvix {

// Shares the system has mounted already (autofs, fstab, a desktop's own
// mounts): the setting ShareRoots lists folders, separated by ":", below
// which a share lies as ROOT/HOST/SHARE, host and share matched without
// regard to case.
namespace ShareRoots {

QStringList roots();  // the setting's folders
// The share's folder below the first root that has it; empty when none does.
QString find(const SharePath& share, const QStringList& roots);

}  // namespace ShareRoots
}  // namespace korvix
