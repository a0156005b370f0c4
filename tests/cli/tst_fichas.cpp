// `tervano-cli fichas`: numbers read as the number box reads them, the window's search, the
// sheets to a folder, one PDF or a print job, and the summary and exit status.
#include "clifixture.h"
#include "report/pdfexport.h"
#include "report/sheetreport.h"
#include "support/testfiles.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using namespace tervano;
using namespace tervano::testing;

namespace {

// Waits up to a minute and returns standard output alone. A program that cannot start gives an
// empty text, so the tests look for the tool before they rely on it.
QString runTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of a PDF as pdftotext lays it out, without the build's date and time line.
QString pdfTextWithoutBuildTime(const QString& path)
{
    // The final dash sends the text to standard output, in the UTF-8 that runTool decodes.
    QString text = runTool(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
    // Matches a text such as 25/02/2011 - 16:58:03.
    static const QRegularExpression buildTime(u"\\d\\d/\\d\\d/\\d{4} - \\d\\d:\\d\\d:\\d\\d"_s);
    return text.remove(buildTime);
}

// 200 stands twice with different codes, so a sheet for it shows whether the first record (000002)
// was taken. No record has 101, which the tests use as the number not found.
const std::vector<QStringList> kRecords = {
    arrecRecord(u"100"_s, u"000001"_s), arrecRecord(u"200"_s, u"000002"_s),
    arrecRecord(u"200"_s, u"000003"_s), arrecRecord(u"300"_s, u"000004"_s)};

} // namespace

// Each test makes its own CliFolder, runs the command in it and checks the status, the texts and
// what was produced: files in a folder, one combined PDF or the numbers the fake printer recorded.
// The two comparisons with the window build the expected PDF straight from SheetReport, with the
// same clock value as the command.
class TestFichas : public QObject
{
    Q_OBJECT

private slots:
    // The expected sheets are prepared with QLocale(), which is the default set here, so it must
    // be in place before any test runs.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // The numbers go on the command line and the list into a file. The summary is compared whole,
    // so its wording and the order of its lines are fixed here.
    void summary_data()
    {
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("files");

        // The refused argument is not among the numbers read: one read, one refused. Its position
        // counts from 1 among the numbers, and the refusal alone makes the status 1.
        QTest::newRow("an argument the box would not take")
            << QStringList{u"100"_s, u"1.000"_s} << QByteArray() << 1
            << u"Números lidos: 1\nFichas geradas: 1\nNão encontrados: 0\n"
               "Repetidos na tabela (usado o primeiro registro, como na janela): 0\nFalharam: 0\n"
               "Recusados: 1\n"
               "  argumento 2: \"1.000\": a caixa do número aceita só algarismos e um sinal no início\n"_s
            << QStringList{u"boleto-100.pdf"_s};
        // The sign and the leading zero are dropped, so +0300 finds record 300 and names the file
        // boleto-300.pdf. With nothing refused, the summary has no "Recusados" line.
        QTest::newRow("all found, the number box's normal form")
            << QStringList{u"100"_s, u"+0300"_s} << QByteArray() << 0
            << u"Números lidos: 2\nFichas geradas: 2\n"
               "Não encontrados: 0\n"
               "Repetidos na tabela (usado o primeiro registro, "
               "como na janela): 0\nFalharam: 0\n"_s
            << QStringList{u"boleto-100.pdf"_s, u"boleto-300.pdf"_s};
        // Three read give two sheets and one not found. The status 1 comes from 101: a repeated
        // number alone ends with 0, as folderFileIsTheWindowsExport shows. Files are expected in
        // name order, not in the order asked.
        QTest::newRow("not found and duplicated")
            << QStringList{u"200"_s, u"101"_s, u"100"_s} << QByteArray() << 1
            << u"Números lidos: 3\nFichas geradas: 2\n"
               "Não encontrados: 1\n  101\n"
               "Repetidos na tabela (usado o primeiro registro, "
               "como na janela): 1\n  200 (2 registros)\nFalharam: 0\n"_s
            << QStringList{u"boleto-100.pdf"_s, u"boleto-200.pdf"_s};
        QTest::newRow("lines the box would not take")
            << QStringList()
            << QByteArray("\xEF\xBB\xBF"
                          "100\r\n12a\r\n\r\n-\r\n99999999999999999999\r\n 0300 \r\n1 2\n")
            << 1
            << u"Números lidos: 2\nFichas geradas: 2\nNão encontrados: 0\n"
               "Repetidos na tabela (usado o primeiro registro, como na janela): 0\nFalharam: 0\n"
               "Recusados: 4\n"
               "  linha 2: \"12a\": a caixa do número aceita só algarismos e um sinal no início\n"
               "  linha 4: \"-\": um sinal sem algarismos não é um número\n"
               "  linha 5: \"99999999999999999999\": número grande demais para a caixa do número\n"
               "  linha 7: \"1 2\": a caixa do número aceita só algarismos e um sinal no início\n"_s
            << QStringList{u"boleto-100.pdf"_s, u"boleto-300.pdf"_s};
    }

