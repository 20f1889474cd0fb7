#pragma once

#include "app/ProcessTag.h"
#include "app/WholeFile.h"

#include <QByteArray>

#include <limits>

// What the rewrite journal and the folder lock tell their own files by (the
// host and the process that made them, app/ProcessTag.h); and how they read
// a small file they hold open.
namespace korvix::tsdb {

using korvix::fileNameSafe;
using korvix::hostName;
using korvix::processHasEnded;
using korvix::processTag;

using korvix::FileBytes;
using korvix::readFromStart;

}  // namespace korvix::tsdb
