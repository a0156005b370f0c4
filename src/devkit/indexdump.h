#pragma once

#include <QJsonObject>
#include <QString>

namespace tervano::devkit {

// An index file (.cdx or .ntx) as JSON: its tags with their key and FOR expressions and
// flags and, when `tag` is given (letter case ignored), that tag's entries in stored order
// as {"key", "record"}. A key is text when its bytes are printable, {"hex": ...} otherwise;
// numeric keys also carry their "number". A key field's type is taken from the table of the
// same base name beside the index when there is one. Throws tervano::common::Failure when the file
// cannot be read or is damaged, or the tag does not exist.
QJsonObject dumpIndex(const QString& path, const QString& tag = QString());

} // namespace tervano::devkit
