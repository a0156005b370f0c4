// The export and page settings dialogs: what they show and what they hand back.
#include "report/pagegeometry.h"
#include "report_gui/pagesetupdialog.h"
#include "report_gui/pdfexportdialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tervano::report;

// Exercises two dialogs without ever showing them on screen. Each test builds its own dialog,
// reaches the controls through their object names, sets them as a user would, then reads the
// outcome from the controls or from the choices the dialog hands back. The export tests go through
// accept(), because its checks decide whether the dialog closes. The page settings tests read
// choice() directly, and may do so repeatedly between changes. The tests share no state, so they
// can run in any order.
class TestReportDialogs : public QObject
{
    Q_OBJECT
private slots:
    void exportDialogShowsTheDefaults()
    {
        PdfExportDialog dialog{PdfExportChoices{}, 1};
        QCOMPARE(dialog.windowTitle(), u"Exportar para PDF"_s);
        // The names must match the dialog's object names exactly: findChild returns null for an
        // unknown one, and the result is dereferenced at once.
        auto box = [&](const char* name) { return dialog.findChild<QCheckBox*>(QLatin1StringView(name)); };
        QVERIFY(dialog.findChild<QRadioButton*>(u"allPages"_s)->isChecked());
        QVERIFY(!dialog.findChild<QLineEdit*>(u"rangeText"_s)->isEnabled());
        QVERIFY(box("compressed")->isChecked());
        QVERIFY(!box("embeddedFonts")->isChecked());
        QVERIFY(!box("printOptimized")->isChecked());
        QVERIFY(!box("outline")->isChecked());
        QVERIFY(!box("outline")->isEnabled());
        QVERIFY(!box("background")->isChecked());
        QVERIFY(!box("openAfterExport")->isChecked());
    }

