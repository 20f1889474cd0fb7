#pragma once

#include <QString>
#include <filesystem>
#include <stdexcept>

namespace korvix::tsdb {

// Any failure of the data layer: missing table, locked or corrupt file,
// SQL error, conversion of a Null. description() is what callers show.
class DataError : public std::runtime_error {
public:
    explicit DataError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    const QString& description() const { return m_description; }

private:
    QString m_description;
};

// A table has no column of that name.
inline DataError NoSuchColumn(const QString& table, const QString& column)
{
    return DataError(QStringLiteral("The table %1 has no column %2").arg(table, column));
}

// A table file is no longer the one a job read: its rewrite would lose
// what another program wrote meanwhile.
inline DataError ChangedMeanwhile(const std::filesystem::path& file)
{
    return DataError(QStringLiteral("%1 was changed by another program while this operation ran; nothing was written")
                         .arg(QString::fromStdString(file.string())));
}

}  // namespace korvix::tsdb
