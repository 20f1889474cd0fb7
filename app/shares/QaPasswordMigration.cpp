/*
 * Moves a password from the settings into the secret store, once, at the cost of a single key test
 * when there is nothing to move.
 */
#include "app/shares/QaPasswordMigration.h"

#include "app/shares/SecretStore.h"
#include "app/Settings.h"

namespace korvix {

QString MoveQaDataPasswordToSecretStore()
{
    const QString key = QStringLiteral("QADataPassword");
    if (!Settings::contains(key))
        return QString();
    const QString password = Settings::get(key, QString());
    try {
        // Stored first, removed second: when store throws, the removal is skipped and the settings
        // keep the only copy.
        if (!password.isEmpty())
            SecretStore::store(SecretStore::Kind::QaDatabase, QString(), password);
        // A failed rewrite has shown its warning; the next start tries again.
        Settings::remove(key);
    } catch (const std::exception& e) {
        return QStringLiteral("The QA database password could not be moved out of the settings file: ")
               + QString::fromLocal8Bit(e.what());
    }
    return QString();
}

}  // namespace korvix
