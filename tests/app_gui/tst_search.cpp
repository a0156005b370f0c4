// The search and the print button as the clerk uses them: real keys on the window, a
// table written by our own writer, message boxes recorded instead of shown.
#include "windowfixture.h"

#include "app/apptitle.h"
#include "app_gui/numberedit.h"
#include "devkit/dbfwriter.h"
#include "report_gui/previewwindow.h"
#include "support/fakereportdialogs.h"
#include "support/previewtesting.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

using namespace tervano;
using namespace tervano::report::testing;
using namespace Qt::StringLiterals;

namespace {

// The key, then the shown fields in the order of the display boxes.
const QStringList kAllFields = {u"pa_arrec"_s, u"db_cod"_s,  u"db_unid"_s,   u"db_trib"_s,   u"db_ano"_s,
                                u"db_strib"_s, u"pa_parc"_s, u"pa_vrparc"_s, u"pa_dtvenc"_s, u"pa_dtemi"_s};

// A collection table with the given fields (all of kAllFields unless some are left out).
QByteArray table(const std::vector<QStringList>& records, const QStringList& leftOut = {})
{
    std::vector<tervano::devkit::DbfFieldSpec> fields;
    QList<int> kept;
    for (int i = 0; i < kAllFields.size(); ++i) {
        if (leftOut.contains(kAllFields[i]))
            continue;
        kept << i;
        const QByteArray name = kAllFields[i].toUpper().toLatin1();
        if (i == 7)
            fields.push_back({name, 'N', 12, 2});
        else if (i >= 8)
            fields.push_back({name, 'D', 8, 0});
        else if (i == 4)
            fields.push_back({name, 'N', 4, 0});
        else
            fields.push_back({name, 'C', 14, 0});
    }
    std::vector<QStringList> rows;
    for (const QStringList& r : records) {
        QStringList row;
        for (int i : kept)
            row << r.value(i);
        rows.push_back(row);
    }
    return tervano::devkit::DbfWriter(fields).table(rows);
}

const QStringList kFound = {u"20110000123"_s, u"000123"_s, u"01.02.003"_s, u"IPTU"_s,     u"2011"_s,
                            u"0"_s,           u"1"_s,      u"1234.56"_s,   u"20110310"_s, u"20110225"_s};
const QStringList kExpectedBoxes = {u"000123"_s, u"01.02.003"_s, u"IPTU"_s,       u"2011"_s,      u"0"_s,
                                    u"1"_s,      u"1.234,56"_s,  u"10/03/2011"_s, u"25/02/2011"_s};

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

    // Types the number and presses Enter twice: once to leave the box, once on BtnBuscar.
    static void search(WindowFixture& f, const QString& number)
    {
        f.numberBox()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(f.numberBox(), number);
        QTest::keyClick(f.numberBox(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.button(u"BtnBuscar"_s));
        QTest::keyClick(f.button(u"BtnBuscar"_s), Qt::Key_Return);
    }

    static bool writeTable(WindowFixture& f, const QByteArray& bytes)
    {
        return tervano::devkit::DbfWriter::writeFile(f.tablePath(), bytes);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void foundFillsTheNineBoxesAndEnablesPrinting()
    {
        WindowFixture f;
        QVERIFY(writeTable(f, table({kFound, kFound})));
        QVERIFY(f.showAndSettle());
        search(f, u"20110000123"_s);
        QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.value(0).text));
        QCOMPARE(f.boxTexts(), kExpectedBoxes);
        QVERIFY(f.button(u"BtnImprimir"_s)->isEnabled());
        QCOMPARE(QApplication::focusWidget(), f.button(u"BtnBuscar"_s));

        // Pressing again without returning to the box repeats the same search.
        QTest::keyClick(f.button(u"BtnBuscar"_s), Qt::Key_Return);
        QCOMPARE(f.boxTexts(), kExpectedBoxes);
        QVERIFY(f.messages.isEmpty());
    }

