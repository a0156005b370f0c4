// Damaged tables, built from a generated collection table by cutting and overwriting its
// bytes: what the search answers or the exact message it gives, the same message from the
// dump, and a table that another program changes between two searches.
#include "support/memorydevice.h"

#include "common/failure.h"
#include "dbf/dbfbytes.h"
#include "dbf/tablefile.h"
#include "devkit/arrecsample.h"
#include "devkit/dbfwriter.h"
#include "devkit/tabledump.h"
#include "lookup/collectiontable.h"
#include "lookup/keymatcher.h"
#include "lookup/recordscanner.h"
#include "system/asnobody.h"
#include "system/specialfiles.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::dbf;
using namespace tervano::devkit;
using tervano::testing::MemoryDevice;

namespace {

// Ten records of the sample table; the key of record i is arrecSampleNumber(i).
constexpr qint64 kRecords = 10;

QByteArray sampleTable()
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    writeArrecSample(out, ArrecSampleOptions{kRecords, false, 3});
    return bytes;
}

const DbfWriter& sampleWriter()
{
    static const DbfWriter writer = arrecSampleWriter(false);
    return writer;
}

int headerLength()
{
    return sampleWriter().headerLength();
}
int recordLength()
{
    return sampleWriter().recordLength();
}
int recordAt(int index)
{
    return headerLength() + index * recordLength();
}

// Offset of a field inside a record of the sample table.
int fieldOffset(const char* name)
{
    const QByteArray table = sampleTable();
    for (int at = 32, offset = 1; at + 32 <= headerLength(); at += 32) {
        if (qstrncmp(table.constData() + at, name, 11) == 0)
            return offset;
        offset += static_cast<quint8>(table[at + 16]);
    }
    return -1;
}

QByteArray with(QByteArray bytes, int at, QByteArrayView replacement)
{
    bytes.replace(at, replacement.size(), replacement.toByteArray());
    return bytes;
}

QByteArray withU16(QByteArray bytes, int at, quint16 value)
{
    tervano::dbf::bytes::putLe16(bytes, at, value);
    return bytes;
}

QByteArray withU32(QByteArray bytes, int at, quint32 value)
{
    tervano::dbf::bytes::putLe32(bytes, at, value);
    return bytes;
}

// The search's answer: "<count> | <fields>" (by default DB_COD, PA_VRPARC and PA_DTVENC) or
// the failure's message with the table's path written as <table>. The table is the file at
// `path`, or the bytes of `device` named by `path`.
QString searchText(const QString& path, const QString& key, QIODevice* device = nullptr,
                   const QStringList& fields = {u"db_cod"_s, u"pa_vrparc"_s, u"pa_dtvenc"_s})
{
    CollectionTable t(u"t1"_s);
    t.setTablePath(path);
    try {
        const SearchCondition condition{u"pa_arrec"_s, key};
        if (device)
            t.open(*device, condition);
        else
            t.open(condition);
        QStringList parts{QString::number(t.recordCount())};
        for (const QString& field : fields) {
            parts << std::visit(
                tervano::dbf::Overloaded{[](std::monostate) { return u"blank"_s; },
                                         [](const QString& text) { return text; },
                                         [](qint64 whole) { return QString::number(whole); },
                                         [](double real) { return QString::number(real); },
                                         [](QDate date) { return date.toString(Qt::ISODate); },
                                         [](const auto&) { return u"other"_s; }},
                t.fieldByName(field));
        }
        return parts.join(u" | "_s);
    } catch (const tervano::common::Failure& failure) {
        QString message = failure.message();
        return message.replace(QDir::toNativeSeparators(path), u"<table>"_s);
    }
}

// A table file whose reads fail once `failAt` bytes have been handed out, as on a failing
// disk or a share that went away, with the reason the system gives then.
class FailingDevice : public MemoryDevice
{
public:
    FailingDevice(QByteArray bytes, qint64 failAt) : MemoryDevice(std::move(bytes)), m_failAt(failAt) {}

protected:
    qint64 prepareRead(qint64 at, qint64 maxSize) override
    {
        if (at >= m_failAt) {
            setErrorString(u"erro de entrada e saída (disco ou rede com falha)"_s);
            return -1;
        }
        return std::min(available(at, maxSize), m_failAt - at);
    }

private:
    qint64 m_failAt;
};

// A table that another program rewrites in place while it is read: the first read that
// touches the record at `at` (the scan's) sees a torn mix, half the first version and half the
// second; the next reads alternate between the two until `changes` reads, after which the
// record holds still as version `changes % 2`.
class RewrittenDevice : public MemoryDevice
{
public:
    RewrittenDevice(QByteArray bytes, qint64 at, QByteArray first, QByteArray second, int changes)
        : MemoryDevice(std::move(bytes)), m_at(at), m_versions{std::move(first), std::move(second)},
          m_changes(changes)
    {
    }

protected:
    qint64 prepareRead(qint64 at, qint64 maxSize) override
    {
        const qint64 n = available(at, maxSize);
        const qint64 length = m_versions[0].size();
        if (at < m_at + length && at + n > m_at) {
            QByteArray record;
            if (m_reads == 0)
                record = m_versions[0].left(length / 2) + m_versions[1].mid(length / 2);
            else
                record = m_versions[(m_reads < m_changes ? m_reads : m_changes) % 2];
            ++m_reads;
            m_bytes.replace(m_at, length, record);
        }
        return n;
    }

private:
    qint64 m_at;
    QByteArray m_versions[2];
    int m_changes;
    int m_reads = 0;
};

