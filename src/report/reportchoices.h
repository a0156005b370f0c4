#pragma once

#include "report/laidoutpage.h"
#include "report/pdfexport.h"

#include <QString>

namespace tervano::report {

// Which pages the PDF export writes.
enum class PageChoice
{
    All,
    Current,
    Range
};

// What the export dialog shows and returns; kept by the session until the program ends.
struct PdfExportChoices
{
    PdfExportOptions options; // `pages` is filled from the choice at export time
    PageChoice pageChoice = PageChoice::All;
    QString rangeText;
};

enum class MeasureUnit
{
    Centimetres,
    Inches
};

struct PageSetupChoice
{
    PageSetup setup;
    bool allPages = false; // "Aplicar em todas as páginas"
};

} // namespace tervano::report