    void notFoundTellsAndResetsTheEntry()
    {
        WindowFixture f;
        QVERIFY(writeTable(f, table({kFound})));
        QVERIFY(f.showAndSettle());
        search(f, u"20110000123"_s);
        QVERIFY(f.button(u"BtnImprimir"_s)->isEnabled());

        // Leading zeros are not part of the normal form, so "0020110000124" searches 20110000124.
        search(f, u"0020110000124"_s);
        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages[0].caption, u"Atenção"_s);
        QCOMPARE(f.messages[0].text, u"Nosso número não encontrado."_s);
        QCOMPARE(QApplication::focusWidget(), f.numberBox());
        QCOMPARE(f.numberBox()->text(), QString());
        QCOMPARE(f.boxTexts(), QStringList(9));
        QVERIFY(!f.button(u"BtnImprimir"_s)->isEnabled());
    }

    void failureMidwayKeepsWhatWasWritten_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("filled");
        QTest::addColumn<QString>("shown");

        QStringList blankIssue = kFound;
        blankIssue[9].clear();
        QStringList blankAmount = kFound;
        blankAmount[7].clear();
        QTest::newRow("blank issue date after eight boxes")
            << table({blankIssue}) << 8 << u"Could not convert variant of type (Null) into type (String)"_s;
        QTest::newRow("blank amount after six boxes")
            << table({blankAmount}) << 6 << u"Could not convert variant of type (Null) into type (Double)"_s;
        QTest::newRow("table without pa_vrparc")
            << table({kFound}, {u"pa_vrparc"_s}) << 6 << u"t1: Field 'pa_vrparc' not found."_s;
    }

    void failureMidwayKeepsWhatWasWritten()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, filled);
        QFETCH(QString, shown);

        WindowFixture f;
        QVERIFY(writeTable(f, bytes));
        QVERIFY(f.showAndSettle());
        f.numberBox()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(f.numberBox(), u"20110000123"_s);
        QTest::keyClick(f.numberBox(), Qt::Key_Return);
        // What the failing search must leave alone.
        for (QLineEdit* box : f.displayBoxes())
            box->setText(u"antes"_s);
        QTest::keyClick(f.button(u"BtnBuscar"_s), Qt::Key_Return);

        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages[0].text, shown);
        QCOMPARE(f.messages[0].caption, app::runningApplicationTitle());
        const QStringList texts = f.boxTexts();
        QCOMPARE(texts.mid(0, filled), kExpectedBoxes.mid(0, filled));
        QCOMPARE(texts.mid(filled), QStringList(9 - filled, u"antes"_s));
        QVERIFY(!f.button(u"BtnImprimir"_s)->isEnabled());
        QCOMPARE(QApplication::focusWidget(), f.button(u"BtnBuscar"_s));
    }

    // The file changed between two presses and a later field of the record turned blank:
    // the first boxes hold the new values, the last the old one, so nothing may be printed.
    void failedRepeatLeavesPrintingDisabled()
    {
        WindowFixture f;
        QVERIFY(writeTable(f, table({kFound})));
        QVERIFY(f.showAndSettle());
        search(f, u"20110000123"_s);
        QVERIFY(f.button(u"BtnImprimir"_s)->isEnabled());

        QStringList changed = kFound;
        changed[1] = u"000999"_s;
        changed[9].clear();
        QVERIFY(writeTable(f, table({changed})));
        QTest::keyClick(f.button(u"BtnBuscar"_s), Qt::Key_Return);

        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages[0].text, u"Could not convert variant of type (Null) into type (String)"_s);
        QStringList expected = kExpectedBoxes;
        expected[0] = u"000999"_s;
        QCOMPARE(f.boxTexts(), expected); // the issue date box keeps the old text
        QVERIFY(!f.button(u"BtnImprimir"_s)->isEnabled());
        QCOMPARE(QApplication::focusWidget(), f.button(u"BtnBuscar"_s));
    }

    void tableDeletedAfterStartupThenRestored()
    {
        WindowFixture f;
        const QByteArray bytes = table({kFound});
        QVERIFY(writeTable(f, bytes));
        QVERIFY(f.showAndSettle());
        QVERIFY(QFile::remove(f.tablePath()));

        search(f, u"20110000123"_s);
        QCOMPARE(f.messages.size(), 1);
        QVERIFY2(f.messages[0].text.contains(QDir::toNativeSeparators(f.tablePath())),
                 qPrintable(f.messages[0].text));
        QVERIFY(!TfrmPrincipalTesting::table(*f.window).isOpen());

        QVERIFY(writeTable(f, bytes));
        f.messages.clear();
        QTest::keyClick(f.button(u"BtnBuscar"_s), Qt::Key_Return);
        QVERIFY(f.messages.isEmpty());
        QCOMPARE(f.boxTexts(), QStringList(kExpectedBoxes.mid(0, 9)));
    }

    // From the number to a PDF: the preview opens over the window, the export writes the
    // texts the window shows: apostrophes, brackets and a line break included.
    void printButtonExportsWhatTheWindowShows()
    {
        // Installed with the rest of the build's tools (scripts/install-deps.sh): without it
        // the export cannot be read back, and the test says so instead of passing unseen.
        const char* noPdfText = report::testing::pdfTextUnavailable();
        if (!noPdfText)
            QVERIFY2(!QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty(),
                     "pdftotext (poppler-utils) is missing: run scripts/install-deps.sh");
        WindowFixture f;
        QStringList record = kFound;
        record[2] = u"02\r\n8"_s;
        record[3] = u"D'ÁVILA [Ano]"_s;
        record[6] = u"'[1]'"_s;
        QVERIFY(writeTable(f, table({record})));
        QVERIFY(f.showAndSettle());
        search(f, u"20110000123"_s);
        QVERIFY(f.button(u"BtnImprimir"_s)->isEnabled());

        const QString pdf = f.workDir.filePath(u"sheet.pdf"_s);
        f.report.dialogs->saveAnswer = pdf;

        bool exported = false;
        QString title;
        QStringList sheet; // the texts laid out on the page
        QTimer driver;     // polls until the modal preview stands over the window
        connect(&driver, &QTimer::timeout, this, [&] {
            auto* preview = qobject_cast<report::PreviewWindow*>(QApplication::activeModalWidget());
            if (!preview || !hasBuilt(*preview) || isBuilding(*preview))
                return;
            driver.stop();
            // Checked once the preview has closed, so a failure cannot leave it open.
            title = preview->windowTitle();
            for (const report::PageText& line : shownPages(*preview).pages.front().texts)
                sheet << line.text;
            preview->action(u"actionExportPdf"_s)->trigger();
            exported = QFile::exists(pdf);
            preview->reject();
        });
        driver.start(20);
        f.button(u"BtnImprimir"_s)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.button(u"BtnImprimir"_s), Qt::Key_Return);
        driver.stop();
        QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.value(0).text));
        QCOMPARE(title, u"Visualizar"_s);
        QVERIFY2(exported, "the preview did not export");

        const QString text = noPdfText ? QString() : report::testing::pdfText(pdf);
        QCOMPARE(f.control<QLineEdit>(u"JvEdtUnid"_s)->displayText(), u"02  8"_s);
        QStringList shown{f.numberBox()->text()};
        for (const QLineEdit* box : f.displayBoxes())
            shown << box->displayText();
        QCOMPARE(shown.mid(2, 5),
                 (QStringList{u"02  8"_s, u"D'ÁVILA [Ano]"_s, u"2011"_s, u"0"_s, u"'[1]'"_s}));
        // Exactly on the sheet; in the PDF as far as pdftotext keeps spacing.
        for (const QString& value : shown) {
            QVERIFY2(sheet.contains(value), qPrintable(value + u" missing from:\n"_s + sheet.join(u'\n')));
            if (!noPdfText)
                QVERIFY2(text.simplified().contains(value.simplified()),
                         qPrintable(value + u" missing from:\n"_s + text));
        }
        if (noPdfText)
            QSKIP(noPdfText);
        QVERIFY(text.contains(u"Pág: 1/1"_s));
        QVERIFY(f.messages.isEmpty());
    }
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
