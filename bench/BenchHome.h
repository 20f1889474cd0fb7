#pragma once

#include "app/AppPaths.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace korvix::bench {

// A benchmark process's own folder: the tool's files go below it and the
// test system's home is its "home" folder. Made before anything is built,
// so that nothing reaches the user's files.
struct BenchHome {
    QTemporaryDir dir;
    QString home;

    BenchHome()
    {
        qputenv(AppPaths::kRootOverrideVariable, dir.path().toLocal8Bit());
        home = QDir(dir.path()).filePath(QStringLiteral("home"));
    }
};

}  // namespace korvix::bench