// A table another program copies over while it is read, as `cp new.dbf arrec.dbf` does: once
// `cutAfter` bytes have been read since the file was last whole, it is cut to the first
// `cutTo` bytes of the new copy until a read finds its end, and then holds the whole new
// copy. This happens `cuts` times.
class CopiedOverDevice : public MemoryDevice
{
public:
    CopiedOverDevice(QByteArray before, QByteArray after, qint64 cutAfter, qint64 cutTo, int cuts)
        : MemoryDevice(std::move(before)), m_after(std::move(after)), m_cutAfter(cutAfter), m_cutTo(cutTo),
          m_cuts(cuts)
    {
    }

protected:
    qint64 prepareRead(qint64 at, qint64 maxSize) override
    {
        if (!m_cut && m_cuts > 0 && m_readSinceWhole >= m_cutAfter) {
            m_cut = true;
            --m_cuts;
            m_bytes = m_after.left(m_cutTo);
        }
        const qint64 n = available(at, maxSize);
        m_readSinceWhole += n;
        if (m_cut && n == 0) {
            m_cut = false;
            m_bytes = m_after;
            m_readSinceWhole = 0;
        }
        return n;
    }

private:
    QByteArray m_after;
    qint64 m_cutAfter;
    qint64 m_cutTo;
    int m_cuts;
    bool m_cut = false;
    qint64 m_readSinceWhole = 0;
};

// A table being written while the search looks at it: each reading of it from the start (a
// seek to 0) finds the next of `stages`, the last of which stays.
class GrowingDevice : public MemoryDevice
{
public:
    explicit GrowingDevice(QList<QByteArray> stages)
        : MemoryDevice(stages.first()), m_stages(std::move(stages))
    {
    }
    bool seek(qint64 at) override
    {
        if (at == 0 && m_read) {
            m_stage = std::min<qsizetype>(m_stage + 1, m_stages.size() - 1);
            m_bytes = m_stages[m_stage];
        }
        m_read = false;
        return QIODevice::seek(at);
    }

protected:
    qint64 prepareRead(qint64 at, qint64 maxSize) override
    {
        m_read = true;
        return available(at, maxSize);
    }

private:
    QList<QByteArray> m_stages;
    qsizetype m_stage = 0;
    bool m_read = false;
};

// A Visual FoxPro table: PA_ARREC V(12), DB_COD N(4), PA_VRPARC N(8,2), PA_DTVENC D,
// _NullFlags; bit 0 of the flags says PA_ARREC's last byte holds its length.
QByteArray foxProVarcharTable(const QList<std::pair<QByteArray, QByteArray>>& keysAndCodes,
                              const QList<quint8>& flags)
{
    const int recordLength = 1 + 12 + 4 + 8 + 8 + 1;
    QByteArray b(32 + 5 * 32 + 1 + 263, '\0');
    b[0] = 0x30;
    tervano::dbf::bytes::putLe32(b, 4, quint32(keysAndCodes.size()));
    tervano::dbf::bytes::putLe16(b, 8, quint16(b.size()));
    tervano::dbf::bytes::putLe16(b, 10, recordLength);
    b[29] = 0x03;
    const struct
    {
        const char* name;
        char type;
        int length, decimals;
    } fields[] = {{"PA_ARREC", 'V', 12, 0},
                  {"DB_COD", 'N', 4, 0},
                  {"PA_VRPARC", 'N', 8, 2},
                  {"PA_DTVENC", 'D', 8, 0},
                  {"_NullFlags", '0', 1, 0}};
    for (int i = 0; i < 5; ++i) {
        char* d = b.data() + 32 + 32 * i;
        std::memcpy(d, fields[i].name, qstrlen(fields[i].name));
        d[11] = fields[i].type;
        d[16] = char(fields[i].length);
        d[17] = char(fields[i].decimals);
    }
    b[32 + 5 * 32] = 0x0D;
    for (qsizetype i = 0; i < keysAndCodes.size(); ++i)
        b += ' ' + keysAndCodes[i].first.leftJustified(12, ' ', true) +
             keysAndCodes[i].second.rightJustified(4, ' ') + "   12.50" + "20240131" + char(flags[i]);
    return b + '\x1A';
}
} // namespace

