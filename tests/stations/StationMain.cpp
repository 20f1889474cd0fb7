#include "StationEnvironment.h"

#include "app/QtDesktopServices.h"
#include "app/shares/GioShareService.h"
#include "app/shares/LibsecretService.h"

#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!korvix::test::StationEnvironment::session()) {
        std::fprintf(stderr, "station tests need scripts/test-stations.sh (Samba, gvfs, Secret Service): skipped\n");
        return 77;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    korvix::installQtDesktopServices();
    // As the program's secrets and shares modules install them.
    korvix::setSecretService(&korvix::LibsecretService());
    korvix::setShareService(&korvix::GioShareService());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
