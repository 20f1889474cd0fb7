#include "TestRoot.h"

#include "app/AppPaths.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace korvix::test {

// Directly below /tmp whatever TMPDIR says: test-system homes below the root
// must stay within the 49 characters win.ini's Home can hold.
ScopedTestRoot::ScopedTestRoot() : m_dir(QStringLiteral("/tmp/kx-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    m_hadPrevious = qEnvironmentVariableIsSet(AppPaths::kRootOverrideVariable);
    m_previous = qgetenv(AppPaths::kRootOverrideVariable);
    qputenv(AppPaths::kRootOverrideVariable, m_dir.path().toLocal8Bit());
}

ScopedTestRoot::~ScopedTestRoot()
{
    if (m_hadPrevious)
        qputenv(AppPaths::kRootOverrideVariable, m_previous);
    else
        qunsetenv(AppPaths::kRootOverrideVariable);
}

QString ScopedTestRoot::makeFolder(const QString& relative) const
{
    const QString full = QDir(m_dir.path()).filePath(relative);
    if (!QDir().mkpath(full))
        throw std::runtime_error("cannot create " + full.toStdString());
    return full;
}

namespace {

void restore(const char* name, bool had, const QByteArray& value)
{
    if (had)
        qputenv(name, value);
    else
        qunsetenv(name);
}

}  // namespace

ScopedUserHome::ScopedUserHome(const ScopedTestRoot& root)
    : m_home(root.makeFolder(QStringLiteral("user"))),
      m_previousHome(qgetenv("HOME")),
      m_previousConfig(qgetenv("XDG_CONFIG_HOME")),
      m_hadHome(qEnvironmentVariableIsSet("HOME")),
      m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    root.makeFolder(QStringLiteral("user/Documents"));
    root.makeFolder(QStringLiteral("user/.config"));
    qputenv("HOME", QFile::encodeName(m_home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home + QStringLiteral("/.config")));
}

ScopedUserHome::~ScopedUserHome()
{
    restore("HOME", m_hadHome, m_previousHome);
    restore("XDG_CONFIG_HOME", m_hadConfig, m_previousConfig);
}

QString fixturePath(const QString& relative)
{
    return QDir(QStringLiteral(KORVIX_FIXTURES_DIR)).filePath(relative);
}

}  // namespace korvix::test
