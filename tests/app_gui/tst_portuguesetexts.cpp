// Qt's own texts in the standard dialogs (their buttons, the file and print dialogs) come in
// Brazilian Portuguese: from the system's Qt on Linux, from the copy built into the program on
// Windows.
#include "app_gui/shellapplication.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

class TestPortugueseTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void standardButtons_data();
    void standardButtons();
};

void TestPortugueseTexts::initTestCase()
{
    tervano::app::installPortugueseTranslations(*QCoreApplication::instance());
}

void TestPortugueseTexts::standardButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("yes") << int(QMessageBox::Yes) << u"&Sim"_s;
    QTest::newRow("no") << int(QMessageBox::No) << u"&Não"_s;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << u"Cancelar"_s;
    QTest::newRow("save") << int(QMessageBox::Save) << u"Salvar"_s;
    QTest::newRow("close") << int(QMessageBox::Close) << u"Fechar"_s;
}

void TestPortugueseTexts::standardButtons()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    QMessageBox box(QMessageBox::Question, u"Tervano"_s, u"?"_s, QMessageBox::StandardButton(button));
    QVERIFY(box.button(QMessageBox::StandardButton(button)));
    QCOMPARE(box.button(QMessageBox::StandardButton(button))->text(), text);
}

QTEST_MAIN(TestPortugueseTexts)
#include "tst_portuguesetexts.moc"
