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

// What `name` means to this process: what it registered the name as last
// (a Paradox folder with its links resolved at that moment), else what the
// file said when the process first looked; nullopt when unknown. Another
// run registering the same shared name cannot redirect a job of this one.
std::optional<DataSourceEntry> LookUpDataSource(const QString& name);

// What the shared file holds for `name` now, as the last registration by
// any run wrote it.
std::optional<DataSourceEntry> ReadRegisteredDataSource(const QString& name);

// Lets the next lookup read the file again (for a test that stands for a
// new process).
void ForgetDataSourceResolutions();

}  // namespace korvix
