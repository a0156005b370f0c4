// The PDF file, checked with the real clients (qpdf, pdfinfo, pdftotext) and written both
// through writePdf and through the sheet-pdf tool.
#include "support/pdfwords.h"

#include "common/failure.h"
#include "report/pagegeometry.h"
#include "report/pdfexport.h"
#include "report/sheetreport.h"
#include "system/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace tervano::report;

namespace {

// The ten texts as the window shows them for one boleto.
const QStringList kWindowTexts = {
    u"20110000123"_s, u"000123"_s, u"01.02.003.0004"_s, u"IPTU"_s,       u"2011"_s,
    u"0"_s,           u"1"_s,      u"1.234,56"_s,       u"10/03/2011"_s, u"25/02/2011"_s};
// The zone is a fixed UTC-3 rather than the machine's own, because the PDF dates are expected to
// end in -03.
const QDateTime kBuildStart(QDate(2011, 2, 25), QTime(16, 58, 3), QTimeZone(-3 * 3600));

// What a finished program left behind: its exit code and its standard output decoded as UTF-8.
struct Run
{
    // No program is expected to exit with -1. The cases compare with 0 or 2, so a crash can pass
    // for neither success nor the usage error.
    int exitCode = -1;
    QString out;
};

// Runs a program to its end and collects the result. The arguments go over as a list with no shell
// between, so spaces, quotes and brackets in them need no escaping. Standard error is not
// captured, so a client's complaints do not show up in out.
Run run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    // QProcess gives a meaningful exit code after a normal exit only, so a crash is mapped to -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

// Prepares a sheet at the fixed build time and in the Brazilian locale, so the footer text is the
// same on each run. The texts go by position: index 3, for example, is printed after "Tributo:".
PreparedReport boleto(const QStringList& texts = kWindowTexts)
{
    SheetReport report;
    report.setValues(SheetValues::fromTexts(texts));
    return report.prepare(kBuildStart, QLocale(QLocale::Portuguese, QLocale::Brazil));
}

using tervano::testing::PdfWord;

// Why a case cannot read the file with these tools here: the first not installed, or nothing.
QString missingTool(std::initializer_list<QString> tools)
{
    // The search stops at the first tool not found in PATH, so the skip message names one tool
    // even when several are missing.
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool + u" is not installed"_s;
    }
    // An empty result means go on. The callers do the QSKIP themselves, because it works by
    // returning from the function it stands in and would end just this helper.
    return {};
}

// pdftotext reports boxes in points while the sheet's layout is given in millimetres. For A4,
// 595.276 points come back as 210 mm.
double mmFromPoints(double points)
{
    return points / kPointsPerMm;
}

} // namespace

