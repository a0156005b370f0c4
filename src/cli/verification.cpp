/*
 * Checks whether a clerk can work at this desk and prints the findings in Portuguese. verifyDesk
 * goes from the configuration to the table, then to a timed search and the printers; the
 * configuration gives the table's path and index entry, and the table's header serves the search.
 * A problem makes the result false, but the report goes on as long as the next part has what it
 * needs. It stops early when the program's folder cannot be read, the server does not answer, or
 * the table is missing, cannot be opened or has a header that cannot be parsed.
 */
#include "cli/verification.h"

#include "app/profiletext.h"
#include "common/failure.h"
#include "dbf/codepage.h"
#include "dbf/dbfheader.h"
#include "lookup/collectiontable.h"
#include "lookup/indexlookup.h"
#include "lookup/keymatcher.h"
#include "lookup/recordscanner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <future>
#include <thread>

using namespace Qt::StringLiterals;

namespace tervano::cli {

namespace {

const QString kPathSection = u"Path"_s;
const QString kKeyField = u"pa_arrec"_s;

// Looks at the file from another thread: a server that does not answer holds that thread,
// never the report. The thread is left behind when it does not come back in time.
std::optional<TableLook> lookWithin(const std::function<TableLook(const QString&)>& look, const QString& path,
                                    int waitMs)
{
    // Shared with the thread, which also takes its own copies of look and path: it may outlive
    // this call, and a late answer must still find a promise to fill.
    auto promise = std::make_shared<std::promise<TableLook>>();
    std::future<TableLook> answer = promise->get_future();
    std::thread([promise, look, path] { promise->set_value(look(path)); }).detach();
    // A future taken from a promise does not wait in its destructor, unlike one from std::async,
    // so giving up here returns at once.
    if (answer.wait_for(std::chrono::milliseconds(waitMs)) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}

QString formatName(const dbf::DbfHeader& header)
{
    QString name;
    switch (header.version) {
    case 0x03:
        name = u"dBase III sem memo"_s;
        break;
    case 0x83:
        name = u"dBase III com memo"_s;
        break;
    case 0x8B:
        name = u"dBase IV com memo"_s;
        break;
    case 0xF5:
        name = u"FoxPro com memo"_s;
        break;
    case 0x30:
    case 0x31:
    case 0x32:
        name = u"Visual FoxPro"_s;
        break;
    default:
        name = u"xBase"_s;
        break;
    }
    // The byte is padded to two hexadecimal digits, so version 3 reads "0x03". It is shown for
    // known formats too, and for an unlisted one it is all that tells it apart.
    return u"%1 (byte de versão 0x%2)"_s.arg(name).arg(int(header.version), 2, 16, QChar(u'0'));
}

// Why the search had no index to try: the .cdx counts only when the header says the table has
// one, an .ntx only when the configuration names it.
QString noIndexReason(const QString& tablePath, const dbf::DbfHeader& header)
{
    const QFileInfo table(tablePath);
    // completeBaseName() cuts only the last suffix: for "a.b.dbf" the names sought are "a.b.cdx"
    // and "a.b.ntx". QDir matches name filters without regard to case, so the suffix tests below
    // do the same.
    const QStringList beside = table.dir().entryList(
        {table.completeBaseName() + u".cdx"_s, table.completeBaseName() + u".ntx"_s}, QDir::Files);
    for (const QString& name : beside) {
        if (name.endsWith(u".cdx"_s, Qt::CaseInsensitive) && !header.productionIndex)
            return u"há %1 junto da tabela, mas o cabeçalho da tabela não diz que ela tem índice estrutural"_s
                .arg(name);
        if (name.endsWith(u".ntx"_s, Qt::CaseInsensitive))
            return u"há %1 junto da tabela, mas um .ntx só é usado quando a chave Indice do tervano.ini o nomeia"_s
                .arg(name);
    }
    return u"nenhum índice junto da tabela nem na chave Indice do tervano.ini"_s;
}

QString millis(qint64 nanoseconds)
{
    // Nanoseconds to milliseconds with one decimal and the Brazilian comma: 2340000 gives "2,3
    // ms".
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(double(nanoseconds) / 1e6, 'f', 1) +
           u" ms"_s;
}

// A number no record holds, found by asking the table itself.
std::optional<QString> absentNumber(lookup::CollectionTable& table)
{
    // Returns the first candidate whose search yields no record, and nothing when all four are in
    // the table. A failed search is not caught here; it reaches the try block of verifyDesk. The
    // table is left open on the last candidate tried.
    for (const QString& candidate : {u"99999999999"_s, u"99999999998"_s, u"1"_s, u"2"_s}) {
        table.close();
        table.open(lookup::SearchCondition{kKeyField, candidate});
        if (table.recordCount() == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace

// Each way out flushes the stream first, so the text is delivered even when the report stops
// early. The closing result line is written only when the report runs to its end.
bool verifyDesk(const CliServices& services, QTextStream& out)
{
    bool canWork = true;
    // Nothing sets canWork back to true, so a single problem decides the result.
    const auto problem = [&](const QString& text) {
        out << u"  PROBLEMA: "_s << text << u'\n';
        canWork = false;
    };

    // The configuration, read as the window reads it, never written.
    out << u"Configuração\n"_s;
    if (services.folders.executableFolder.isEmpty()) {
        problem(app::unreadableFolderMessage(services.folders.shownExecutableFolder));
        out.flush();
        return false;
    }
    const QString iniPath = app::configurationPath(services.folders);
    const QString defaultTable =
        QDir(services.folders.executableFolder).filePath(QString::fromUtf16(app::defaultTableFileName));
    // Stays in force when the configuration is absent, cannot be read or lacks Arrec, so the table
    // is still checked in those cases.
    QString dataPath = defaultTable;
    QString indexEntry;
    out << u"  Arquivo: "_s << QDir::toNativeSeparators(iniPath) << u'\n';
    QFile ini(iniPath);
    if (!QFileInfo(iniPath).isFile()) {
        out << u"  O arquivo não existe; ao abrir, a janela o cria com Arrec=%1\n"_s.arg(
            QDir::toNativeSeparators(defaultTable));
    } else if (!ini.open(QIODevice::ReadOnly)) {
        problem(u"não foi possível ler o arquivo: %1"_s.arg(ini.errorString()));
    } else {
        const QByteArray content = ini.readAll();
        out << u"  Codificação: "_s << app::profiletext::encodingName(content) << u'\n';
        if (const auto arrec = app::profiletext::value(content, kPathSection, u"Arrec"_s)) {
            dataPath = *arrec;
            out << u"  Arrec: "_s << dataPath << u'\n';
        } else {
            out << u"  Sem a chave Arrec; ao abrir, a janela grava Arrec=%1\n"_s.arg(
                QDir::toNativeSeparators(defaultTable));
        }
        // A missing key and an empty value come out the same, and both are shown as not defined.
        indexEntry = app::profiletext::value(content, kPathSection, u"Indice"_s).value_or(QString());
        out << u"  Indice: "_s << (indexEntry.isEmpty() ? u"(não definida)"_s : indexEntry) << u'\n';
    }

    // The table: the folder's answer first, within a bounded wait.
    const QString tablePath = QDir(services.folders.workingDirectory).filePath(dataPath);
    // QDir::filePath joins a relative Arrec to the working directory and leaves an absolute one as
    // it is.
    out << u"Tabela\n  Caminho: "_s << QDir::toNativeSeparators(tablePath) << u'\n';
    QElapsedTimer timer;
    timer.start();
    // Must come before the direct file calls below: those run on this thread with no time limit,
    // and a silent server would hold the whole report.
    const std::optional<TableLook> look = lookWithin(services.lookAtTable, tablePath, services.serverWaitMs);
    if (!look) {
        // The wait is shown in seconds with up to three significant digits: 5000 gives "5" and
        // 2500 gives "2,5".
        problem(
            u"o servidor ou a pasta da tabela não respondeu em %1 s; verifique a rede e o compartilhamento"_s
                .arg(QLocale(QLocale::Portuguese, QLocale::Brazil)
                         .toString(services.serverWaitMs / 1000.0, 'g', 3)));
        out.flush();
        return false;
    }
    out << u"  O servidor respondeu em "_s << millis(timer.nsecsElapsed()) << u'\n';
    if (!look->isFile) {
        problem(u"a tabela não existe nesse caminho; corrija a chave Arrec do tervano.ini"_s);
        out.flush();
        return false;
    }
    out << u"  Tamanho: "_s << QLocale(QLocale::Portuguese, QLocale::Brazil).toString(look->size)
        << u" bytes\n"_s;

    QFile file(tablePath);
    if (!file.open(QIODevice::ReadOnly)) {
        problem(u"não foi possível abrir a tabela: %1"_s.arg(file.errorString()));
        out.flush();
        return false;
    }
    // The fixed part of a dBASE header takes 32 bytes and tells the full length. A header of 97
    // bytes then needs a second read of 65.
    QByteArray head = file.read(32);
    const int headerLength = dbf::dbfHeaderLength(head);
    if (headerLength > 32)
        head += file.read(headerLength - 32);
    dbf::DbfHeader header;
    try {
        // The size is the one from the timed look, and the scan below uses it too, so both reckon
        // with the same table even if it grows meanwhile.
        header = dbf::parseDbfHeader(head, look->size);
    } catch (const dbf::DamagedTable& damage) {
        problem(u"a tabela está danificada: %1"_s.arg(damage.reason));
        out.flush();
        return false;
    }
    out << u"  Formato: "_s << formatName(header) << u'\n';
    out << u"  Registros: "_s << header.recordCount << u'\n';
    // Caught on its own, so a code page that cannot be settled is reported and the search and
    // printers still get their turn.
    try {
        const dbf::CodePage codePage = dbf::codePageForTable(tablePath, header.languageDriver);
        out << u"  Página de código: "_s << QString::fromLatin1(codePage.name) << u" ("_s << codePage.source
            << u")\n"_s;
        if (!codePage.ignored.isEmpty())
            out << u"    "_s << codePage.ignored << u'\n';
    } catch (const common::Failure& failure) {
        problem(failure.message());
    }
    // This damage did not stop the parser, so it is reported and the window's search still runs.
    if (!header.damage.isEmpty())
        problem(u"a tabela está danificada: %1"_s.arg(header.damage));

    // The window's search for a number no record holds: through the index, then the scan.
    out << u"Busca\n"_s;
    lookup::CollectionTable table(u"t1"_s);
    table.setTablePath(tablePath);
    table.setIndexFiles(lookup::splitIndexEntry(indexEntry));
    try {
        const std::optional<QString> absent = absentNumber(table);
        if (!absent) {
            out << u"  Nenhum número de teste ficou fora da tabela; tempos não medidos\n"_s;
        } else {
            // absentNumber left the table open on this very number. Closing it and opening it
            // again runs the search anew, and both steps are in the measured time.
            timer.restart();
            table.close();
            table.open(lookup::SearchCondition{kKeyField, *absent});
            // Read before the report lines are written, which keeps the output out of the figure.
            const qint64 searchNs = timer.nsecsElapsed();
            const lookup::IndexSearchReport& report = table.indexReport();
            if (!report.indexPath.isEmpty()) {
                out << u"  Índice usado: "_s << QDir::toNativeSeparators(report.indexPath);
                if (!report.tag.isEmpty())
                    out << u" (tag "_s << QString::fromLatin1(report.tag) << u')';
                out << u'\n';
            } else {
                // The reason given by the search itself comes first; the folder is examined only
                // when it gave none.
                out << u"  Índice: não usado; "_s
                    << (report.fallback.isEmpty() ? noIndexReason(tablePath, header) : report.fallback)
                    << u'\n';
            }
            out << u"  Busca por %1 (em nenhum registro): %2 como a janela busca\n"_s.arg(*absent,
                                                                                          millis(searchNs));

            // The scan relies on the field's place and the lengths in the header, so it is left
            // out when the field is missing or the layout is damaged. The report goes on without
            // that figure.
            const int field = header.fieldIndex(kKeyField);
            if (field >= 0 && !header.layoutDamaged) {
                const dbf::CodePage codePage = dbf::codePageForTable(tablePath, header.languageDriver);
                const lookup::KeyMatcher matcher =
                    lookup::KeyMatcher::forField(header, field, *absent, codePage.name);
                // Started after the matcher is built, so only the scan is timed. As no record
                // holds the number, no match can end it early.
                timer.restart();
                const lookup::ScanResult scan =
                    lookup::scanRecords(file, header.headerLength, header.recordsToRead(look->size),
                                        header.recordLength, matcher);
                // A read error comes back in the result and is not thrown, so the catch below
                // would not see it.
                if (scan.readError.isEmpty())
                    out << u"  A mesma busca lendo a tabela inteira: "_s << millis(timer.nsecsElapsed())
                        << u'\n';
                else
                    problem(u"erro ao ler a tabela: %1"_s.arg(scan.readError));
            }
        }
    } catch (const common::Failure& failure) {
        // Ends only the search part; the printers are still checked.
        problem(failure.message());
    }

    // The printers, each asked for the sheet's paper.
    out << u"Impressoras\n"_s;
    const QStringList printers = services.printers.names();
    const QString defaultPrinter = services.printers.defaultName();
    bool anyTakesA4 = false;
    for (const QString& name : printers) {
        // Every printer is asked, even after one has accepted, because each gets its own line.
        const bool takes = services.printers.takesA4Portrait(name);
        anyTakesA4 = anyTakesA4 || takes;
        out << u"  "_s << name << (name == defaultPrinter ? u" (padrão)"_s : QString()) << u": "_s
            << (takes ? u"aceita A4 retrato"_s : u"não aceita A4 retrato"_s) << u'\n';
    }
    // The empty list is tested first, since anyTakesA4 is false then too and the message about
    // paper would appear instead. One printer that takes A4 is enough, whether or not it is the
    // default.
    if (printers.isEmpty())
        problem(u"nenhuma impressora instalada; as fichas só podem ser exportadas em PDF"_s);
    else if (!anyTakesA4)
        problem(u"nenhuma impressora aceita A4 retrato, o papel da ficha"_s);

    out << (canWork ? u"Resultado: o atendente pode trabalhar.\n"_s
                    : u"Resultado: há problemas; o atendente não pode trabalhar.\n"_s);
    out.flush();
    return canWork;
}

} // namespace tervano::cli