class TestDamagedTables : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void damaged_data();
    void damaged();
    void dumpGivesTheSameMessage_data() { damaged_data(); }
    void dumpGivesTheSameMessage();
    void shortDBase2TableReadsItsFields();
    void changedBetweenSearches();
    void specialFiles_data();
    void specialFiles();
    void readErrors_data();
    void readErrors();
    void unreadableFile();
    void foxProVarcharKey();
    void recordRewrittenDuringTheSearch_data();
    void recordRewrittenDuringTheSearch();
    void copiedOverDuringTheSearch_data();
    void copiedOverDuringTheSearch();
    void beingWrittenWhenOpened_data();
    void beingWrittenWhenOpened();
    void harbourTables_data();
    void harbourTables();
    void codePageFiles_data();
    void codePageFiles();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void TestDamagedTables::init()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(u"arrec.dbf"_s);
    QFile::remove(m_path);
}

void TestDamagedTables::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("answer");
    // What the dump makes of the file: "throws" (with the search's message), or the damage it
    // reports beside the records ("" when the numbers hold together).
    QTest::addColumn<QString>("dump");

    const QByteArray good = sampleTable();
    const QString third = arrecSampleNumber(3);
    const QString last = arrecSampleNumber(kRecords - 1);
    const QString found3 = u"1 | 1000 | 27.92 | 2009-04-10"_s;
    const int size = int(good.size());
    const QString danificada = u"A tabela \"<table>\" está danificada: "_s;
    const QString avise = u". Avise o suporte de informática"_s;
    const QString throws = u"throws"_s;
    const auto row = [&](const char* name, const QByteArray& bytes, const QString& key, const QString& answer,
                         const QString& dump) { QTest::newRow(name) << bytes << key << answer << dump; };
    // A damage the search reports and the dump shows beside the records.
    const auto damagedRow = [&](const char* name, const QByteArray& bytes, const QString& key,
                                const QString& damage) {
        row(name, bytes, key, danificada + damage + avise, damage);
    };
    const auto throwingRow = [&](const char* name, const QByteArray& bytes, const QString& damage) {
        row(name, bytes, third, danificada + damage + avise, throws);
    };
    const QString cutRecords = u"o cabeçalho conta 10 registros, mas o arquivo guarda só %1 completos"_s;
    const QString longerRecord =
        u"o registro declara %1 bytes, mas os campos (com o byte de controle de cada registro) somam %2"_s
            .arg(recordLength() + 1)
            .arg(recordLength());

    row("intact", good, third, found3, QString());
    throwingRow("empty file", QByteArray(), u"o arquivo está vazio"_s);
    throwingRow("7 bytes", good.left(7), u"o arquivo é curto demais para uma tabela dBase (7 bytes)"_s);
    throwingRow("31 bytes", good.left(31), u"o arquivo é curto demais para uma tabela dBase (31 bytes)"_s);
    throwingRow("cut inside the field descriptors", good.left(100),
                u"o cabeçalho declara %1 bytes, mas o arquivo tem só 100"_s.arg(headerLength()));
    throwingRow("cut before the terminator", good.left(headerLength() - 1),
                u"o cabeçalho declara %1 bytes, mas o arquivo tem só %2"_s.arg(headerLength())
                    .arg(headerLength() - 1));
    damagedRow("header only", good.left(headerLength()), third, cutRecords.arg(0));
    row("header only, count 0", withU32(good.left(headerLength()), 4, 0), third,
        u"0 | blank | blank | blank"_s, QString());
    throwingRow("header length 0", withU16(good, 8, 0),
                u"o cabeçalho declara um tamanho impossível (0 bytes)"_s);
    throwingRow("header length 31", withU16(good, 8, 31),
                u"o cabeçalho declara um tamanho impossível (31 bytes)"_s);
    throwingRow("header length 65535", withU16(good, 8, 65535),
                u"o cabeçalho declara 65535 bytes, mas o arquivo tem só %1"_s.arg(size));
    throwingRow("record length 0", withU16(good, 10, 0), u"o tamanho de registro declarado é zero"_s);
    throwingRow("record length shorter than the fields", withU16(good, 10, 20),
                u"os campos somam %1 bytes, mais que o registro de 20 bytes"_s.arg(recordLength()));
    throwingRow("field length 255", with(good, 32 + 16, "\xff"),
                u"os campos somam %1 bytes, mais que o registro de %2 bytes"_s.arg(recordLength() + 255 - 17)
                    .arg(recordLength()));
    // Whole records beyond the header's count (a crash while appending): one of them may hold
    // the number, so a number not among the counted records is told as damage.
    const QString extraRecords = u"o cabeçalho conta %1 registros, mas o arquivo guarda %2 completos"_s;
    damagedRow("record count 0", withU32(good, 4, 0), third, extraRecords.arg(0).arg(10));
    damagedRow("one whole record beyond the count", withU32(good, 4, 9), last, extraRecords.arg(9).arg(10));
    row("one whole record beyond the count, found among the counted", withU32(good, 4, 9), third, found3,
        extraRecords.arg(9).arg(10));
    row("record count beyond the file", withU32(good, 4, 0xFFFFFFFF), third, found3,
        u"o cabeçalho conta 4294967295 registros, mas o arquivo guarda só 10 completos"_s);
    damagedRow("last record cut", good.left(recordAt(int(kRecords) - 1) + 5), last, cutRecords.arg(9));
    damagedRow("cut inside an earlier record", good.left(recordAt(3) + 40), third, cutRecords.arg(3));
    // Records before the cut are whole and found as usual.
    row("cut after the record searched", good.left(recordAt(5) + 40), third, found3, cutRecords.arg(5));
    damagedRow("record length one byte longer than the fields", withU16(good, 10, recordLength() + 1), third,
               longerRecord);
    // Records after the first would be read shifted: no record is shown from such a table.
    damagedRow("record length one byte longer, first record", withU16(good, 10, recordLength() + 1),
               arrecSampleNumber(0), longerRecord);
    damagedRow("header length inside the field descriptors", withU16(good, 8, 100), third,
               u"o cabeçalho de 100 bytes termina no meio da descrição de um campo"_s);
    damagedRow("header length inside the descriptors, field lost", withU16(good, 8, 40), third,
               u"o cabeçalho de 40 bytes termina no meio da descrição de um campo"_s);
    // Harbour ends the descriptors with 0x0D 0x00: fewer than 32 bytes follow the last one.
    QByteArray harbour = good.left(headerLength()) + '\0' + good.mid(headerLength());
    tervano::dbf::bytes::putLe16(harbour, 8, headerLength() + 1);
    row("terminator 0x0D 0x00", harbour, third, found3, QString());
    row("terminator 0x0D 0x00, number not held", harbour, u"1"_s, u"0 | blank | blank | blank"_s, QString());
    row("header longer than the descriptors",
        withU32(withU16(good, 8, headerLength() + recordLength()), 4, kRecords - 1), arrecSampleNumber(4),
        u"1 | 1000 | 959.27 | 2009-05-10"_s, QString());
    row("end-of-file byte missing", good.left(size - 1), third, found3, QString());
    row("record flagged deleted", with(good, recordAt(3), "*"), third, u"0 | blank | blank | blank"_s,
        QString());
    row("unknown record flag", with(good, recordAt(3), "?"), third, found3, QString());
    row("letters in a numeric field", with(good, recordAt(3) + fieldOffset("DB_COD"), "12ab5678"), third,
        u"1 | blank | 27.92 | 2009-04-10"_s, QString());
    row("NULs in a numeric field", with(good, recordAt(3) + fieldOffset("PA_VRPARC"), QByteArray(12, '\0')),
        third, u"1 | 1000 | blank | 2009-04-10"_s, QString());
    row("impossible date", with(good, recordAt(3) + fieldOffset("PA_DTVENC"), "20241341"), third,
        u"1 | 1000 | 27.92 | blank"_s, QString());
    row("key field renamed", with(good, 32, "XX"), third, u"t1: Field 'pa_arrec' not found"_s, QString());
    row("key field turned to a date", with(good, 32 + 11, "D"), third,
        u"O campo PA_ARREC da tabela não guarda números nem textos e não pode ser pesquisado. Avise o "
        u"suporte "
        u"de informática"_s,
        QString());
}

