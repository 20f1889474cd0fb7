#pragma once

#include "app/shares/SecretStore.h"

#include <QString>
#include <optional>

namespace korvix {

// What SecretStore asks: the desktop's Secret Service through libsecret
// (LibsecretService.h), installed by whoever wires the process. libsecret
// is loaded only by a run that asks for a password: the program installs a
// service that loads the module holding the real one on its first call.
// Each function throws SecretStore::Error as SecretStore's do.
struct SecretService {
    std::optional<QString> (*lookUp)(SecretStore::Kind kind, const QString& address);
    void (*store)(SecretStore::Kind kind, const QString& address, const QString& password);
    void (*clear)(SecretStore::Kind kind, const QString& address);
};
void setSecretService(const SecretService* service);
const SecretService* secretService();

}  // namespace korvix
