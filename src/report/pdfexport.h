#pragma once

#include "report/laidoutpage.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace tervano::report {

// The PDF export settings (frxPDFExport1) with their defaults.
struct PdfExportOptions
{
    bool compressed = true;
    bool embeddedFonts = false;
    bool printOptimized = false;
    bool outline = false;
    bool background = false;
    bool openAfterExport = false;
    // Pages to write, 1-based; empty means all pages. Numbers past the last page are ignored.
    std::vector<int> pages;
};

// Writes `report` to `path` as PDF 1.3, the document information dated `now`.
// Throws tervano::Failure("Cannot create file <path>") when the file cannot be written;
// no partial file is left behind.
void writePdf(const PreparedReport& report, const QString& path, const PdfExportOptions& options,
              const QDateTime& now);

// One PDF built page by page, for sheets built one at a time: each page keeps the page count
// of its own report. writePdf is this with the report's pages.
class PdfDocument
{
public:
    PdfDocument(const PdfExportOptions& options, const QDateTime& now);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    void addPage(const LaidOutPage& page, int totalPages);
    // Throws as writePdf does; no partial file is left behind.
    void save(const QString& path);

private:
    class Writer;
    std::unique_ptr<Writer> m_writer;
};

} // namespace tervano::report