void TestDamagedTables::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, key);
    QFETCH(QString, answer);
    QVERIFY(DbfWriter::writeFile(m_path, bytes));
    QCOMPARE(searchText(m_path, key), answer);
}

void TestDamagedTables::dumpGivesTheSameMessage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, answer);
    QFETCH(QString, dump);
    QVERIFY(DbfWriter::writeFile(m_path, bytes));
    if (dump == u"throws"_s) {
        try {
            dumpTable(m_path);
            QFAIL("the dump read a table the search refuses");
        } catch (const tervano::common::Failure& failure) {
            QString message = failure.message();
            QCOMPARE(message.replace(QDir::toNativeSeparators(m_path), u"<table>"_s), answer);
        }
        return;
    }
    // A table whose numbers do not hold together is dumped all the same, with the reason.
    QJsonObject header;
    try {
        header = dumpTable(m_path).value(u"header"_s).toObject();
    } catch (const tervano::common::Failure& failure) {
        QFAIL(qPrintable(u"the dump refused the table: "_s + failure.message()));
    }
    QCOMPARE(header.value(u"damage"_s).toString(), dump);
}

// A dBase II table shorter than its fixed descriptor area: the table component reads the
// same fields as the dump, not only those within the first 32 bytes.
void TestDamagedTables::shortDBase2TableReadsItsFields()
{
    QByteArray bytes(8 + 3 * 16 + 1, '\0');
    bytes[0] = 0x02;
    bytes[1] = 1;             // one record
    bytes[6] = 1 + 5 + 3 + 4; // record length
    bytes.replace(8, 8, "PA_ARREC");
    bytes[8 + 11] = 'C';
    bytes[8 + 12] = 5;
    bytes.replace(24, 6, "DB_COD");
    bytes[24 + 11] = 'N';
    bytes[24 + 12] = 3;
    bytes.replace(40, 6, "DB_ANO");
    bytes[40 + 11] = 'N';
    bytes[40 + 12] = 4;
    bytes[56] = 0x0D;
    bytes += " 12345 422024\x1A";
    QVERIFY(DbfWriter::writeFile(m_path, bytes));

    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    t.open(SearchCondition{u"pa_arrec"_s, u"12345"_s});
    QCOMPARE(t.recordCount(), 1);
    QCOMPARE(t.fieldByName(u"db_ano"_s), FieldValue(qint64(2024)));
    QCOMPARE(dumpTable(m_path).value(u"fields"_s).toArray().size(), 3);
}

