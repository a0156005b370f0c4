#pragma once

#include <QByteArray>
#include <QString>

namespace tervano::dbf {

// The code page a table's texts are stored in, by a name platform::TextCodec knows.
struct CodePage
{
    QByteArray name;
    QString source;  // "cpg", "language driver 0x57", "default"
    QString ignored; // why a .cpg beside the table was not used; empty when none was ignored
};

// Windows-1252: what the tables of this office use when they say nothing.
QByteArray defaultCodePageName();

// The usual language-driver byte table; empty when the byte names no known code page.
QByteArray codePageForLanguageDriver(quint8 languageDriver);

// Reads the contents of a .cpg file ("1252", "UTF-8", "ANSI 1252", "OEM 850", ...);
// empty when it names nothing we can decode or an encoding no dBase table can hold (UTF-16,
// UTF-32: field names and numbers are single bytes).
QByteArray codePageFromCpgText(QByteArrayView text);

// .cpg beside the table (same base name, any letter case of the extension), else the
// language driver, else the default. Throws tervano::common::Failure when the .cpg is not a regular
// file (a FIFO would block) or cannot be read.
CodePage codePageForTable(const QString& tablePath, quint8 languageDriver);

} // namespace tervano::dbf