// Each case exports a sheet into the shared temporary folder and then inspects the file from
// outside, through the command-line clients or its raw bytes. The cases use different file names,
// so none depends on what another left there. Cases whose client tools are not installed are
// skipped, not failed.
class TestPdfExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // When initTestCase fails, Qt Test runs none of the cases, so they can build paths from m_dir
    // without checking it again.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Checks the default options in three layers: the file's structure with qpdf, its metadata
    // with pdfinfo, then details in the raw bytes.
    void defaultExportPassesTheClients()
    {
        if (const QString missing = missingTool({u"qpdf"_s, u"pdfinfo"_s}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        const QString path = m_dir.filePath(u"boleto.pdf"_s);
        writePdf(boleto(), path, PdfExportOptions{}, kBuildStart);

        // qpdf --check exits with 0 only when it has neither errors nor warnings to report, so a
        // file that merely opens in a viewer is not enough.
        QCOMPARE(run(u"qpdf"_s, {u"--check"_s, path}).exitCode, 0);

        const Run info = run(u"pdfinfo"_s, {u"-isodates"_s, path});
        QCOMPARE(info.exitCode, 0);
        // The patterns end in $, so extra text after a value fails, and "Title:\s*$" demands an
        // empty title. The page size is A4 in points: 210 / 25.4 * 72 = 595.276 and 297 / 25.4 *
        // 72 = 841.89.
        for (const QString& line :
             {u"PDF version:\\s+1\\.3$"_s, u"Pages:\\s+1$"_s,
              u"Page size:\\s+595\\.276 x 841\\.89 pts \\(A4\\)$"_s, u"Author:\\s+FastReport$"_s,
              u"Subject:\\s+FastReport PDF export$"_s, u"Producer:\\s+Tervano sheet engine$"_s,
              u"Title:\\s*$"_s, u"Creator:\\s*$"_s, u"CreationDate:\\s+2011-02-25T16:58:03-03$"_s,
              u"ModDate:\\s+2011-02-25T16:58:03-03$"_s}) {
            // Without the multiline option $ would match at the end of the whole output alone, and
            // patterns for the earlier lines would fail.
            const QRegularExpression pattern(line, QRegularExpression::MultilineOption);
            QVERIFY2(pattern.match(info.out).hasMatch(), qPrintable(line + u"\n"_s + info.out));
        }

        // Empty creator and title are written, not left out.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("/Creator ()"));
        QVERIFY(bytes.contains("/Title ()"));
        // The filter name stands in a stream's dictionary, which is readable even when the
        // stream's data is compressed. Finding it shows that compression is on by default.
        QVERIFY(bytes.contains("/FlateDecode"));
        QVERIFY(bytes.startsWith("%PDF-1.3"));
    }

    // Checks the reading order of the whole sheet: heading, ten labels each followed by its value,
    // then the footer.
    void layoutTextInOrder()
    {
        if (const QString missing = missingTool({u"pdftotext"_s}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        const QString path = m_dir.filePath(u"ordem.pdf"_s);
        writePdf(boleto(), path, PdfExportOptions{}, kBuildStart);
        // The "-" sends the text to standard output, where run() reads it, and the encoding has to
        // match run()'s UTF-8 decoding for the accents to compare equal.
        const Run text = run(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
        QCOMPARE(text.exitCode, 0);
        QStringList expected = {u"PREFEITURA MUNICIPAL DE VALDORINHA"_s,
                                u"Praça Dom Orlando, 250 - Centro - CEP 19.990-000 - Valdorinha - SP"_s,
                                u"Fone/Fax: (19) 3555-0142 - CNPJ: 11.222.333/0001-81"_s,
                                u"IDENTIFICAÇÃO CADASTRAL DE BOLETO BANCÁRIO"_s};
        const QStringList labels = {
            u"NOSSO NÚMERO:"_s, u"Código:"_s,  u"Unidade:"_s, u"Tributo:"_s,         u"Ano:"_s,
            u"Sub-Tributo:"_s,  u"Parcela:"_s, u"Valor:"_s,   u"Data Vencimento:"_s, u"Data de Emissão:"_s};
        // Pairs label and value by index, so labels must keep the order of kWindowTexts: labels[7]
        // "Valor:" goes with "1.234,56".
        for (qsizetype i = 0; i < labels.size(); ++i)
            expected << labels[i] << kWindowTexts[i];
        expected << u"25/02/2011 - 16:58:03"_s << u"Pág: 1/1"_s;
        // Each search starts where the previous piece ended. That enforces the order, and it keeps
        // short values such as "0" and "1" from matching digits printed further up, for example in
        // the number 20110000123.
        qsizetype from = 0;
        for (const QString& piece : expected) {
            const qsizetype at = text.out.indexOf(piece, from);
            QVERIFY2(at >= 0, qPrintable(u"missing or out of order: "_s + piece + u"\n"_s + text.out));
            from = at + piece.size();
        }
    }

    // pdftotext -bbox gives each word's box in points from the page's top-left: xMin is the
    // text origin, yMin lies the font's ascent (Helvetica: 0.718 em, as poppler knows the
    // standard font) above the baseline. We set the baseline 1 unit (top inner margin) plus
    // Arial's ascent (0.905 em) below the box top, so the expected yMin is
    // box top + 1 unit + (0.905 - 0.718) em. 0.5 mm of tolerance covers the rounding of the
    // table's millimetres and of pdftotext's output; the computed positions agree to 0.01 mm.
    void labelPositionOnPaper()
    {
        if (const QString missing = missingTool({u"pdftotext"_s}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        const QString path = m_dir.filePath(u"posicao.pdf"_s);
        writePdf(boleto(), path, PdfExportOptions{}, kBuildStart);
        // With -bbox the output is markup holding one box per word, which pdfWords turns into a
        // list.
        const Run box = run(u"pdftotext"_s, {u"-bbox"_s, u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
        QCOMPARE(box.exitCode, 0);
        const QList<PdfWord> words = tervano::testing::pdfWords(box.out);
        // Returns the first word that matches exactly, or null. The pointer leads into words, so
        // that list must stay alive and unchanged while it is used. Words are split at spaces,
        // which is why the label is looked up as "NOSSO" and "NÚMERO:".
        auto find = [&](const QString& text) -> const PdfWord* {
            for (const PdfWord& word : words) {
                if (word.text == text)
                    return &word;
            }
            return nullptr;
        };
        const PdfWord* nosso = find(u"NOSSO"_s);
        const PdfWord* numero = find(u"NÚMERO:"_s);
        QVERIFY(nosso && numero);
        // Both words belong to one label in one font, so their tops must agree without the
        // tolerance allowed for absolute positions.
        QCOMPARE(numero->box.top(), nosso->box.top());

        // The label's font size is 13 units, about 3.44 mm at 96 units per inch.
        const double emMm = 13 / kUnitsPerMm;
        const double innerMm = 1 / kUnitsPerMm;
        // The label's box starts at 17 mm and the text 2 units further in, which gives about 17.53
        // mm.
        const double expectedX = 17.0 + 2 / kUnitsPerMm;
        // 1854 / 2048 is Arial's ascent as a fraction of the em, 0.905. The sum is 40.32 + 0.26 +
        // 0.187 * 3.44, about 41.23 mm.
        const double expectedYMin = 40.32 + innerMm + (1854.0 / 2048 - 0.718) * emMm;
        QVERIFY2(qAbs(mmFromPoints(nosso->box.left()) - expectedX) < 0.5,
                 qPrintable(QString::number(mmFromPoints(nosso->box.left()))));
        QVERIFY2(qAbs(mmFromPoints(nosso->box.top()) - expectedYMin) < 0.5,
                 qPrintable(QString::number(mmFromPoints(nosso->box.top()))));
        // and the glyphs stay inside their 5 mm box
        QVERIFY(mmFromPoints(nosso->box.top()) > 40.32 && mmFromPoints(nosso->box.bottom()) < 45.32);

        // the value at 52 mm on the same line, the footer's total right-aligned at 199 mm
        const PdfWord* value = find(kWindowTexts[0]);
        QVERIFY(value);
        QVERIFY(qAbs(mmFromPoints(value->box.left()) - (52.0 + 2 / kUnitsPerMm)) < 0.5);
        // The value is drawn in a box of its own, so an equal top shows that label and value share
        // a baseline.
        QCOMPARE(value->box.top(), nosso->box.top());
        const PdfWord* total = find(u"1/1"_s);
        QVERIFY(total);
        // Right-aligned text is measured at its right edge: 199 mm less the 2-unit margin is about
        // 198.47 mm.
        QVERIFY(qAbs(mmFromPoints(total->box.right()) - (199.0 - 2 / kUnitsPerMm)) < 0.5);
    }

    // Characters outside the WinAnsi encoding must each turn into one question mark without
    // damaging the file or the text around them.
    void textWinAnsiCannotHoldBecomesQuestionMark()
    {
        if (const QString missing = missingTool({u"qpdf"_s, u"pdftotext"_s}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QStringList texts = kWindowTexts;
        // Omega and the snowman are not in WinAnsi, the euro sign is. The first two become "?" and
        // the euro has to survive, giving "?mega ? €".
        texts[3] = u"Ωmega ☃ €"_s;
        const QString path = m_dir.filePath(u"simbolos.pdf"_s);
        writePdf(boleto(texts), path, PdfExportOptions{}, kBuildStart);
        QCOMPARE(run(u"qpdf"_s, {u"--check"_s, path}).exitCode, 0);
        const Run text = run(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
        QVERIFY2(text.out.contains(u"?mega ? €"_s), qPrintable(text.out));
    }

    // The opposite of the default options: fonts inside the file and streams left plain.
    void embeddedFontsUncompressed()
    {
        if (const QString missing = missingTool({u"qpdf"_s, u"pdftotext"_s}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        PdfExportOptions options;
        options.embeddedFonts = true;
        options.compressed = false;
        const QString path = m_dir.filePath(u"fontes.pdf"_s);
        writePdf(boleto(), path, options, kBuildStart);
        QCOMPARE(run(u"qpdf"_s, {u"--check"_s, path}).exitCode, 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF-1.3"));
        QVERIFY(!bytes.contains("/FlateDecode"));
        // FontFile2 is the key under which a PDF carries an embedded TrueType font. Together with
        // the next check it shows that the embedded font replaces the standard Helvetica instead
        // of being added beside it.
        QVERIFY(bytes.contains("/FontFile2"));
        QVERIFY(!bytes.contains("/BaseFont /Helvetica"));
        // Text in embedded fonts must still be readable as characters, accents included, or
        // searching and copying in a viewer would break.
        const Run text = run(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
        QVERIFY(text.out.contains(u"IDENTIFICAÇÃO CADASTRAL DE BOLETO BANCÁRIO"_s));
        QVERIFY(text.out.contains(u"Pág: 1/1"_s));
    }

    // Exporting a selection must not renumber it: the file holds one page, yet its footer gives
    // the page's place in the whole report.
    void chosenPagesCarryTheRealTotal()
    {
        if (const QString missing = missingTool({u"pdfinfo"_s, u"pdftotext"_s}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        SheetReport report;
        PageSetup setup = report.pageSetup();
        // Two margins of 100 mm leave 97 of A4's 297 mm for content, too little for the whole
        // sheet.
        setup.topMm = setup.bottomMm = 100; // the summary moves to a second page
        report.setPageSetup(setup);
        PdfExportOptions options;
        // Page numbers count from 1, so this is the second page.
        options.pages = {2};
        const QString path = m_dir.filePath(u"pagina2.pdf"_s);
        writePdf(report.prepare(kBuildStart, QLocale(QLocale::Portuguese, QLocale::Brazil)), path, options,
                 kBuildStart);
        // The line break right after the 1 keeps a count such as 10 from matching.
        QVERIFY(run(u"pdfinfo"_s, {path}).out.contains(QRegularExpression(u"Pages:\\s+1\\n"_s)));
        const Run text = run(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
        QVERIFY2(text.out.contains(u"Pág: 2/2"_s), qPrintable(text.out));
        QVERIFY(text.out.contains(u"NOSSO NÚMERO:"_s));
        // The heading is printed on page 1, so its absence shows that the first page was really
        // left out.
        QVERIFY(!text.out.contains(u"PREFEITURA"_s));
    }

    // Two paths that cannot be opened for writing: one whose parent folders do not exist and one
    // that is itself a folder.
    void cannotCreateFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing folder") << m_dir.filePath(u"nao/existe/boleto.pdf"_s);
        QTest::newRow("a folder") << m_dir.path();
    }
    void cannotCreateFile()
    {
        QFETCH(QString, path);
        try {
            writePdf(boleto(), path, PdfExportOptions{}, kBuildStart);
            // Reached only if writePdf returns normally. QFAIL leaves the test function, so the
            // checks below are not run in that case.
            QFAIL("no failure");
        } catch (const tervano::common::Failure& failure) {
            QCOMPARE(failure.message(), u"Cannot create file "_s + path);
        }
        // nothing left beside it
        const QStringList left = QDir(m_dir.path()).entryList({u"*.pdf.*"_s}, QDir::Files | QDir::Hidden);
        // The pattern takes names that go on after ".pdf", the form a temporary file beside the
        // target may have. Finished exports of other cases end in ".pdf" and are not counted.
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u", "_s)));
    }

    // An export that breaks off half-way must leave the file already at that path as it was, byte
    // for byte.
    void failedWriteLeavesNoPartialFile()
    {
        const QString path = m_dir.filePath(u"interrompido.pdf"_s);
        const QByteArray before = "an earlier export";
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(before);
        }
        // Where the limit cannot be set, unavailable holds the reason and the case is skipped with
        // it.
        if (FileSizeLimit::unavailable)
            QSKIP(FileSizeLimit::unavailable);
        {
            // The limit lives in a block of its own, so that it is gone before the checks below
            // run.
            FileSizeLimit limit(1024); // stops the PDF's bytes part-way, as a full disk would
            QVERIFY(limit.ok());
            try {
                writePdf(boleto(), path, PdfExportOptions{}, kBuildStart);
                QFAIL("no failure");
            } catch (const tervano::common::Failure& failure) {
                QCOMPARE(failure.message(), u"Cannot create file "_s + path);
            }
        }
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        // Had the export written straight into the target, the earlier content would be cut off or
        // replaced by now.
        QCOMPARE(old.readAll(), before);
        const QStringList left =
            QDir(m_dir.path()).entryList({u"interrompido.pdf.*"_s}, QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u", "_s)));
    }

    void overwritesAnExistingFile()
    {
        if (const QString missing = missingTool({u"qpdf"_s}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        const QString path = m_dir.filePath(u"existente.pdf"_s);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Filler meant to be longer than the export. If the old file were not truncated, a tail of
        // x's would follow the PDF's end, where qpdf looks for the trailer.
        old.write(QByteArray(200000, 'x'));
        // Closed first so that the filler is really on disk, and because Windows may refuse to
        // replace a file that is still open.
        old.close();
        writePdf(boleto(), path, PdfExportOptions{}, kBuildStart);
        QCOMPARE(run(u"qpdf"_s, {u"--check"_s, path}).exitCode, 0);
    }

    // Each flag changes one of the two properties and leaves the other at its default, so a mix-up
    // of the two would show.
    void sheetPdfTool_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<bool>("compressed");
        QTest::newRow("defaults") << QStringList{} << false << true;
        QTest::newRow("embed fonts") << QStringList{u"--embed-fonts"_s} << true << true;
        QTest::newRow("no compress") << QStringList{u"--no-compress"_s} << false << false;
    }
    void sheetPdfTool()
    {
        if (const QString missing = missingTool({u"qpdf"_s, u"pdftotext"_s}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QFETCH(QStringList, flags);
        QFETCH(bool, embedded);
        QFETCH(bool, compressed);
        // With the system's own ending for programs (sheet-pdf.exe on Windows).
        const QString tool =
            QStandardPaths::findExecutable(u"sheet-pdf"_s, {QStringLiteral(TERVANO_BIN_DIR)});
        // findExecutable with a folder list searches those folders and not PATH, so a copy
        // installed elsewhere is not tested by mistake. A missing tool fails the case here, unlike
        // the missing clients, because it belongs to this project.
        QVERIFY2(!tool.isEmpty(), "sheet-pdf is not built");
        const QString path = m_dir.filePath(u"ferramenta.pdf"_s);
        QStringList texts = kWindowTexts;
        // The apostrophe, the accent and the square brackets must reach the page as typed, through
        // the command line and the report alike.
        texts[1] = u"D'Ávila [Codigo]"_s;
        // The tool's argument order is flags, output path, then the ten texts.
        QCOMPARE(run(tool, flags + QStringList{path} + texts).exitCode, 0);
        QCOMPARE(run(u"qpdf"_s, {u"--check"_s, path}).exitCode, 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Looks for the same two markers as the writePdf cases, which shows that the flags reach
        // the export options.
        QCOMPARE(bytes.contains("/FontFile2"), embedded);
        QCOMPARE(bytes.contains("/FlateDecode"), compressed);
        const Run text = run(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
        QVERIFY2(text.out.contains(u"D'Ávila [Codigo]"_s), qPrintable(text.out));
        QVERIFY(text.out.contains(u"Pág: 1/1"_s));
    }

    // A path without the texts is a usage error, reported with exit code 2.
    void sheetPdfToolUsage()
    {
        // With the system's own ending for programs (sheet-pdf.exe on Windows).
        const QString tool =
            QStandardPaths::findExecutable(u"sheet-pdf"_s, {QStringLiteral(TERVANO_BIN_DIR)});
        QVERIFY2(!tool.isEmpty(), "sheet-pdf is not built");
        QCOMPARE(run(tool, {u"so-um.pdf"_s}).exitCode, 2);
    }
};

// Runs with a plain QCoreApplication, so writePdf and the report code it uses must work without a
// GUI application.
QTEST_GUILESS_MAIN(TestPdfExport)
#include "tst_pdfexport.moc"