// Another program appends, truncates and replaces the table between searches: each search
// answers for the file as it is then.
void TestDamagedTables::changedBetweenSearches()
{
    const QByteArray good = sampleTable();
    const QString third = arrecSampleNumber(3);
    QVERIFY(DbfWriter::writeFile(m_path, good));
    QCOMPARE(searchText(m_path, third), u"1 | 1000 | 27.92 | 2009-04-10"_s);

    // Appended without the header's count: the new record is not read yet.
    QByteArray appended = good.left(good.size() - 1) + good.mid(recordAt(3), recordLength()) + '\x1A';
    QVERIFY(DbfWriter::writeFile(m_path, appended));
    QCOMPARE(searchText(m_path, third), u"1 | 1000 | 27.92 | 2009-04-10"_s);
    QVERIFY(DbfWriter::writeFile(m_path, withU32(appended, 4, kRecords + 1)));
    QCOMPARE(searchText(m_path, third), u"2 | 1000 | 27.92 | 2009-04-10"_s);

    // Truncated to nothing, then to the header alone.
    QVERIFY(DbfWriter::writeFile(m_path, QByteArray()));
    QCOMPARE(searchText(m_path, third),
             u"A tabela \"<table>\" está danificada: o arquivo está vazio. Avise o suporte de informática"_s);
    QVERIFY(DbfWriter::writeFile(m_path, good.left(headerLength())));
    QCOMPARE(
        searchText(m_path, third),
        u"A tabela \"<table>\" está danificada: o cabeçalho conta 10 registros, mas o arquivo guarda só 0 "
        u"completos. Avise o suporte de informática"_s);

    // Replaced by another file through a rename, as a program that saves safely does.
    const QString other = m_dir.filePath(u"new.dbf"_s);
    QVERIFY(DbfWriter::writeFile(other, good));
    QVERIFY(QFile::remove(m_path));
    QVERIFY(QFile::rename(other, m_path));
    QCOMPARE(searchText(m_path, third), u"1 | 1000 | 27.92 | 2009-04-10"_s);

    // Removed: the reader's message.
    QVERIFY(QFile::remove(m_path));
    QCOMPARE(
        searchText(m_path, third),
        u"Não foi possível abrir a tabela \"<table>\": o arquivo não existe. Confira o caminho Arrec em tervano.ini e a conexão com o servidor; se o erro continuar, avise o suporte de informática"_s);
}

// Paths that are not regular files: refused with a message naming them, never waited on.
void TestDamagedTables::specialFiles_data()
{
    QTest::addColumn<QString>("special"); // "table" or "cpg": which path is made special
    QTest::addColumn<QString>("kind");    // "fifo", "folder", or a path to link to
    QTest::addColumn<QString>("answer");
    const QString abrir = u"Não foi possível abrir a tabela \"<table>\": "_s;
    const QString confira =
        u". Confira o caminho Arrec em tervano.ini e a conexão com o servidor; se o erro continuar, avise o suporte de informática"_s;
    QTest::newRow("FIFO as the table")
        << u"table"_s << u"fifo"_s << abrir + u"é um FIFO (pipe), não um arquivo comum"_s + confira;
    QTest::newRow("FIFO as the .cpg")
        << u"cpg"_s << u"fifo"_s
        << u"Não foi possível ler o arquivo \"<dir>/arrec.cpg\": é um FIFO (pipe), não um arquivo comum. Avise o suporte de informática"_s;
    QTest::newRow("folder as the table")
        << u"table"_s << u"folder"_s << abrir + u"o caminho é uma pasta, não um arquivo"_s + confira;
    QTest::newRow("folder as the .cpg")
        << u"cpg"_s << u"folder"_s
        << u"Não foi possível ler o arquivo \"<dir>/arrec.cpg\": o caminho é uma pasta, não um arquivo. Avise o suporte de informática"_s;
    QTest::newRow("/dev/zero as the table")
        << u"table"_s << u"/dev/zero"_s << abrir + u"é um dispositivo, não um arquivo comum"_s + confira;
    QTest::newRow("/dev/null as the .cpg")
        << u"cpg"_s << u"/dev/null"_s
        << u"Não foi possível ler o arquivo \"<dir>/arrec.cpg\": é um dispositivo, não um arquivo comum. Avise o suporte de informática"_s;
    QTest::newRow("link to a missing table")
        << u"table"_s << u"/nonexistent/arrec.dbf"_s << abrir + u"o arquivo não existe"_s + confira;
    QTest::newRow("link to a missing .cpg")
        << u"cpg"_s << u"/nonexistent/arrec.cpg"_s << u"1 | 1000 | 27.92 | 2009-04-10"_s;
}

