#pragma once

#include <QString>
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

}  // namespace korvix::tsdb
