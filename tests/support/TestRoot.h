#pragma once

#include <QString>
#include <QTemporaryDir>

namespace korvix::test {

// Gives a test its own KORVIX4100_ROOT (config and data folders) in a fresh
// temporary folder, so no test touches the real user's files. Restores the
// previous value when it goes out of scope.
class ScopedTestRoot {
public:
    ScopedTestRoot();
    ~ScopedTestRoot();
    ScopedTestRoot(const ScopedTestRoot&) = delete;
    ScopedTestRoot& operator=(const ScopedTestRoot&) = delete;

    QString path() const { return m_dir.path(); }
    // A further folder below the root, created (e.g. a test-system home).
    QString makeFolder(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

// Points HOME (and XDG_CONFIG_HOME, which names the user's folders) at a
// folder below the root for its lifetime, with an empty Documents folder in
// it, so a test can see which folder a dialog offers without the real user's.
class ScopedUserHome {
public:
    explicit ScopedUserHome(const ScopedTestRoot& root);
    ~ScopedUserHome();
    ScopedUserHome(const ScopedUserHome&) = delete;
    ScopedUserHome& operator=(const ScopedUserHome&) = delete;

    QString path() const { return m_home; }
    QString documents() const { return m_home + QStringLiteral("/Documents"); }

private:
    QString m_home;
    QByteArray m_previousHome, m_previousConfig;
    bool m_hadHome = false, m_hadConfig = false;
};

QString fixturePath(const QString& relative);  // below tests/fixtures

}  // namespace korvix::test
