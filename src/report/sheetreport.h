#pragma once

#include "report/laidoutpage.h"
#include "report/sheettemplate.h"
#include "report/sheetvalues.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tervano::report {

// Raised by a build: the lines for the report error box.
struct BuildError
{
    QStringList lines;
};

// The identification sheet's report (frxReport1): its template, its variables and its build.
class SheetReport
{
public:
    SheetReport(); // the stored template, every variable an empty text

    // The ten sheet variables as plain texts, printed as they are (never evaluated).
    void setValues(const SheetValues& values);
    std::optional<QString> variable(const QString& name) const;

    // The template's page: "apply to all pages" writes here for the rest of the run.
    const PageSetup& pageSetup() const;
    void setPageSetup(const PageSetup& setup);

    // One-pass build at `buildStart` (date and time taken once), formats from `locale`.
    // Throws BuildError when an expression cannot be evaluated.
    PreparedReport prepare(const QDateTime& buildStart, const QLocale& locale) const;

private:
    struct Variable
    {
        QString name;
        QString value; // printed as it is; null for the category heading
    };
    const Variable* findVariable(const QString& name) const;

    SheetTemplate m_template;
    std::vector<Variable> m_variables;
};

} // namespace tervano::report
