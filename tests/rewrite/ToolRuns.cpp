#include "ToolRuns.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace korvix::test {

ToolRuns::ToolRuns(QString runtimeFolder) : m_runtime(std::move(runtimeFolder))
{
    EXPECT_TRUE(QFile::setPermissions(m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

std::unique_ptr<QProcess> ToolRuns::start(const QStringList& arguments) const
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    process->setProcessEnvironment(environment);
    process->setProgram(QStringLiteral(KORVIX_TOOL_EXECUTABLE));
    process->setArguments(arguments);
    process->start();
    return process;
}

ToolRuns::Finished ToolRuns::finish(QProcess& process)
{
    EXPECT_TRUE(process.waitForFinished(60000)) << process.arguments().join(QLatin1Char(' ')).toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

ToolRuns::Finished ToolRuns::run(const QStringList& arguments) const
{
    return finish(*start(arguments));
}

std::pair<ToolRuns::Finished, ToolRuns::Finished> ToolRuns::together(const QStringList& first,
                                                                    const QStringList& second) const
{
    auto a = start(first);
    auto b = start(second);
    Finished fa = finish(*a);
    return {std::move(fa), finish(*b)};
}

void restoreFolder(const QString& folder, const std::map<QString, QByteArray>& original)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (!original.count(name)) {
            ASSERT_TRUE(QFile::remove(dir.filePath(name))) << name.toStdString();
        }
    }
    for (const auto& [name, bytes] : original) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
}

}  // namespace korvix::test
