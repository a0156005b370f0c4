/*
 * Turns a list of numbers into sheets and sums up the run in Portuguese. makeSheets searches the
 * numbers in list order, prepares a sheet for each record it finds and hands it to a SheetSink;
 * one sink here writes a PDF per number, the other streams all pages into a single PDF. A number
 * that fails is recorded and the loop goes on. finish() comes after the last add(), and only when
 * it succeeds do the sheets handed over count as found.
 */
#include "cli/fichas.h"

#include "app/recordsearch.h"
#include "common/failure.h"
#include "report/pdfexport.h"
#include "report/pdfname.h"
#include "report/pdfstream.h"
#include "report/reportrules.h"
#include "report/sheetreport.h"
#include "report/sheetvalues.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <exception>

using namespace Qt::StringLiterals;

namespace tervano::cli {

namespace {

QString existsReason(const QString& path)
{
    return u"o arquivo %1 já existe; use --substituir para substituí-lo"_s.arg(
        QDir::toNativeSeparators(path));
}

QString writeReason(const QString& path)
{
    return u"não foi possível gravar o arquivo %1"_s.arg(QDir::toNativeSeparators(path));
}

class FolderSink : public SheetSink
{
public:
    FolderSink(QString folder, bool replace) : m_folder(std::move(folder)), m_replace(replace) {}

    void add(const QString& number, const report::PreparedReport& sheet, const QDateTime& built) override
    {
        const QString path = QDir(m_folder).filePath(report::firstPdfName(number, true));
        // A number listed twice gives the same sheet: the file of this run stays.
        if (m_written.contains(path))
            return;
        // Tested after the m_written lookup, so only a file from before this run counts as
        // existing. The other way round, a number listed twice would fail on the file its first
        // turn had just made.
        if (!m_replace && QFileInfo::exists(path))
            throw common::Failure(existsReason(path));
        try {
            report::writePdf(sheet, path, report::PdfExportOptions{}, built);
        } catch (const common::Failure&) {
            throw common::Failure(writeReason(path));
        }
        // Recorded only once the write has succeeded, so a repeat of a number whose write failed
        // is tried again.
        m_written.insert(path);
    }

private:
    QString m_folder;
    bool m_replace;
    QSet<QString> m_written;
};

// Written page by page: the memory it takes does not grow with the list.
class CombinedPdfSink : public SheetSink
{
public:
    CombinedPdfSink(QString path, const QDateTime& now) : m_path(std::move(path)), m_now(now) {}

    // The first sheet opens the document, stamped with the time given at construction, not with
    // the sheet's own. The page total passed along is that of the sheet: a two-page sheet followed
    // by a one-page sheet is added with the totals 2, 2 and 1.
    void add(const QString&, const report::PreparedReport& sheet, const QDateTime&) override
    {
        if (m_broken)
            throw common::Failure(writeReason(m_path));
        try {
            if (!m_document)
                m_document = std::make_unique<report::StreamedPdf>(m_path, m_now);
            for (const report::LaidOutPage& page : sheet.pages)
                m_document->addPage(page, int(sheet.pages.size()));
        } catch (const common::Failure&) {
            // The file is gone: the sheets written before fail with it.
            m_document.reset();
            // Makes every later add() and finish() throw too. Without it the next sheet would open
            // a new document at the same path, and the earlier sheets would be counted although
            // their pages were lost.
            m_broken = true;
            throw common::Failure(writeReason(m_path));
        }
    }