void TestDamagedTables::specialFiles()
{
    QFETCH(QString, special);
    QFETCH(QString, kind);
    QFETCH(QString, answer);
    if (kind != u"folder"_s && SpecialFiles::unavailable)
        QSKIP(SpecialFiles::unavailable);
    QVERIFY(DbfWriter::writeFile(m_path, sampleTable()));
    const QString target = special == u"table"_s ? m_path : m_dir.filePath(u"arrec.cpg"_s);
    QFile::remove(target);
    auto cleanup = qScopeGuard([&] {
        QDir(target).removeRecursively();
        QFile::remove(target);
    });
    if (kind == u"fifo"_s)
        QVERIFY(SpecialFiles::makeFifo(target));
    else if (kind == u"folder"_s)
        QVERIFY(QDir().mkdir(target));
    else
        QVERIFY(QFile::link(kind, target));

    // "<dir>/" stands for the folder as the system writes it.
    QString shown = searchText(m_path, arrecSampleNumber(3));
    QCOMPARE(shown.replace(QDir::toNativeSeparators(m_dir.path() + u"/"_s), u"<dir>/"_s), answer);
    // The dump opens the table the same way.
    try {
        dumpTable(m_path);
        QVERIFY2(!answer.contains(u"Não foi possível"_s), qPrintable(answer));
    } catch (const tervano::common::Failure& failure) {
        QString message = failure.message();
        message.replace(QDir::toNativeSeparators(m_path), u"<table>"_s);
        QCOMPARE(message.replace(QDir::toNativeSeparators(m_dir.path() + u"/"_s), u"<dir>/"_s), answer);
    }
}

// A read that fails is an error with the system's reason, wherever it happens.
void TestDamagedTables::readErrors_data()
{
    QTest::addColumn<qint64>("failAt"); // -1: never
    QTest::addColumn<QString>("answer");
    const QString error =
        u"Não foi possível ler a tabela \"<table>\": erro de entrada e saída (disco ou rede com falha). Tente novamente em instantes; se o erro continuar, avise o suporte de informática"_s;
    QTest::newRow("intact") << qint64(-1) << u"1 | 1016 | 2014.95 | 2009-08-10"_s;
    QTest::newRow("within the first 32 bytes") << qint64(20) << error;
    QTest::newRow("within the field descriptors") << qint64(100) << error;
    QTest::newRow("after 2 records") << qint64(headerLength() + 2 * recordLength() + 7) << error;
    QTest::newRow("at 30,000 bytes") << qint64(30000) << error;
}

void TestDamagedTables::readErrors()
{
    QFETCH(qint64, failAt);
    QFETCH(QString, answer);
    // 200 records, so that 30,000 bytes lie inside the records; the key is the last one.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    writeArrecSample(out, ArrecSampleOptions{200, false, 3});
    QVERIFY(bytes.size() > 30000);
    FailingDevice device(bytes, failAt < 0 ? bytes.size() + 1 : failAt);
    QCOMPARE(searchText(u"arrec.dbf"_s, arrecSampleNumber(199), &device), answer);
}

// The system's reasons reach the user in Portuguese.
void TestDamagedTables::unreadableFile()
{
    if (AsNobody::unavailable)
        QSKIP(AsNobody::unavailable);
    QVERIFY(DbfWriter::writeFile(m_path, sampleTable()));
    QVERIFY(QFile::setPermissions(m_path, QFileDevice::WriteOwner));
    // Root reads whatever the modes say: the search then runs as "nobody", which needs to
    // reach the folder.
    QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ExeOther));
    const AsNobody nobody;
    if (nobody.failed())
        QSKIP("running as root, and the nobody account could not be taken");
    QCOMPARE(
        searchText(m_path, arrecSampleNumber(3)),
        u"Não foi possível abrir a tabela \"<table>\": permissão negada. Confira o caminho Arrec em tervano.ini e a conexão com o servidor; se o erro continuar, avise o suporte de informática"_s);
}

// Visual FoxPro varchar keys: with the length flag set the key ends at the stored length,
// so the first of two equal keys is found and both are counted.
void TestDamagedTables::foxProVarcharKey()
{
    const QByteArray bytes = foxProVarcharTable({{"24100000000\x0b", "1"},
                                                 {"24100000000 ", "2"},
                                                 {"241000000001", "3"},
                                                 {"2410\x00\x00\x00\x00\x00\x00\x00\x04", "4"}},
                                                {1, 0, 0, 1});
    QVERIFY(DbfWriter::writeFile(m_path, bytes));
    QCOMPARE(searchText(m_path, u"24100000000"_s), u"2 | 1 | 12.5 | 2024-01-31"_s);
    QCOMPARE(searchText(m_path, u"241000000001"_s), u"1 | 3 | 12.5 | 2024-01-31"_s);
    QCOMPARE(searchText(m_path, u"2410"_s), u"1 | 4 | 12.5 | 2024-01-31"_s);
}

