#pragma once

#include "report/laidoutpage.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace tervano::report {

// A PDF of many pages written to its file page by page, so the memory it takes stays the
// same however many pages it holds. Each page is drawn as the export's defaults draw it
// (compressed, the base fonts Helvetica and Helvetica-Bold in WinAnsiEncoding, the same
// operators in the same places); the file is PDF 1.3 with the export's document information.
class StreamedPdf
{
public:
    // Starts the file beside `path`; it takes the name only in finish(). Throws
    // tervano::common::Failure("Cannot create file <path>").
    StreamedPdf(const QString& path, const QDateTime& now);
    ~StreamedPdf();
    StreamedPdf(const StreamedPdf&) = delete;
    StreamedPdf& operator=(const StreamedPdf&) = delete;

    // `totalPages` replaces "[TotalPages#]" on this page.
    void addPage(const LaidOutPage& page, int totalPages);
    // Ends the file and puts it at `path`; without it nothing is left behind. Throws as the
    // constructor does.
    void finish();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace tervano::report
