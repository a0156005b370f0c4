// `tervano-cli verificar` on a good table, a missing one, a damaged one and one whose index is
// older than the table: what it reports and whether a clerk can work.
#include "clifixture.h"
#include "devkit/indexwriter.h"
#include "support/testfiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace tervano;
using namespace tervano::testing;

namespace {

// The table with the header's structural-index flag set and its .cdx on pa_arrec beside it.
bool writeIndexedTable(const CliFolder& folder, const std::vector<QStringList>& records)
{
    QByteArray table = arrecWriter().table(records);
    // Only the lowest bit is set and the others are kept. Without it the .cdx is reported as not
    // used, which is what the "unflagged" row checks.
    table[28] = char(table[28] | 0x01);
    if (!folder.writeIni("[Path]\r\nArrec=" + folder.tablePath().toUtf8() + "\r\n") ||
        !tervano::devkit::DbfWriter::writeFile(folder.tablePath(), table))
        return false;
    tervano::devkit::CdxTagSpec tag;
    tag.name = "PA_ARREC";
    tag.expression = "PA_ARREC";
    // The key length is the width of PA_ARREC in arrecWriter; the two must change together.
    tag.keys = tervano::devkit::IndexKeys(20);
    // Record numbers in a table start at 1, hence i + 1.
    for (size_t i = 0; i < records.size(); ++i)
        tag.keys.add(records[i].first().toLatin1(), quint32(i + 1), ' ');
    QFile out(folder.path(u"arrec.cdx"_s));
    // ReadWrite alone would keep the bytes of an older file, so it is truncated too.
    return out.open(QIODevice::ReadWrite | QIODevice::Truncate) && tervano::devkit::writeCdx(out, {tag});
}

// The time can be set only on an open file, and ReadWrite opens it without emptying it.
bool setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

// Two records make the 530 bytes the report must show: 32 for the header, 10 × 32 for the fields,
// 1 to end them, 2 × 88 for the records and 1 at the end of the file.
const std::vector<QStringList> kRecords = {arrecRecord(u"100"_s, u"000001"_s),
                                           arrecRecord(u"200"_s, u"000002"_s)};

} // namespace

// One data-driven test: a row names a desk, desk() lays out that desk's files and printers, runs
// the command once and checks the report, the status and that the configuration is unchanged.
class TestVerificar : public QObject
{
    Q_OBJECT

private slots:
    // The lines are regular expressions, so literal brackets are escaped; the absent texts are
    // plain. Status 0 goes with the closing line that the clerk can work, and 1 with a "PROBLEMA".
    void desk_data()
    {
        QTest::addColumn<QString>("desk");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("lines"); // in this order in the report
        QTest::addColumn<QStringList>("absent");

        QTest::newRow("good table, index used")
            << u"good"_s << 0
            << QStringList{u"  Codificação: UTF-8\n"_s,
                           u"  Indice: \\(não definida\\)\n"_s,
                           u"  Tamanho: 530 bytes\n"_s,
                           u"  Formato: dBase III sem memo \\(byte de versão 0x03\\)\n"_s,
                           u"  Registros: 2\n"_s,
                           u"  Página de código: windows-1252 "_s,
                           u"  Índice usado: .*arrec.cdx \\(tag PA_ARREC\\)\n"_s,
                           u"  Busca por 99999999999 \\(em nenhum registro\\): [\\d,]+ ms"_s,
                           u"  A mesma busca lendo a tabela inteira: [\\d,]+ ms\n"_s,
                           u"  Balcão \\(padrão\\): aceita A4 retrato\n"_s,
                           u"  Etiquetas: não aceita A4 retrato\n"_s,
                           u"Resultado: o atendente pode trabalhar.\n"_s}
            << QStringList{u"PROBLEMA"_s};
        // An index that cannot be used is no problem for the clerk: the report names the reason
        // and the status stays 0.
        QTest::newRow("stale index")
            << u"stale"_s << 0
            << QStringList{u"  Índice: não usado; .*arrec.cdx é mais antigo que a tabela\n"_s,
                           u"Resultado: o atendente pode trabalhar.\n"_s}
            << QStringList{u"PROBLEMA"_s, u"Índice usado"_s};
        QTest::newRow("a .cdx the header does not announce")
            << u"unflagged"_s << 0
            << QStringList{u"  Índice: não usado; há arrec.cdx junto da tabela, mas o cabeçalho da tabela "
                           u"não diz que "
                           "ela tem índice estrutural\n"_s,
                           u"Resultado: o atendente pode trabalhar.\n"_s}
            << QStringList{u"PROBLEMA"_s};
        QTest::newRow("missing table")
            << u"missing"_s << 1
            << QStringList{u"  PROBLEMA: a tabela não existe nesse caminho; corrija a chave Arrec do tervano.ini\n"_s}
            << QStringList{u"Resultado: o atendente pode trabalhar"_s, u"Tamanho"_s};
        QTest::newRow("damaged table")
            << u"damaged"_s << 1 << QStringList{u"  PROBLEMA: a tabela está danificada: "_s}
            << QStringList{u"Resultado: o atendente pode trabalhar"_s};
        // The table and index are good, so the printers alone turn the status to 1.
        QTest::newRow("no printer takes the sheet's paper")
            << u"no A4"_s << 1
            << QStringList{u"  Balcão \\(padrão\\): não aceita A4 retrato\n"_s,
                           u"  PROBLEMA: nenhuma impressora aceita A4 retrato, o papel da ficha\n"_s}
            << QStringList{u"Resultado: o atendente pode trabalhar"_s};
        // The 0,2 s is the 200 ms wait set in desk(). No size may appear, since the answer came
        // too late.
        QTest::newRow("a server that does not answer")
            << u"slow"_s << 1
            << QStringList{u"  PROBLEMA: o servidor ou a pasta da tabela não respondeu em 0,2 s; verifique a "
                           u"rede e o "
                           "compartilhamento\n"_s}
            << QStringList{u"Tamanho"_s, u"Resultado: o atendente pode trabalhar"_s};
        // The index named here does not exist, yet the desk still counts as able to work.
        QTest::newRow("configuration in UTF-16, as Notepad may save it")
            << u"utf16"_s << 0
            << QStringList{u"  Codificação: UTF-16 LE com BOM\n"_s, u"  Arrec: .*arrec.dbf\n"_s,
                           u"  Indice: arrec.ntx\n"_s, u"Resultado: o atendente pode trabalhar.\n"_s}
            << QStringList{u"PROBLEMA"_s};
        // The path is written one byte to a letter; its ç and ã, 0xE7 and 0xE3, are not valid
        // UTF-8 together, so the file has to be read as Windows-1252.
        QTest::newRow("configuration in Windows-1252")
            << u"ansi"_s << 1
            << QStringList{u"  Codificação: Windows-1252\n"_s, u"  Arrec: .*tributação.dbf\n"_s,
                           u"  PROBLEMA: a tabela não existe nesse caminho"_s}
            << QStringList{u"Resultado: o atendente pode trabalhar"_s};
        // desk() has no branch for this row, so the folder is left without configuration or table.
        QTest::newRow("no configuration file")
            << u"no ini"_s << 1
            << QStringList{u"  O arquivo não existe; ao abrir, a janela o cria com Arrec=.*arrec.dbf\n"_s,
                           u"  PROBLEMA: a tabela não existe nesse caminho"_s}
            << QStringList{u"Codificação"_s};
    }

