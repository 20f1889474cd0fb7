#include "TestRoot.h"
#include "app/AppPaths.h"
#include "app/shares/QaPasswordMigration.h"
#include "app/shares/SecretStore.h"
#include "app/Settings.h"
#include "cpk/qa/QaDatabase.h"
#include "cpk/qa/StationAccess.h"

#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

namespace korvix {
namespace {

using SecretStore::Kind;

// The Secret Service outlives each test: every test uses addresses of its own.
class Secrets : public testing::Test {
protected:
    void TearDown() override
    {
        for (const QString& address : used)
            SecretStore::clear(Kind::StationShare, address);
        SecretStore::clear(Kind::QaDatabase);
    }
    QString newAddress()
    {
        used << QStringLiteral("ats-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        return used.last();
    }
    void addStation(const QString& address, const char* legacyPassword)
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);
        qa.execute(QStringLiteral("INSERT INTO TestInfor VALUES (?, 'L1', 'Bay', 'ATS', ?)"),
                   {address, legacyPassword ? QVariant(QString::fromUtf8(legacyPassword)) : QVariant()});
    }

    test::ScopedTestRoot root;
    QStringList used;
};

TEST_F(Secrets, StoredPerAddressAndKind)
{
    const QString a = newAddress(), b = newAddress();
    EXPECT_FALSE(SecretStore::lookUp(Kind::StationShare, a));
    SecretStore::store(Kind::StationShare, a, QStringLiteral("pä ss;=\"w"));
    SecretStore::store(Kind::StationShare, b, QStringLiteral("other"));
    EXPECT_EQ(SecretStore::lookUp(Kind::StationShare, a), QStringLiteral("pä ss;=\"w"));
    EXPECT_EQ(SecretStore::lookUp(Kind::StationShare, b), QStringLiteral("other"));
    EXPECT_FALSE(SecretStore::lookUp(Kind::QaDatabase, a));
    SecretStore::store(Kind::StationShare, a, QStringLiteral("replaced"));
    EXPECT_EQ(SecretStore::lookUp(Kind::StationShare, a), QStringLiteral("replaced"));
    SecretStore::clear(Kind::StationShare, a);
    EXPECT_FALSE(SecretStore::lookUp(Kind::StationShare, a));
    EXPECT_EQ(SecretStore::lookUp(Kind::StationShare, b), QStringLiteral("other"));
}

TEST_F(Secrets, StationPasswordFromTheSecretServiceThenTheLegacyColumn)
{
    const QString withSecret = newAddress(), legacy = newAddress(), none = newAddress();
    addStation(withSecret, "old-clear-text");
    addStation(legacy, "old-clear-text");
    addStation(none, nullptr);
    SecretStore::store(Kind::StationShare, withSecret, QStringLiteral("kept-safe"));
    EXPECT_EQ(StationAccess::LookUpStationPassword(withSecret), QStringLiteral("kept-safe"));
    EXPECT_EQ(StationAccess::LookUpStationPassword(legacy), QStringLiteral("old-clear-text"));
    EXPECT_EQ(StationAccess::LookUpStationPassword(none), QString());
    EXPECT_EQ(StationAccess::LookUpStationPassword(newAddress()), QString());

    // A host is the same whatever its case: a share typed as //ATS-.../ finds
    // the password of the station listed in lower case, in either store.
    EXPECT_EQ(StationAccess::LookUpStationPassword(withSecret.toUpper()), QStringLiteral("kept-safe"));
    EXPECT_EQ(StationAccess::LookUpStationPassword(legacy.toUpper()), QStringLiteral("old-clear-text"));
}

TEST_F(Secrets, QaDataPasswordMovesOutOfTheSettingsFile)
{
    Settings::set(QStringLiteral("QADataUser"), QStringLiteral("qa"));
    Settings::set(QStringLiteral("QADataPassword"), QStringLiteral("Qa-Secret-42"));
    EXPECT_EQ(MoveQaDataPasswordToSecretStore(), QString());
    EXPECT_EQ(SecretStore::lookUp(Kind::QaDatabase), QStringLiteral("Qa-Secret-42"));
    QFile file(AppPaths::settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains("Qa-Secret-42"));
    EXPECT_FALSE(text.contains("QADataPassword"));
    EXPECT_TRUE(text.contains("QADataUser"));
    // Nothing more to move on the next start; the secret stays.
    EXPECT_EQ(MoveQaDataPasswordToSecretStore(), QString());
    EXPECT_EQ(SecretStore::lookUp(Kind::QaDatabase), QStringLiteral("Qa-Secret-42"));
}

}  // namespace
}  // namespace korvix
