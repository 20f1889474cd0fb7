#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace korvix::tsdb {

// A field's value as a variant that may be Null. Null can be tested before
// conversion; converting Null (or a text that is not a number) to a number,
// or Null to text, throws DataError.
class FieldValue {
public:
    FieldValue() = default;
    explicit FieldValue(QVariant value) : m_value(std::move(value)) {}

    bool isNull() const { return m_value.isNull() || !m_value.isValid(); }
    int toInt() const;       // 32-bit signed, as the test system's tables store numbers
    double toDouble() const;
    QString toText() const;  // numbers as their shortest round-trip text
    // Text, or "" for Null: the test-log loader's rule.
    QString toTextOrEmpty() const { return isNull() ? QString() : toText(); }
    // The value when it is stored as a number (a whole number or a finite
    // real), which is exactly what its text reads back as; nullopt for Null,
    // text, bytes and the like.
    std::optional<double> storedNumber() const;
    // The value when it is a finite real, whose text is textOfReal(value):
    // a reader that keeps the number may make that text only when shown.
    std::optional<double> storedReal() const;
    // toText() of a finite real.
    static QString textOfReal(double value);
    const QVariant& raw() const { return m_value; }

private:
    QVariant m_value;
};

}  // namespace korvix::tsdb
