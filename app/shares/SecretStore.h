#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

namespace korvix {

// The tool's passwords in the desktop's Secret Service (libsecret): one
// item per station address for its share password, one for the QA
// database. Items carry the attributes application=korvix4100tools,
// kind=station-share|qa-database and address (the station address; "" for
// the QA database), so `secret-tool` can store them too.
namespace SecretStore {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Kind { StationShare, QaDatabase };

// The stored password; nullopt when the Secret Service holds none.
// Throws Error when the Secret Service cannot be asked.
std::optional<QString> lookUp(Kind kind, const QString& address = QString());
// Stores (or replaces) the password. Throws Error.
void store(Kind kind, const QString& address, const QString& password);
// Removes the password; nothing when there is none. Throws Error.
void clear(Kind kind, const QString& address = QString());

}  // namespace SecretStore
}  // namespace korvix