    void summary()
    {
        QFETCH(QStringList, numbers);
        QFETCH(QByteArray, list);
        QFETCH(int, status);
        QFETCH(QString, summary);
        QFETCH(QStringList, files);

        CliFolder folder;
        QVERIFY(folder.writeTable(kRecords));
        // The output folder is made by the test beforehand.
        QVERIFY(QDir().mkpath(folder.path(u"fichas"_s)));
        QStringList args{u"fichas"_s, u"--pasta"_s, folder.path(u"fichas"_s)};
        // Rows without list bytes run without --lista, with their numbers as arguments.
        if (!list.isEmpty()) {
            QVERIFY(writeAll(folder.path(u"lista.txt"_s), list));
            args << u"--lista"_s << folder.path(u"lista.txt"_s);
        }
        const CliRun run = folder.run(args + numbers);
        QCOMPARE(run.out, summary);
        QCOMPARE(run.status, status);
        // The whole listing is compared, so a leftover or extra file fails the test as well.
        QCOMPARE(QDir(folder.path(u"fichas"_s)).entryList(QDir::Files, QDir::Name), files);
    }

    // With neither numbers nor --lista, the command reads the standard input. The job keeps the
    // order given, 300 before 100, with one page for each, and goes to the default printer since
    // none is named.
    void numbersFromStandardInput()
    {
        CliFolder folder;
        QVERIFY(folder.writeTable(kRecords));
        const CliRun run = folder.run({u"fichas"_s, u"--imprimir"_s}, "300\n100\n");
        QCOMPARE(run.status, 0);
        QCOMPARE(folder.printers.printed, (QStringList{u"300"_s, u"100"_s}));
        QCOMPARE(folder.printers.jobPrinter, u"Balcão"_s);
        QCOMPARE(folder.printers.pagesPrinted, 2);
    }

    // Two numbers leave the error output empty. For 250 a line comes after each hundred and one at
    // the end, so the last shows the full count. The same number over and over is no error either:
    // the status stays 0.
    void progressOnlyForLongLists()
    {
        CliFolder folder;
        QVERIFY(folder.writeTable(kRecords));
        QCOMPARE(folder.run({u"fichas"_s, u"--imprimir"_s}, "100\n300\n").err, QString());
        const CliRun run = folder.run({u"fichas"_s, u"--imprimir"_s}, QByteArray("100\n").repeated(250));
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err,
                 u"fichas: 100 de 250 números\nfichas: 200 de 250 números\nfichas: 250 de 250 números\n"_s);
    }

