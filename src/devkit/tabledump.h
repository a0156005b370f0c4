#pragma once

#include "dbf/codepage.h"
#include "dbf/dbfheader.h"

#include <QIODevice>
#include <QJsonObject>
#include <QString>

namespace tervano::devkit {

// A whole table as JSON: header numbers, fields, live and deleted records, the code page.
// Values: text as strings (blank text as ""), whole numbers as integers, other numbers as the
// shortest text of the double ("39.0"), currency with 4 decimals, dates as YYYY-MM-DD,
// date-times in ISO form, logicals as true/false, blank numbers/dates/logicals and values
// marked null by _NullFlags as null, raw bytes (_NullFlags, binary fields) as {"hex": ...};
// memo fields as null (their text lives in another file and is not read).
// The header's "damage" says why its numbers do not hold together; "cpg_ignored" why a .cpg
// beside the table was not used.
//
// Written to `out` as it is read, one record at a time, so memory does not grow with the
// table. Throws tervano::common::Failure with the reader's message when the table cannot be read.
void writeTableDump(const QString& path, QIODevice& out);

// The same from a table already opened (any device: tests, fuzzing); `path` names it.
void writeTableDump(QIODevice& table, const dbf::DbfHeader& header, const dbf::CodePage& codePage,
                    const QString& path, QIODevice& out);

// The dump of a small table as one JSON object.
QJsonObject dumpTable(const QString& path);

// Python's repr of a double: shortest round-trip digits, ".0" on whole values, exponent
// form outside 1e-4 <= |x| < 1e16.
QString shortestDoubleText(double value);

} // namespace tervano::devkit
