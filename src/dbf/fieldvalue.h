#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <variant>

namespace tervano::dbf {

// One field of the current record as the table hands it: blank (no value), a text, a whole
// number, a number with a fraction, a date, a logical value or a FoxPro date-time.
struct FieldValue : std::variant<std::monostate, QString, qint64, double, QDate, bool, QDateTime>
{
    using variant::variant;

    // The alternatives in their order.
    enum class Kind
    {
        Blank,
        Text,
        Integer,
        Real,
        Date,
        Logical,
        DateTime
    };
    Kind kind() const { return static_cast<Kind>(index()); }
};

// For std::visit: one callable per alternative.
template <class... F> struct Overloaded : F...
{
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace tervano::dbf