    // A list without one sheet leaves no file.
    void finish() override
    {
        // Must come before the null test: after a failure m_document is null as well, and the run
        // would end as if the list had held no sheet.
        if (m_broken)
            throw common::Failure(writeReason(m_path));
        if (!m_document)
            return;
        try {
            m_document->finish();
        } catch (const common::Failure&) {
            throw common::Failure(writeReason(m_path));
        }
    }

private:
    QString m_path;
    QDateTime m_now;
    // Null before the first sheet and again after a failed add(); m_broken tells the two apart.
    std::unique_ptr<report::StreamedPdf> m_document;
    bool m_broken = false;
};

} // namespace

std::unique_ptr<SheetSink> folderSink(const QString& folder, bool replace)
{
    if (!QFileInfo(folder).isDir())
        throw common::Failure(u"a pasta %1 não existe"_s.arg(QDir::toNativeSeparators(folder)));
    return std::make_unique<FolderSink>(folder, replace);
}

std::unique_ptr<SheetSink> combinedPdfSink(const QString& path, bool replace, const QDateTime& now)
{
    if (!replace && QFileInfo::exists(path))
        throw common::Failure(existsReason(path));
    return std::make_unique<CombinedPdfSink>(path, now);
}

// Each number ends up found, not found or failed. Of 5 numbers with one absent and one failed,
// found is 3; if finish() then throws, found stays 0 and failed grows to 4.
FichasSummary makeSheets(lookup::CollectionTable& table, const NumberList& numbers, SheetSink& sink,
                         const std::function<QDateTime()>& now, const Progress& progress)
{
    FichasSummary summary;
    summary.asked = int(numbers.numbers.size());
    summary.refused = numbers.refused;
    report::SheetReport sheetReport;
    QStringList given; // the numbers handed to the sink, failed together if it cannot finish
    // The sheet prints the number, then each shown field.
    static_assert(report::SheetValues::kShownCount == app::kShownFields.size());
    // Sized beforehand because the search callback assigns by index and does not append.
    QStringList shown(int(app::kShownFields.size()));
    int done = 0;
    for (const ListedNumber& entry : numbers.numbers) {
        // The window's search, reading the table as it is now, with the system's formats.
        const QLocale locale;
        const app::SearchResult result = app::runSearch(
            table, entry.number, locale, [&](int box, const QString& text) { shown[box] = text; });
        switch (result.outcome) {
        case app::SearchOutcome::NotFound:
            summary.notFound.append(entry.number);
            break;
        case app::SearchOutcome::Failed:
            summary.failed.push_back({entry.number, result.failure});
            break;
        case app::SearchOutcome::Found: {
            // A number with 3 records is noted with that count and still goes on to its single
            // sheet. Duplicates do not make complete() false.
            if (table.recordCount() > 1)
                summary.duplicated.push_back({entry.number, table.recordCount()});
            try {
                sheetReport.setValues(report::SheetValues::fromTexts(entry.number, shown));
                // Taken once, so the sheet and the sink get the same moment; two calls to now()
                // could differ.
                const QDateTime built = now();
                sink.add(entry.number, sheetReport.prepare(built, locale), built);
                // Reached only when add() returned. A number that already failed stays out, or a
                // throwing finish() would list it twice.
                given.append(entry.number);
            } catch (const report::BuildError& error) {
                summary.failed.push_back({entry.number, report::buildErrorMessage(error.lines)});
            } catch (const common::Failure& failure) {
                summary.failed.push_back({entry.number, failure.message()});
            } catch (const std::exception& failure) {
                summary.failed.push_back({entry.number, QString::fromUtf8(failure.what())});
            }
            break;
        }
        }
        ++done;
        // Called for absent and failed numbers too, so done reaches the total. An empty
        // std::function must be skipped, since calling it throws.
        if (progress)
            progress(done, summary.asked);
    }
    try {
        sink.finish();
        summary.found = int(given.size());
    } catch (const common::Failure& failure) {
        for (const QString& number : given)
            summary.failed.push_back({number, failure.message()});
    }
    return summary;
}

QString summaryText(const FichasSummary& summary)
{
    QString text;
    text += u"Números lidos: %1\n"_s.arg(summary.asked);
    text += u"Fichas geradas: %1\n"_s.arg(summary.found);
    text += u"Não encontrados: %1\n"_s.arg(summary.notFound.size());
    for (const QString& number : summary.notFound)
        text += u"  %1\n"_s.arg(number);
    text += u"Repetidos na tabela (usado o primeiro registro, como na janela): %1\n"_s.arg(
        summary.duplicated.size());
    for (const DuplicatedNumber& duplicated : summary.duplicated)
        text += u"  %1 (%2 registros)\n"_s.arg(duplicated.number).arg(duplicated.records);
    text += u"Falharam: %1\n"_s.arg(summary.failed.size());
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the reason is
    // printed as it stands.
    for (const FailedNumber& failed : summary.failed)
        text += u"  %1: %2\n"_s.arg(failed.number, failed.reason);
    if (!summary.refused.empty()) {
        text += u"Recusados: %1\n"_s.arg(summary.refused.size());
        // The typed text goes in last, together with the reason, so a line such as "5%4" is shown
        // as typed and not filled in.
        for (const RefusedLine& refused : summary.refused)
            text += u"  %1 %2: \"%3\": %4\n"_s.arg(refused.argument ? u"argumento"_s : u"linha"_s)
                        .arg(refused.line)
                        .arg(refused.text, refused.reason);
    }
    return text;
}

} // namespace tervano::cli
