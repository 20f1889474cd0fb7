#include "ProgramFiles.h"
#include "TestRoot.h"
#include "loadrenum/AdjustLoadCommand.h"
#include "tsdb/ProgramFolderLock.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

namespace korvix {
namespace {

QString hostName()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return QString::fromLocal8Bit(name);
}

qint64 endedProcess()
{
    QProcess p;
    p.start(QStringLiteral("true"));
    p.waitForFinished();
    return p.processId() > 0 ? p.processId() : 999999;
}

QByteArray holderText(qint64 pid)
{
    return QStringLiteral("host=%1\npid=%2\nuser=engineer\nsince=%3\n")
        .arg(hostName())
        .arg(pid)
        .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
        .toUtf8();
}

// Readers of a program folder beside its writers, within this process and
// against the files another process leaves (its lock file, its marker).
class SharedFolderLockTest : public testing::Test {
protected:
    void SetUp() override
    {
        tsdb::BuildTestSystem(m_home, {{test::loadProgram(QStringLiteral("P4"), 2, 4, 2)}, {}});
        test::setTestSystemHome(m_home);
    }
    QString folder() const { return tsdb::ProgramFolder(m_home, QStringLiteral("P4")); }
    QString inFolder(const QString& name) const { return QDir(folder()).filePath(name); }
    QString lockFile() const { return inFolder(QLatin1String(tsdb::ProgramFolderLock::kFileName)); }
    QString readerMarker(qint64 pid) const
    {
        return inFolder(QStringLiteral(".Korvix4100Tools.reading.%1.%2").arg(hostName()).arg(pid));
    }
    void plant(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    int adjust(QString* err)
    {
        return test::runCommand(loadrenum::adjustLoadCommand(), {"--program", "P4", "--old", "1", "--new", "3"},
                                nullptr, err);
    }

    test::ScopedTestRoot m_root;
    QString m_home = m_root.makeFolder(QStringLiteral("home"));
};

TEST_F(SharedFolderLockTest, ReadersShareTheFolderAndLeaveNothingBehind)
{
    const auto before = test::folderBytes(folder());
    {
        tsdb::SharedProgramFolderLock first(folder().toStdString());
        EXPECT_TRUE(QFile::exists(readerMarker(::getpid())));
        tsdb::SharedProgramFolderLock second(folder().toStdString());  // re-entrant
        // This process's own reading does not keep its own writer out.
        tsdb::ProgramFolderLock writer(folder().toStdString());
    }
    EXPECT_EQ(test::folderBytes(folder()), before);
    {
        tsdb::ProgramFolderLock writer(folder().toStdString());
        tsdb::SharedProgramFolderLock reading(folder().toStdString());  // the writer's process reads freely
        EXPECT_FALSE(QFile::exists(readerMarker(::getpid())));
    }
    EXPECT_EQ(test::folderBytes(folder()), before);
}

TEST_F(SharedFolderLockTest, AReaderWaitsForAWriterThenSaysWhoChangesTheProgram)
{
    // The test's parent process runs as long as the test does.
    plant(lockFile(), holderText(::getppid()));
    try {
        tsdb::SharedProgramFolderLock reading(folder().toStdString());
        FAIL() << "read while another run changes the program";
    } catch (const tsdb::FolderBusy& busy) {
        const QString text = busy.description();
        EXPECT_TRUE(text.contains(QStringLiteral("is being changed by engineer (process %1 on %2); try again when it has finished.")
                                      .arg(::getppid())
                                      .arg(hostName())))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << text.toStdString();
    }
    EXPECT_FALSE(QFile::exists(readerMarker(::getpid())));
    EXPECT_TRUE(QFile::exists(lockFile()));
}

TEST_F(SharedFolderLockTest, AWriterWaitsForAReaderThenSaysWhoReadsAndChangesNothing)
{
    plant(readerMarker(::getppid()), holderText(::getppid()));
    const auto before = test::folderBytes(folder());
    QString err;
    EXPECT_EQ(adjust(&err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("is being read by engineer (process %1 on %2); nothing was changed.")
                                 .arg(::getppid())
                                 .arg(hostName())))
        << err.toStdString();
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
    EXPECT_EQ(test::folderBytes(folder()), before);  // its lock file gone again, the marker still there
}

TEST_F(SharedFolderLockTest, AMarkerOfAnEndedReaderIsRemovedByTheNextWriter)
{
    const QString marker = readerMarker(endedProcess());
    plant(marker, holderText(endedProcess()));
    const QByteArray values = test::folderBytes(folder()).at(QStringLiteral("4100_Func_DataValue.DB"));
    QString err;
    EXPECT_EQ(adjust(&err), 0) << err.toStdString();
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_NE(test::folderBytes(folder()).at(QStringLiteral("4100_Func_DataValue.DB")), values);
}

}  // namespace
}  // namespace korvix
