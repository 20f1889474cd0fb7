#include "tsdb/Sha256Libcrypto.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // As the program's hashes module installs it.
    korvix::tsdb::setSha256Maker(&korvix::tsdb::MakeLibcryptoSha256);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
