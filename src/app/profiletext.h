#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The profile (INI) format read and edited as bytes, with no file access: sections open
// with a "[name]" line, entries are "key=value" lines, lines starting with ";" are
// comments. Section and key names match regardless of letter case; the first matching
// section and the first matching key win. Text is UTF-16 when it starts with a byte-order
// mark (either byte order) or reads as UTF-16 without one, UTF-8 when the bytes are valid
// UTF-8, otherwise the ANSI code page of a Brazilian Windows, Windows-1252. Lines end in
// CR LF, LF, a lone CR, or a NUL (a crash can leave NUL bytes in place of lines).
namespace tervano::app::profiletext {

// Longest value returned by a read, in characters.
inline constexpr qsizetype maxValueLength = 2047;

// The key names of the section, in file order; empty when the section is missing.
QStringList keys(const QByteArray& content, const QString& section);

// The key's value: blanks around it removed, a pair of enclosing double or single quotes
// removed, cut to maxValueLength. Empty optional when the section or key is missing.
std::optional<QString> value(const QByteArray& content, const QString& section, const QString& key);

// The content with the key set to the value: an existing entry line is replaced, a new
// entry goes after the section's last non-blank line, a missing section is appended.
// Every other byte stays as it was; new lines are in the file's encoding and end like its
// first line (CR LF in a file without a line end). Empty when the result would not read
// back the value as given (a character the file's encoding cannot hold, for one), or when
// the text holds control characters no written text holds, which could hide the entry;
// the file must then stay as it was.
// The encoding the file is read in, as IT knows it: "UTF-8", "UTF-8 com BOM", "UTF-16 LE",
// "UTF-16 BE" (each "com BOM" or "sem BOM") or "Windows-1252".
QString encodingName(const QByteArray& content);

QByteArray withValue(const QByteArray& content, const QString& section, const QString& key,
                     const QString& value);

} // namespace tervano::app::profiletext