// Another program rewrites the matching record in place during the search: the record shown
// is one that was written, never the torn mix the scan saw.
void TestDamagedTables::recordRewrittenDuringTheSearch_data()
{
    QTest::addColumn<int>("changes");
    QTest::addColumn<QString>("answer"); // count | DB_COD | DB_BAIRRO, or the failure
    // The torn mix would read "1 | 1000 | Novo    mérica".
    const QString first = u"1 | 1000 | Jardim América"_s;
    const QString second = u"1 | 2000 | Novo    mérica"_s;
    QTest::newRow("holds still at once") << 1 << second;
    QTest::newRow("holds still after a change back") << 2 << first;
    QTest::newRow("holds still after a few changes") << 5 << second;
    QTest::newRow("never holds still")
        << 1000
        << u"Não foi possível ler a tabela \"<table>\": a tabela está sendo alterada por outro programa. Tente novamente em instantes; se o erro continuar, avise o suporte de informática"_s;
}

void TestDamagedTables::recordRewrittenDuringTheSearch()
{
    QFETCH(int, changes);
    QFETCH(QString, answer);
    const QByteArray good = sampleTable();
    // Two versions of record 3 with the same key, differing in both halves of the record.
    const QByteArray first = good.mid(recordAt(3), recordLength());
    QByteArray second = first;
    second.replace(fieldOffset("DB_COD"), 8, "    2000");
    second.replace(fieldOffset("DB_BAIRRO"), 8, "Novo    ");
    QVERIFY(fieldOffset("DB_COD") < recordLength() / 2 && fieldOffset("DB_BAIRRO") > recordLength() / 2);
    RewrittenDevice device(good, recordAt(3), first, second, changes);
    QCOMPARE(searchText(u"arrec.dbf"_s, arrecSampleNumber(3), &device, {u"db_cod"_s, u"db_bairro"_s}),
             answer);
}

// Another program copies a table over the one being searched: a scan that meets the file cut
// short never takes that for the end of the table. It answers for the table once it is
// whole again, for a table left cut as damaged, and for one that never holds still with the
// message that asks to try again.
void TestDamagedTables::copiedOverDuringTheSearch_data()
{
    QTest::addColumn<QByteArray>("after"); // the copy written over the table
    QTest::addColumn<int>("cutAfter");     // bytes read before the cut; -1: the header (the scan meets it)
    QTest::addColumn<int>("cutTo");        // bytes of the copy there at the cut; -1: the header
    QTest::addColumn<int>("cuts");
    QTest::addColumn<QString>("answer");
    const QByteArray good = sampleTable();
    QByteArray changed = good;
    changed.replace(recordAt(3) + fieldOffset("DB_COD"), 8, "    2000");
    const QString found3 = u"1 | 1000 | 27.92 | 2009-04-10"_s;
    QTest::newRow("cut to the header, then whole") << good << -1 << -1 << 1 << found3;
    QTest::newRow("cut to nothing, then whole") << good << -1 << 0 << 1 << found3;
    QTest::newRow("cut inside a record, then whole") << good << -1 << int(recordAt(2) + 7) << 1 << found3;
    QTest::newRow("cut inside the header while it is read, then whole") << good << 32 << 100 << 1 << found3;
    QTest::newRow("another version copied over")
        << changed << -1 << -1 << 1 << u"1 | 2000 | 27.92 | 2009-04-10"_s;
    QTest::newRow("left cut to the header")
        << good.left(headerLength()) << -1 << -1 << 1
        << u"A tabela \"<table>\" está danificada: o cabeçalho conta 10 registros, mas o arquivo guarda só 0 "
           u"completos. Avise o suporte de informática"_s;
    QTest::newRow("cut every time it is read")
        << good << -1 << -1 << 1000
        << u"Não foi possível ler a tabela \"<table>\": a tabela está sendo alterada por outro programa. Tente novamente em instantes; se o erro continuar, avise o suporte de informática"_s;
}

void TestDamagedTables::copiedOverDuringTheSearch()
{
    QFETCH(QByteArray, after);
    QFETCH(int, cutAfter);
    QFETCH(int, cutTo);
    QFETCH(int, cuts);
    QFETCH(QString, answer);
    CopiedOverDevice device(sampleTable(), after, cutAfter < 0 ? headerLength() : cutAfter,
                            cutTo < 0 ? headerLength() : cutTo, cuts);
    QCOMPARE(searchText(u"arrec.dbf"_s, arrecSampleNumber(3), &device), answer);
}

