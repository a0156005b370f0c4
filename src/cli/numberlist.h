#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tervano::cli {

// A number as the number box holds it once left (its normal form), with where it came from.
struct ListedNumber
{
    int line = 0; // 1-based line of the list, or position among the arguments
    QString number;
};

// A line the number box would not take as it is.
struct RefusedLine
{
    int line = 0; // of the list, or the number's position among the arguments
    bool argument = false;
    QString text;
    QString reason;
};

struct NumberList
{
    std::vector<ListedNumber> numbers;
    std::vector<RefusedLine> refused;
};

// Reads one number a line. Blanks around it and empty lines are ignored; a line holding a
// character the box refuses (anything but digits and a leading sign), a sign alone, or a
// value beyond a signed 64-bit number is refused with its reason.
NumberList readNumbers(const QStringList& lines, int firstLine = 1);

// The lines of a list's bytes: UTF-8 (a byte-order mark dropped), any line end.
QStringList listLines(const QByteArray& bytes);

} // namespace tervano::cli
