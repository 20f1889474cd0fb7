/*
 * Looks up, stores and removes passwords with libsecret's blocking calls. The three functions name
 * an item by the same attributes, application, kind and address, so that one finds what another
 * stored; a change to these has to be made in all three. Failures end in fail, which throws
 * SecretStore::Error.
 */
#include "app/shares/LibsecretService.h"

#include <libsecret/secret.h>

namespace korvix {
namespace {

using SecretStore::Error;
using SecretStore::Kind;

// Each attribute named in the calls below must be declared here, since libsecret reads their
// variable arguments by these types. The entry with a null name ends the list.
const SecretSchema* schema()
{
    // Matched by attributes alone, so items stored with secret-tool (which
    // sets no schema name) are found as well.
    static const SecretSchema kSchema = {
        "org.korvix4100tools.Password",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"address", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &kSchema;
}

// These texts are saved with the items: after a change, passwords stored earlier are no longer
// found.
const char* kindText(Kind kind)
{
    return kind == Kind::StationShare ? "station-share" : "qa-database";
}

// Frees the error, if there is one. It may be null, as store also comes here when libsecret merely
// returns false.
[[noreturn]] void fail(const char* what, GError* error)
{
    QString text = QString::fromUtf8(what);
    if (error) {
        text += QStringLiteral(": ") + QString::fromUtf8(error->message);
        g_error_free(error);
    }
    throw Error(text.toStdString());
}

std::optional<QString> lookUp(Kind kind, const QString& address)
{
    GError* error = nullptr;
    const QByteArray addressUtf8 = address.toUtf8();
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "application", "korvix4100tools", "kind",
                                                kindText(kind), "address", addressUtf8.constData(), nullptr);
    // A null secret can mean a failure or no such item; only the error tells them apart, so it is
    // tested first.
    if (error)
        fail("The Secret Service could not be asked for a password", error);
    if (!secret)
        return std::nullopt;
    QString result = QString::fromUtf8(secret);
    // libsecret's own free function also clears the memory.
    secret_password_free(secret);
    return result;
}

void store(Kind kind, const QString& address, const QString& password)
{
    GError* error = nullptr;
    const QByteArray addressUtf8 = address.toUtf8();
    // Not const, so that it can be overwritten after use.
    QByteArray passwordUtf8 = password.toUtf8();
    const QByteArray label = kind == Kind::StationShare
                                 ? QByteArray("Korvix4100 Tools: share password of station ") + addressUtf8
                                 : QByteArray("Korvix4100 Tools: QA database password");
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.constData(), passwordUtf8.constData(), nullptr, &error,
        "application", "korvix4100tools", "kind", kindText(kind), "address", addressUtf8.constData(), nullptr);
    // Done before the check, because fail leaves by an exception.
    passwordUtf8.fill('\0');
    if (error || !stored)
        fail("The Secret Service could not store the password", error);
}

void clear(Kind kind, const QString& address)
{
    GError* error = nullptr;
    const QByteArray addressUtf8 = address.toUtf8();
    // The result is ignored: it is also false when no item matched, which is not a failure here.
    secret_password_clear_sync(schema(), nullptr, &error, "application", "korvix4100tools", "kind", kindText(kind),
                               "address", addressUtf8.constData(), nullptr);
    if (error)
        fail("The Secret Service could not remove the password", error);
}

}  // namespace

const SecretService& LibsecretService()
{
    static const SecretService kService = {&lookUp, &store, &clear};
    return kService;
}

}  // namespace korvix
