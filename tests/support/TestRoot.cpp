#include "TestRoot.h"

#include "app/AppPaths.h"

#include <QDir>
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

QString fixturePath(const QString& relative)
{
    return QDir(QStringLiteral(KORVIX_FIXTURES_DIR)).filePath(relative);
}

}  // namespace korvix::test
