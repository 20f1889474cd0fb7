#pragma once

#include <QString>
#include <optional>

namespace korvix {

// The `Driver` values of our own built-in drivers: the Paradox tables of a
// folder, and the QA database (an SQLite file on this platform).
inline constexpr const char* kParadoxDriver = "Korvix4100Tools Paradox Driver";
inline constexpr const char* kAccessDriver = "Korvix4100Tools QA Database Driver";

// The data-source registry: an odbc.ini-form file in the config folder.
// Registration shows "Write to REG failed, please login as administrator"
// through the dialog seam when the file cannot be written, and returns false.
bool RegisterParadoxDsn(const QString& name, const QString& folder, const QString& userName);
bool RegisterAccessDsn(const QString& name, const QString& databaseFile, const QString& userName);

struct DataSourceEntry {
    enum class Kind { Paradox, Access };
    Kind kind = Kind::Paradox;
    QString location;  // DefaultDir (Paradox, trailing "/" kept) or DBQ (Access)
    QString userName;
};

// What a name was registered as last; nullopt when unknown.
std::optional<DataSourceEntry> LookUpDataSource(const QString& name);

}  // namespace korvix
