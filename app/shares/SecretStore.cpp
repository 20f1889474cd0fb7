/*
 * Passes each password request on to the installed service table. The pointer to that table is the
 * only state, so setSecretService has to run before the first request, which otherwise throws.
 */
#include "app/shares/SecretStore.h"

#include "app/shares/SecretService.h"

namespace korvix {
namespace {

const SecretService*& installedService()
{
    static const SecretService* service = nullptr;
    return service;
}

const SecretService& service()
{
    if (!installedService())
        throw SecretStore::Error("The Secret Service is not available to this run");
    return *installedService();
}

}  // namespace

// Only the pointer is kept, so the table must outlive its use; null takes the service out again.
void setSecretService(const SecretService* service)
{
    installedService() = service;
}

const SecretService* secretService()
{
    return installedService();
}

namespace SecretStore {

std::optional<QString> lookUp(Kind kind, const QString& address)
{
    return service().lookUp(kind, address);
}

void store(Kind kind, const QString& address, const QString& password)
{
    service().store(kind, address, password);
}

void clear(Kind kind, const QString& address)
{
    service().clear(kind, address);
}

}  // namespace SecretStore
}  // namespace korvix