// A table caught while another program writes it (empty, or holding fewer records than its
// header counts) is looked at again: once it is whole the search answers; while it keeps
// growing the answer asks to try again; only a file that stays as it was is damaged.
void TestDamagedTables::beingWrittenWhenOpened_data()
{
    QTest::addColumn<QList<QByteArray>>("stages");
    QTest::addColumn<QString>("answer");
    const QByteArray good = sampleTable();
    const QString found3 = u"1 | 1000 | 27.92 | 2009-04-10"_s;
    QTest::newRow("empty, then whole") << QList<QByteArray>{QByteArray(), good} << found3;
    QTest::newRow("inside the header, then whole") << QList<QByteArray>{good.left(20), good} << found3;
    QTest::newRow("three records, then whole")
        << QList<QByteArray>{good.left(recordAt(3)), good.left(recordAt(8) + 9), good} << found3;
    QList<QByteArray> growing;
    for (int records = 0; records <= 30; ++records)
        growing << good.left(recordAt(0) + records * 3);
    QTest::newRow("growing all the time")
        << growing
        << u"Não foi possível ler a tabela \"<table>\": a tabela está sendo alterada por outro programa. Tente novamente em instantes; se o erro continuar, avise o suporte de informática"_s;
    QTest::newRow("three records, and stays so")
        << QList<QByteArray>{good.left(recordAt(3))}
        << u"A tabela \"<table>\" está danificada: o cabeçalho conta 10 registros, mas o arquivo guarda só 3 "
           u"completos. Avise o suporte de informática"_s;
}

void TestDamagedTables::beingWrittenWhenOpened()
{
    QFETCH(QList<QByteArray>, stages);
    QFETCH(QString, answer);
    GrowingDevice device(stages);
    QCOMPARE(searchText(u"arrec.dbf"_s, arrecSampleNumber(3), &device), answer);
}

// Tables Harbour wrote, whose descriptors end with 0x0D 0x00 and fewer than 32 bytes before
// the records: a value no record holds is not found, and the dump sees no damage.
void TestDamagedTables::harbourTables_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("count");
    const QString dir = QStringLiteral(TERVANO_SHARED_FIXTURES) + u"/dbf-wild"_s;
    if (!QDir(dir).exists())
        QSKIP("the shared dbf-wild fixtures are not present beside the repository");
    QTest::newRow("test.dbf, held") << dir + u"/harbour__test.dbf"_s << u"first"_s << u"Homer"_s << qint64(5);
    QTest::newRow("test.dbf, not held")
        << dir + u"/harbour__test.dbf"_s << u"first"_s << u"Nobody"_s << qint64(0);
    QTest::newRow("cotacao.dbf, not held")
        << dir + u"/harbour__cotacao.dbf"_s << u"cdindx"_s << u"zz"_s << qint64(0);
}

void TestDamagedTables::harbourTables()
{
    QFETCH(QString, name);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(qint64, count);
    // The folder is there (else no rows): a named table gone from it is a stale list.
    QVERIFY2(QFile::exists(name), qPrintable(name + u" is not among the shared fixtures"_s));
    CollectionTable t(u"t1"_s);
    t.setTablePath(name);
    try {
        t.open(SearchCondition{field, value});
    } catch (const tervano::common::Failure& failure) {
        QFAIL(qPrintable(failure.message()));
    }
    QCOMPARE(t.recordCount(), count);
    QCOMPARE(dumpTable(name).value(u"header"_s).toObject().value(u"damage"_s).toString(), QString());
}

// A .cpg beside the table: a code page no dBase table can hold is ignored as unknown, and
// the dump says so.
void TestDamagedTables::codePageFiles_data()
{
    QTest::addColumn<QByteArray>("cpg");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("ignored");
    QTest::newRow("UTF-16") << QByteArray("UTF-16") << u"windows-1252"_s << true;
    QTest::newRow("UTF-16LE") << QByteArray("UTF-16LE\r\n") << u"windows-1252"_s << true;
    QTest::newRow("UTF-32") << QByteArray("UTF-32") << u"windows-1252"_s << true;
    QTest::newRow("unknown name") << QByteArray("no such page") << u"windows-1252"_s << true;
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << u"UTF-8"_s << false;
    QTest::newRow("1252") << QByteArray("1252") << u"windows-1252"_s << false;
}

void TestDamagedTables::codePageFiles()
{
    QFETCH(QByteArray, cpg);
    QFETCH(QString, encoding);
    QFETCH(bool, ignored);
    QVERIFY(DbfWriter::writeFile(m_path, sampleTable()));
    const QString cpgPath = m_dir.filePath(u"arrec.cpg"_s);
    QVERIFY(DbfWriter::writeFile(cpgPath, cpg));
    auto cleanup = qScopeGuard([&] { QFile::remove(cpgPath); });
    QCOMPARE(searchText(m_path, arrecSampleNumber(3)), u"1 | 1000 | 27.92 | 2009-04-10"_s);
    const QJsonObject dump = dumpTable(m_path);
    QCOMPARE(dump.value(u"encoding"_s).toString(), encoding);
    QCOMPARE(dump.contains(u"cpg_ignored"_s), ignored);
    if (ignored)
        QVERIFY(dump.value(u"cpg_ignored"_s).toString().contains(QString::fromLatin1(cpg.trimmed())));
}

QTEST_GUILESS_MAIN(TestDamagedTables)
#include "tst_damagedtables.moc"
