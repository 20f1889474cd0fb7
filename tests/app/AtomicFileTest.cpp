#include "app/AppPaths.h"
#include "app/AtomicFile.h"
#include "app/DsnRegistry.h"
#include "app/ProcessTag.h"
#include "app/Settings.h"

#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvix {
namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Ends an injected failure however the test ends.
struct InjectedWriteError {
    explicit InjectedWriteError(int error) { AtomicFile::injectWriteErrorForTesting(error); }
    ~InjectedWriteError() { AtomicFile::injectWriteErrorForTesting(0); }
};

class AtomicFileTest : public testing::Test {
protected:
    test::ScopedTestRoot root;
    QString folder = root.makeFolder("out");
    QString target = QDir(folder).filePath("file.txt");
};

TEST_F(AtomicFileTest, ReplacesTheContentAndLeavesNoTemporaryFile)
{
    put(target, "old content that is longer than the new one");
    QString error;
    ASSERT_TRUE(AtomicFile::write(target, "new", &error)) << error.toStdString();
    EXPECT_EQ(contentOf(target), "new");
    EXPECT_EQ(namesIn(folder), QStringList{"file.txt"});
}

// A process number that has just ended (its child reaped).
long endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return long(child);
}

// The temporary file carries this host and process, so that a run killed
// while writing leaves a name the next write into the folder can clean up:
// those of ended writers of this host go, a running writer's and another
// host's stay.
TEST_F(AtomicFileTest, TemporariesOfEndedWritersAreRemovedAtTheNextWrite)
{
    const QString host = QString::fromStdString(fileNameSafe(hostName().value_or(std::string())));
    const long ended = endedProcess();
    const QString killedRun = QStringLiteral(".odbc.ini.%1-%2-1a2b.tmp").arg(host).arg(ended);
    const QString killedSave = QStringLiteral(".report.pdf.%1-%2-ff.tmp").arg(host).arg(ended);
    const QString runningWriter = QStringLiteral(".odbc.ini.%1-%2-3c.tmp").arg(host).arg(::getppid());
    const QString otherHost = QStringLiteral(".odbc.ini.%1x-%2-4d.tmp").arg(host).arg(ended);
    const QString notATemporary = QStringLiteral(".notes.%1-%2.tmp").arg(host).arg(ended);
    for (const QString& name : {killedRun, killedSave, runningWriter, otherHost, notATemporary})
        put(QDir(folder).filePath(name), "partial");

    QString usedName;
    QString error;
    ASSERT_TRUE(AtomicFile::writeWith(target, [&](const QString& temporary) {
        usedName = QFileInfo(temporary).fileName();
        QFile file(temporary);
        return file.open(QIODevice::WriteOnly) && file.write("new") == 3 ? QString() : file.errorString();
    }, &error)) << error.toStdString();
    EXPECT_TRUE(usedName.startsWith(QStringLiteral(".file.txt.%1-").arg(QString::fromStdString(processTag()))))
        << usedName.toStdString();
    EXPECT_EQ(contentOf(target), "new");
    QStringList kept{QStringLiteral("file.txt"), runningWriter, otherHost, notATemporary};
    kept.sort();
    EXPECT_EQ(namesIn(folder).join(' ').toStdString(), kept.join(' ').toStdString());
}

struct FailureCase {
    const char* name;
    int error;
    const char* reason;
};

class AtomicFileFailureTest : public AtomicFileTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(AtomicFileFailureTest, FailedWriteKeepsTheOldFileByteIdenticalAndNamesTheCause)
{
    const QByteArray old = "[Section]\nkey=value\n";
    put(target, old);
    for (const bool byName : {false, true}) {
        InjectedWriteError injected(GetParam().error);
        QString error;
        const bool ok = byName ? AtomicFile::writeWith(target, [](const QString& temporary) {
            QFile file(temporary);
            file.open(QIODevice::WriteOnly);
            file.write("replacement");
            return QString();
        }, &error)
                               : AtomicFile::write(target, "replacement", &error);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, QStringLiteral("Cannot write %1: %2").arg(target, GetParam().reason));
        EXPECT_EQ(contentOf(target), old);
        EXPECT_EQ(namesIn(folder), QStringList{"file.txt"}) << "the temporary file is removed";
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, AtomicFileFailureTest,
                         testing::Values(FailureCase{"full_disk", ENOSPC, "No space left on device"},
                                         FailureCase{"device_error", EIO, "Input/output error"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicFileTest, ProducerFailureOrExceptionKeepsTheOldFile)
{
    put(target, "old");
    QString error;
    EXPECT_FALSE(AtomicFile::writeWith(target, [](const QString&) { return QStringLiteral("sheet too large"); }, &error));
    EXPECT_EQ(error, QStringLiteral("Cannot write %1: sheet too large").arg(target));
    EXPECT_FALSE(AtomicFile::writeWith(target, [](const QString&) -> QString { throw std::runtime_error("boom"); }, &error));
    EXPECT_EQ(contentOf(target), "old");
    EXPECT_EQ(namesIn(folder), QStringList{"file.txt"});
}

TEST_F(AtomicFileTest, LinkedFileIsReplacedAtItsTargetAndTheLinkStays)
{
    const QString real = QDir(root.makeFolder("real")).filePath("real.ini");
    put(real, "old");
    ASSERT_TRUE(QFile::link(real, target));
    ASSERT_TRUE(AtomicFile::write(target, "new"));
    EXPECT_TRUE(QFileInfo(target).isSymLink());
    EXPECT_EQ(contentOf(real), "new");
}

TEST_F(AtomicFileTest, PermissionsAreKeptOrPrivateWhenAsked)
{
    put(target, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(AtomicFile::write(target, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const QString secret = QDir(folder).filePath("secret");
    ASSERT_TRUE(AtomicFile::write(secret, "x", nullptr, AtomicFile::Access::Private));
    ASSERT_EQ(::stat(QFile::encodeName(secret).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(RegistryOnAFullDisk, OldFileStaysByteIdenticalAndTheCauseIsShown)
{
    test::ScopedTestRoot root;
    test::ScriptedDialogs dialogs;
    ASSERT_TRUE(RegisterParadoxDsn("KorvixTemp", "/programs/P1/", ""));
    const QByteArray before = contentOf(AppPaths::registryFile());
    {
        InjectedWriteError full(ENOSPC);
        EXPECT_FALSE(RegisterParadoxDsn("KorvixTemp", "/programs/P2/", ""));
    }
    EXPECT_EQ(contentOf(AppPaths::registryFile()), before);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith("Write to REG failed, please login as administrator"));
    EXPECT_TRUE(dialogs.shown[0].text.contains("No space left on device")) << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(ReadRegisteredDataSource("KorvixTemp")->location, "/programs/P1/");
}

TEST(SettingsOnAFailingDisk, FailedWriteIsShownAndKeepsTheOldValues)
{
    test::ScopedTestRoot root;
    test::ScriptedDialogs dialogs;
    ASSERT_TRUE(Settings::set("SampleSize", "125"));
    const QByteArray before = contentOf(AppPaths::settingsFile());
    {
        InjectedWriteError failing(EIO);
        EXPECT_FALSE(Settings::setValues({{"SampleSize", "250"}, {"CpkTarget", "1.67"}}));
    }
    EXPECT_EQ(contentOf(AppPaths::settingsFile()), before);
    EXPECT_EQ(Settings::get("SampleSize", 0), "125");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(dialogs.shown[0].text.contains("Input/output error")) << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(namesIn(AppPaths::configFolder()), QStringList{"Korvix4100Tools.ini"});
}

}  // namespace
}  // namespace korvix
