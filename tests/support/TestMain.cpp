#include "app/shares/GioShareService.h"
#include "tsdb/Sha256Libcrypto.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // As the program's hashes and shares modules install them (a run over
    // this computer as a station reads its logs through the shares' GIO).
    korvix::tsdb::setSha256Maker(&korvix::tsdb::MakeLibcryptoSha256);
    korvix::setShareService(&korvix::GioShareService());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
