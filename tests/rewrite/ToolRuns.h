#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <utility>

namespace korvix::test {

// Runs of the real executable that meet: started without waiting, each in a
// process of its own with a session's runtime folder (without one Qt adds a
// line of its own to standard error).
class ToolRuns {
public:
    explicit ToolRuns(QString runtimeFolder);

    std::unique_ptr<QProcess> start(const QStringList& arguments) const;

    struct Finished {
        int status = -1;  // -1 when it did not end normally
        QString out;
        QString errors;
    };
    static Finished finish(QProcess& process);

    // Started and waited for: the serial run.
    Finished run(const QStringList& arguments) const;

    // Both started, the first first, then both waited for.
    std::pair<Finished, Finished> together(const QStringList& first, const QStringList& second) const;

private:
    QString m_runtime;
};

// Puts a folder back as `original` holds it: the files it names with their
// bytes, no other file.
void restoreFolder(const QString& folder, const std::map<QString, QByteArray>& original);

}  // namespace korvix::test
