#pragma once
// What the tests of the window over a slow or silent table share: a table whose last record
// is the one searched, the boxes it fills, the read's progress window, and a search typed in.
#include "windowfixture.h"

#include "devkit/dbfwriter.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

// A table of `records` records (about 100 bytes each, so a megabyte-block scan reads many
// blocks), the last of them number 20110000123.
inline QByteArray lastRecordTable(int records)
{
    using namespace Qt::StringLiterals;
    const std::vector<tervano::devkit::DbfFieldSpec> fields = {
        {"PA_ARREC", 'C', 14, 0}, {"DB_COD", 'C', 14, 0},  {"DB_UNID", 'C', 14, 0}, {"DB_TRIB", 'C', 14, 0},
        {"DB_ANO", 'C', 14, 0},   {"DB_STRIB", 'N', 4, 0}, {"PA_PARC", 'C', 14, 0}, {"PA_VRPARC", 'N', 12, 2},
        {"PA_DTVENC", 'D', 8, 0}, {"PA_DTEMI", 'D', 8, 0}};
    std::vector<QStringList> rows(size_t(records - 1),
                                  {u"20110000001"_s, u"000001"_s, u"01.02.001"_s, u"ISS"_s, u"2011"_s, u"0"_s,
                                   u"1"_s, u"10.00"_s, u"20110310"_s, u"20110225"_s});
    rows.push_back({u"20110000123"_s, u"000123"_s, u"01.02.003"_s, u"IPTU"_s, u"2011"_s, u"0"_s, u"1"_s,
                    u"1234.56"_s, u"20110310"_s, u"20110225"_s});
    return tervano::devkit::DbfWriter(fields).table(rows);
}

// The boxes number 20110000123 fills.
inline const QStringList kLastRecordBoxes = {
    QStringLiteral("000123"),   QStringLiteral("01.02.003"),  QStringLiteral("IPTU"),
    QStringLiteral("2011"),     QStringLiteral("0"),          QStringLiteral("1"),
    QStringLiteral("1.234,56"), QStringLiteral("10/03/2011"), QStringLiteral("25/02/2011")};

// The progress window of a read, when one is shown.
inline QDialog* progressWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QStringLiteral("ReadProgress") && top->isVisible())
            return qobject_cast<QDialog*>(top);
    return nullptr;
}

// Types the number and presses Buscar; returns when the search handler has.
inline void typeAndSearch(WindowFixture& f, const QString& number)
{
    f.numberBox()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(f.numberBox(), number);
    QTest::keyClick(f.numberBox(), Qt::Key_Return);
    QTest::keyClick(f.button(QStringLiteral("BtnBuscar")), Qt::Key_Return);
}