    void exportDialogKeysAreDistinct()
    {
        PdfExportDialog dialog{PdfExportChoices{}, 1};
        QMap<QChar, QString> keys;
        for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            // A button's shortcut letter is the one after its ampersand, so "&Abc" gives at = 0
            // and the key "a". Buttons with no ampersand, or with one at the very end, have no
            // letter to compare.
            const qsizetype at = button->text().indexOf(u'&');
            if (at < 0 || at + 1 >= button->text().size())
                continue;
            // Lower case on both sides, since Alt+P and Alt+p are the same shortcut.
            const QChar key = button->text().at(at + 1).toLower();
            QVERIFY2(!keys.contains(key),
                     qPrintable(u"Alt+%1: %2 and %3"_s.arg(key).arg(keys.value(key), button->text())));
            keys.insert(key, button->text());
        }
        // Keeps the loop from passing emptily: with no buttons or no ampersands found, there would
        // be no clash to report.
        QVERIFY(keys.size() >= 8);
    }

    void exportDialogReturnsTheChoices()
    {
        PdfExportDialog dialog{PdfExportChoices{}, 1};
        dialog.findChild<QCheckBox*>(u"compressed"_s)->setChecked(false);
        dialog.findChild<QCheckBox*>(u"openAfterExport"_s)->setChecked(true);
        dialog.findChild<QRadioButton*>(u"pageRange"_s)->setChecked(true);
        auto* range = dialog.findChild<QLineEdit*>(u"rangeText"_s);
        QVERIFY(range->isEnabled());
        auto* problem = dialog.findChild<QLabel*>(u"rangeProblem"_s);
        range->setText(u"x"_s);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected)); // not a range: the dialog stays, saying why
        // isHidden() rather than isVisible(): the dialog itself is never shown, so isVisible()
        // would be false for the label even after the dialog revealed it.
        QVERIFY(!problem->isHidden());
        QCOMPARE(problem->text(),
                 u"\"x\" não é uma página nem um intervalo de páginas. Use números de página e "
                 u"intervalos separados por vírgulas, por exemplo 1,3,5-12."_s);
        range->setText(u"2-5"_s);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected)); // names no page of a one-page sheet
        QCOMPARE(problem->text(), u"Nenhuma das páginas pedidas existe: o relatório tem 1 página(s)."_s);
        // The same dialog accepts a good range after two refusals, so a refusal must leave it
        // usable.
        range->setText(u"1"_s);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const PdfExportChoices c = dialog.choices();
        QVERIFY(!c.options.compressed);
        QVERIFY(c.options.openAfterExport);
        QCOMPARE(c.pageChoice, PageChoice::Range);
        QCOMPARE(c.rangeText, u"1"_s);

        PdfExportDialog again(c, 1); // reopened with the kept choices
        QVERIFY(!again.findChild<QCheckBox*>(u"compressed"_s)->isChecked());
        QVERIFY(again.findChild<QRadioButton*>(u"pageRange"_s)->isChecked());
    }

    void pageSetupShowsCentimetresOrInches_data()
    {
        QTest::addColumn<MeasureUnit>("unit");
        QTest::addColumn<double>("left");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("centimetres") << MeasureUnit::Centimetres << 1.5 << u" cm"_s;
        // The default left margin is 15 mm: 1.5 cm, or 15 / 25.4 = 0.5906 inches, which the box
        // holds as 0.59.
        QTest::newRow("inches") << MeasureUnit::Inches << 0.59 << u" pol"_s;
    }
    void pageSetupShowsCentimetresOrInches()
    {
        QFETCH(MeasureUnit, unit);
        QFETCH(double, left);
        QFETCH(QString, suffix);
        PageSetupDialog dialog(PageSetup{}, unit);
        auto* leftBox = dialog.findChild<QDoubleSpinBox*>(u"leftMargin"_s);
        QCOMPARE(leftBox->value(), left);
        QCOMPARE(leftBox->suffix(), suffix);
        QCOMPARE(dialog.findChild<QComboBox*>(u"paperSize"_s)->currentText(), u"A4"_s);
        // accepted unchanged, the page is exactly as it was (no rounding through the boxes)
        const PageSetupChoice c = dialog.choice();
        // In the inches row this tells the kept value from one read back from the box: 0.59 x 25.4
        // would give 14.986 mm, not 15.
        QCOMPARE(c.setup.leftMm, 15.0);
        QCOMPARE(c.setup.rightMm, 10.0);
        QCOMPARE(c.setup.paperWidthMm, 210.0);
        QVERIFY(!c.allPages);
    }

    void pageSetupChanges()
    {
        PageSetupDialog dialog(PageSetup{}, MeasureUnit::Centimetres);
        dialog.findChild<QRadioButton*>(u"landscape"_s)->setChecked(true);
        dialog.findChild<QDoubleSpinBox*>(u"topMargin"_s)->setValue(2.5);
        auto* paper = dialog.findChild<QComboBox*>(u"paperSize"_s);
        paper->setCurrentIndex(paper->findText(u"A5"_s));
        dialog.findChild<QCheckBox*>(u"allPages"_s)->setChecked(true);
        const PageSetupChoice c = dialog.choice();
        QVERIFY(c.setup.landscape);
        QCOMPARE(c.setup.paperSizeCode, 11);
        // A5 is 148 x 210 mm upright; the landscape choice made earlier still applies, so the
        // sides come out swapped.
        QCOMPARE(paperSizeMm(c.setup), QSizeF(210, 148));
        QCOMPARE(c.setup.topMm, 25.0);
        QVERIFY(c.allPages);

        // Typing one side moves the list off A5 to the custom entry and leaves the other side at
        // 148 mm.
        dialog.findChild<QDoubleSpinBox*>(u"paperWidth"_s)->setValue(30);
        QCOMPARE(paper->currentText(), u"Personalizado"_s);
        QCOMPARE(paperSizeMm(dialog.choice().setup), QSizeF(300, 148));

        // a custom paper typed taller than wide lies in portrait, as typed
        dialog.findChild<QDoubleSpinBox*>(u"paperWidth"_s)->setValue(10);
        dialog.findChild<QDoubleSpinBox*>(u"paperHeight"_s)->setValue(25);
        QVERIFY(dialog.findChild<QRadioButton*>(u"portrait"_s)->isChecked());
        QCOMPARE(paperSizeMm(dialog.choice().setup), QSizeF(100, 250));
        // turning it keeps the sheet and shows it lying the other way
        dialog.findChild<QRadioButton*>(u"landscape"_s)->setChecked(true);
        QCOMPARE(paperSizeMm(dialog.choice().setup), QSizeF(250, 100));
        // The boxes follow the sheet as it lies: turning 10 x 25 cm makes the width box read 25.
        QCOMPARE(dialog.findChild<QDoubleSpinBox*>(u"paperWidth"_s)->value(), 25.0);
    }
};

QTEST_MAIN(TestReportDialogs)
#include "tst_reportdialogs.moc"
