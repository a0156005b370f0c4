#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tervano::report {

// The file name the first export of a run proposes. The engine's own is the bare ".pdf";
// where a leading dot hides a file (Linux, macOS) Enter would write a file the user never
// sees again, so there the name comes from the sheet: "boleto-<nosso número>.pdf", taking
// only letters, digits and "-" from the number ("boleto.pdf" when none is left).
QString firstPdfName(const QString& nossoNumero, bool leadingDotHides);

// The folder the first save dialog starts in: the first of `folders` (the working
// directory, then Documents, then home) that `canWrite`, or the first when none can.
QString pdfStartFolder(const QStringList& folders, const std::function<bool(const QString&)>& canWrite);

// The whole path the first export proposes in this process, from the folders above as they
// are now; a folder counts as writable when a file can be created in it.
QString firstPdfProposal(const QString& nossoNumero);

} // namespace tervano::report