    void desk()
    {
        QFETCH(QString, desk);
        QFETCH(int, status);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, absent);

        CliFolder folder;
        if (desk == u"good"_s || desk == u"stale"_s || desk == u"no A4"_s || desk == u"slow"_s ||
            desk == u"unflagged"_s) {
            QVERIFY(writeIndexedTable(folder, kRecords));
            if (desk == u"unflagged"_s) {
                // Clears the flag again but leaves the .cdx beside the table.
                QByteArray bytes = readAll(folder.tablePath());
                bytes[28] = 0;
                QVERIFY(writeAll(folder.tablePath(), bytes));
            }
            // Read after the last write to the table. Index times are set from it, not from the
            // clock: 60 s earlier is stale, 1 s later is current.
            const QDateTime tableTime = QFileInfo(folder.tablePath()).lastModified();
            QVERIFY(setModified(folder.path(u"arrec.cdx"_s),
                                desk == u"stale"_s ? tableTime.addSecs(-60) : tableTime.addSecs(1)));
        } else if (desk == u"utf16"_s) {
            QVERIFY(folder.writeTable(kRecords));
            // Replaces the UTF-8 configuration that writeTable has just written.
            QVERIFY(folder.writeIni(
                utf16(u"[Path]\r\nArrec=%1\r\nIndice=arrec.ntx\r\n"_s.arg(folder.tablePath()), true)));
        } else if (desk == u"ansi"_s) {
            QVERIFY(
                folder.writeIni("[Path]\r\nArrec=" + folder.path(u"tributação.dbf"_s).toLatin1() + "\r\n"));
        } else if (desk == u"missing"_s) {
            QVERIFY(folder.writeIni("[Path]\r\nArrec=" + folder.path(u"outra.dbf"_s).toUtf8() + "\r\n"));
        } else if (desk == u"damaged"_s) {
            QVERIFY(folder.writeTable(kRecords));
            // A record length of 0 in the header: no record can be placed.
            QByteArray bytes = readAll(folder.tablePath());
            // Both bytes belong to one 16-bit length, 88 for this table, so both are cleared.
            bytes[10] = 0;
            bytes[11] = 0;
            QVERIFY(writeAll(folder.tablePath(), bytes));
        }
        if (desk == u"no A4"_s)
            folder.printers.takingA4.clear();
        // The file system's answer arrives long after the wait: the report must not wait for it.
        if (desk == u"slow"_s) {
            folder.serverWaitMs = 200;
            folder.lookAtTable = [](const QString&) {
                QThread::sleep(3);
                return cli::TableLook{true, 1000};
            };
        }
        QElapsedTimer timer;
        // Started after the files are laid out, so their writing is not counted in the slow row's
        // limit.
        timer.start();
        const QString iniPath = QDir(folder.programFolder()).filePath(u"tervano.ini"_s);
        const QByteArray iniBefore = readAll(iniPath);

        const CliRun run = folder.run({u"verificar"_s});
        // Each search starts where the previous match ended, so a line that is present but too
        // early counts as missing.
        qsizetype from = 0;
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = QRegularExpression(line).match(run.out, from);
            QVERIFY2(match.hasMatch(), qPrintable(u"missing or out of order: "_s + line + u"\n"_s + run.out));
            from = match.capturedEnd();
        }
        for (const QString& text : absent)
            QVERIFY2(!run.out.contains(text), qPrintable(text + u"\n"_s + run.out));
        // Checked after the texts, whose failure message shows the whole report.
        QCOMPARE(run.status, status);
        // The answer takes 3 s, so a run under 2.5 s cannot have waited for it.
        if (desk == u"slow"_s)
            QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
        // The check writes nothing, not even the default the window would write.
        QCOMPARE(readAll(iniPath), iniBefore);
        // For the row without a configuration nothing was read before, so the file must still not
        // exist.
        QCOMPARE(QFileInfo::exists(iniPath), !iniBefore.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVerificar)
#include "tst_verificar.moc"