    // The word after --imprimir may be a printer or the first number. Digits on their own are
    // taken as a number and the default printer is used; the equals sign ties even digits to the
    // option, so 42 becomes the printer.
    void printerNamedOrNot_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("a number after the option is a number")
            << QStringList{u"--imprimir"_s, u"100"_s} << u"Balcão"_s << QStringList{u"100"_s};
        QTest::newRow("a name after the option is the printer")
            << QStringList{u"--imprimir"_s, u"Etiquetas"_s, u"100"_s} << u"Etiquetas"_s
            << QStringList{u"100"_s};
        QTest::newRow("a name of digits with =")
            << QStringList{u"--imprimir=42"_s, u"300"_s} << u"42"_s << QStringList{u"300"_s};
    }

    void printerNamedOrNot()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, printer);
        QFETCH(QStringList, printed);
        CliFolder folder;
        QVERIFY(folder.writeTable(kRecords));
        const CliRun run = folder.run(QStringList{u"fichas"_s} + args);
        QCOMPARE(run.status, 0);
        QCOMPARE(folder.printers.jobPrinter, printer);
        QCOMPARE(folder.printers.printed, printed);
    }

    // Both sheets are added before finish() throws, so nothing counts as made: 0 generated and 2
    // failed, each number listed with the printer's reason.
    void aRefusedJobFailsEverySheet()
    {
        CliFolder folder;
        QVERIFY(folder.writeTable(kRecords));
        folder.printers.refuseJob = true;
        const CliRun run = folder.run({u"fichas"_s, u"--imprimir"_s, u"100"_s, u"300"_s});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.contains(u"Fichas geradas: 0\n"_s), qPrintable(run.out));
        QVERIFY2(run.out.contains(u"Falharam: 2\n  100: a impressora recusou o trabalho\n"
                                  "  300: a impressora recusou o trabalho\n"_s),
                 qPrintable(run.out));
    }

    void existingFilesAreKeptUnlessReplaced()
    {
        CliFolder folder;
        QVERIFY(folder.writeTable(kRecords));
        const QString dir = folder.path(u"fichas"_s);
        QVERIFY(QDir().mkpath(dir));
        const QString kept = QDir(dir).filePath(u"boleto-100.pdf"_s);
        // A text that is no PDF, so it is plain afterwards whether the file was kept or replaced.
        QVERIFY(writeAll(kept, "anterior"));

        // One occupied name fails its own sheet only: 300 is still written, and the status is 1
        // because of 100.
        CliRun run = folder.run({u"fichas"_s, u"--pasta"_s, dir, u"100"_s, u"300"_s});
        QCOMPARE(run.status, 1);
        QVERIFY2(
            run.out.contains(
                u"Falharam: 1\n  100: o arquivo %1 já existe; use --substituir para substituí-lo\n"_s.arg(
                    QDir::toNativeSeparators(kept))),
            qPrintable(run.out));
        QCOMPARE(readAll(kept), QByteArray("anterior"));
        QVERIFY(QFileInfo::exists(QDir(dir).filePath(u"boleto-300.pdf"_s)));

        run = folder.run({u"fichas"_s, u"--pasta"_s, dir, u"--substituir"_s, u"100"_s});
        QCOMPARE(run.status, 0);
        QVERIFY(readAll(kept).startsWith("%PDF-1.3"));

        // One file for the whole list: kept as it is, nothing searched.
        const QString combined = folder.path(u"todas.pdf"_s);
        QVERIFY(writeAll(combined, "anterior"));
        run = folder.run({u"fichas"_s, u"--arquivo"_s, combined, u"100"_s});
        QCOMPARE(run.status, 1);
        // This refusal goes to the error output with status 1, without the hint about --help that
        // badUse expects with status 2.
        QCOMPARE(run.err, u"tervano-cli: o arquivo %1 já existe; use --substituir para substituí-lo\n"_s.arg(
                              QDir::toNativeSeparators(combined)));
        QCOMPARE(readAll(combined), QByteArray("anterior"));
        run = folder.run({u"fichas"_s, u"--arquivo"_s, combined, u"--substituir"_s, u"100"_s});
        QCOMPARE(run.status, 0);
        QVERIFY(readAll(combined).startsWith("%PDF-1.3"));
    }

    // One row for each mistake in the arguments, with the message expected between the program's
    // name and the hint about --help.
    void badUse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("mistake");
        QTest::newRow("no command") << QStringList() << u"falta o comando (fichas ou verificar)"_s;
        QTest::newRow("unknown command") << QStringList{u"imprimir"_s} << u"comando desconhecido: imprimir"_s;
        QTest::newRow("no output") << QStringList{u"fichas"_s, u"100"_s}
                                   << u"diga para onde vão as fichas: --pasta, --arquivo ou --imprimir"_s;
        QTest::newRow("two outputs") << QStringList{u"fichas"_s, u"--pasta"_s, u"a"_s, u"--arquivo"_s,
                                                    u"b.pdf"_s}
                                     << u"use só uma das opções --pasta, --arquivo e --imprimir"_s;
        QTest::newRow("unknown option")
            << QStringList{u"fichas"_s, u"--pasta"_s, u"a"_s, u"--tudo"_s} << u"opção desconhecida: --tudo"_s;
        QTest::newRow("folder without a name")
            << QStringList{u"fichas"_s, u"--pasta"_s} << u"falta o nome depois de --pasta"_s;
        QTest::newRow("verificar with arguments")
            << QStringList{u"verificar"_s, u"x"_s} << u"verificar não aceita argumentos"_s;
    }

    void badUse()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mistake);
        CliFolder folder;
        // The table is good, so the arguments are the only thing that can go wrong.
        QVERIFY(folder.writeTable(kRecords));
        const CliRun run = folder.run(args);
        // Status 2 marks a command used wrongly; 1 is for a correct command whose work did not
        // fully succeed.
        QCOMPARE(run.status, 2);
        QCOMPARE(run.err, u"tervano-cli: "_s + mistake + u"\nUse tervano-cli --help para ver como usar.\n"_s);
        QVERIFY(run.out.isEmpty());
    }

    // The folder has neither configuration nor table here, so the help must not depend on them.
    void helpIsPortuguese()
    {
        CliFolder folder;
        const CliRun run = folder.run({u"--help"_s});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.startsWith(u"Uso: tervano-cli COMANDO [OPÇÕES]\n"_s));
        QVERIFY(run.out.contains(u"  verificar\n"_s));
    }

    void missingTable()
    {
        CliFolder folder;
        // The configuration names a file that is not created, and the message must give that same
        // path.
        QVERIFY(folder.writeIni("[Path]\r\nArrec=" + folder.path(u"nada.dbf"_s).toUtf8() + "\r\n"));
        const CliRun run = folder.run({u"fichas"_s, u"--imprimir"_s, u"100"_s});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(u"a tabela %1 não foi encontrada"_s.arg(folder.path(u"nada.dbf"_s))),
                 qPrintable(run.err));
        QVERIFY(folder.printers.printed.isEmpty());
    }

    // The folder's file is the window's export of the same record: the same bytes, built at
    // the same moment.
    void folderFileIsTheWindowsExport()
    {
        CliFolder folder;
        QVERIFY(folder.writeTable(kRecords));
        QVERIFY(QDir().mkpath(folder.path(u"fichas"_s)));
        QCOMPARE(folder.run({u"fichas"_s, u"--pasta"_s, folder.path(u"fichas"_s), u"200"_s}).status, 0);

        // What the window's boxes hold for 200 (its first record) and its export of them.
        report::SheetReport window;
        // The texts are as the boxes show them, with 1.234,56 and 10/03/2011, while the command
        // starts from the raw 1234.56 and 20110310. Equal files therefore mean that both formats
        // end up the same.
        window.setValues(report::SheetValues::fromTexts({u"200"_s, u"000002"_s, u"01.02.003.0004"_s,
                                                         u"IPTU"_s, u"2011"_s, u"0"_s, u"1"_s, u"1.234,56"_s,
                                                         u"10/03/2011"_s, u"25/02/2011"_s}));
        const QString windowPdf = folder.path(u"janela.pdf"_s);
        // The moment is passed twice, to the sheet and to the PDF writer. Both must equal what the
        // command's clock returns, or the bytes would differ.
        report::writePdf(window.prepare(kBuildStart, QLocale()), windowPdf, report::PdfExportOptions{},
                         kBuildStart);
        const QString cliPdf = folder.path(u"fichas/boleto-200.pdf"_s);
        QCOMPARE(readAll(cliPdf), readAll(windowPdf));

        // Placed after the byte comparison, which therefore runs even where the tool is absent.
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        // Built at another moment, only the date and time line differs.
        const QString later = folder.path(u"depois.pdf"_s);
        // 3725 s is 1 h 2 min 5 s, so 16:58:03 becomes 18:00:08 and the hours, minutes and seconds
        // all change.
        const QDateTime laterStart = kBuildStart.addSecs(3725);
        report::writePdf(window.prepare(laterStart, QLocale()), later, report::PdfExportOptions{},
                         laterStart);
        // Shows that the moment does reach the file; otherwise the equal texts below would prove
        // nothing.
        QVERIFY(readAll(later) != readAll(cliPdf));
        const QString text = pdfTextWithoutBuildTime(cliPdf);
        // Two empty texts would also be equal, so the content is checked before the comparison.
        QVERIFY2(text.contains(u"000002"_s) && text.contains(u"1.234,56"_s), qPrintable(text));
        QCOMPARE(text, pdfTextWithoutBuildTime(later));
    }

    void oneFileOnePagePerNumberInOrder()
    {
        for (const QString& tool : {u"pdfinfo"_s, u"pdftotext"_s}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(tool + u" is not installed"_s));
        }
        CliFolder folder;
        QVERIFY(folder.writeTable(kRecords));
        const QString combined = folder.path(u"todas.pdf"_s);
        // The numbers are out of table order and 101 is missing: the status is 1, yet the other
        // three still make the file.
        const CliRun run =
            folder.run({u"fichas"_s, u"--arquivo"_s, combined, u"300"_s, u"101"_s, u"100"_s, u"200"_s});
        QCOMPARE(run.status, 1);
        // The line end after the 3 keeps a count such as 30 from matching.
        QVERIFY(runTool(u"pdfinfo"_s, {combined}).contains(QRegularExpression(u"Pages:\\s+3\\n"_s)));
        const QString text = runTool(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, combined, u"-"_s});
        // pdftotext ends a page with a form feed, so the empty piece after the last one is
        // dropped.
        const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
        // Must hold before the loop, which indexes three pages.
        QCOMPARE(pages.size(), 3);
        // In the order asked, 300, 100 and 200; for 200 it is the code of the first of its two
        // records.
        const QStringList codes{u"000004"_s, u"000001"_s, u"000002"_s};
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(pages[i].contains(codes[i]), qPrintable(pages[i]));
            // Each sheet is its own one-page report, as the window prints it.
            QVERIFY2(pages[i].contains(u"Pág: 1/1"_s), qPrintable(pages[i]));
        }
        // An extra check of the file's structure where qpdf is installed; its absence does not
        // skip the rest.
        if (!QStandardPaths::findExecutable(u"qpdf"_s).isEmpty()) {
            QProcess check;
            check.start(u"qpdf"_s, {u"--check"_s, combined});
            QVERIFY(check.waitForFinished(60000));
            QCOMPARE(check.exitCode(), 0);
        }

        // A page holds the text of the window's export of its record, in the same places.
        report::SheetReport window;
        window.setValues(report::SheetValues::fromTexts({u"300"_s, u"000004"_s, u"01.02.003.0004"_s,
                                                         u"IPTU"_s, u"2011"_s, u"0"_s, u"1"_s, u"1.234,56"_s,
                                                         u"10/03/2011"_s, u"25/02/2011"_s}));
        const QString windowPdf = folder.path(u"janela.pdf"_s);
        report::writePdf(window.prepare(kBuildStart, QLocale()), windowPdf, report::PdfExportOptions{},
                         kBuildStart);
        const QString firstPage =
            runTool(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, u"-l"_s, u"1"_s, combined, u"-"_s});
        // The build time is left in, as both files were built at the same moment.
        QCOMPARE(firstPage,
                 runTool(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, windowPdf, u"-"_s}));
        // With -bbox the tool gives each word with its coordinates. Cutting from the first page
        // tag to its end leaves out the document's head, so the size, words and positions of page
        // one are compared and nothing else.
        const auto words = [&](const QString& path) {
            return runTool(u"pdftotext"_s, {u"-bbox"_s, u"-l"_s, u"1"_s, path, u"-"_s})
                .section(u"<page"_s, 1)
                .section(u"</page>"_s, 0, 0);
        };
        QCOMPARE(words(combined), words(windowPdf));
    }

    // The only number is in no record, so there is no page to write; not even an empty PDF may be
    // left behind.
    void aListWithoutSheetsLeavesNoFile()
    {
        CliFolder folder;
        QVERIFY(folder.writeTable(kRecords));
        const QString combined = folder.path(u"todas.pdf"_s);
        const CliRun run = folder.run({u"fichas"_s, u"--arquivo"_s, combined, u"101"_s});
        QCOMPARE(run.status, 1);
        QVERIFY(!QFileInfo::exists(combined));
    }
};

// Starts a QCoreApplication, so the sheets and PDFs here are made without a GUI application.
QTEST_GUILESS_MAIN(TestFichas)
#include "tst_fichas.moc"
