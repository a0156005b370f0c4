/*
 * Fills a table with invented collection records for a given record count, key type and seed. The
 * field list comes first and fixes the layout; the writer built from it then supplies the header,
 * the record length and the encoding. Records are made in blocks in memory, and each full block
 * goes to the device in one write, so memory use does not grow with the table. One random
 * generator is passed through the whole run, so adding or moving a draw changes the values that
 * follow it.
 */
#include "devkit/arrecsample.h"

#include <QDate>
#include <QRandomGenerator>

#include <memory>

using namespace Qt::StringLiterals;

namespace tervano::devkit {

namespace {

const char16_t* const kFirstNames[] = {u"José",      u"Maria",     u"João",     u"Ana",
                                       u"Antônio",   u"Francisca", u"Luís",     u"Conceição",
                                       u"Sebastião", u"Luíza",     u"Raimundo", u"Fátima"};
const char16_t* const kSurnames[] = {u"da Silva",  u"dos Santos", u"Araújo",    u"Gonçalves",
                                     u"Magalhães", u"Simões",     u"Conceição", u"Brandão",
                                     u"Falcão",    u"Assunção",   u"Guimarães", u"Lourenço"};
const char16_t* const kStreets[] = {u"Rua São João",       u"Avenida Getúlio Vargas", u"Rua Tiradentes",
                                    u"Travessa Conceição", u"Rua Marechal Deodoro",   u"Praça da Matriz",
                                    u"Rua Dom Pedro II",   u"Avenida Brasília"};
const char16_t* const kDistricts[] = {u"Centro",        u"São José",  u"Jardim América",
                                      u"Vila Operária", u"Boa Vista", u"Santa Luzia"};

// The array is taken by reference so that its size N is deduced. bounded() excludes its upper
// limit, which keeps the index within 0 to N - 1.
template <size_t N> QString pick(const char16_t* const (&list)[N], QRandomGenerator& random)
{
    return QString::fromUtf16(list[random.bounded(static_cast<quint32>(N))]);
}

} // namespace

DbfWriter arrecSampleWriter(bool numericKey)
{
    // The order here is the order of the values in writeArrecSample(), which are matched by
    // position. The lengths add up to 193, and the deletion flag makes the record 194 bytes.
    std::vector<DbfFieldSpec> fields = {
        numericKey ? DbfFieldSpec{"PA_ARREC", 'N', 17, 0} : DbfFieldSpec{"PA_ARREC", 'C', 17, 0},
        {"DB_COD", 'N', 8, 0},
        {"DB_UNID", 'C', 7, 0},
        {"DB_TRIB", 'N', 3, 0},
        {"DB_ANO", 'N', 4, 0},
        {"DB_STRIB", 'N', 3, 0},
        {"PA_PARC", 'N', 3, 0},
        {"PA_VRPARC", 'N', 12, 2},
        {"PA_DTVENC", 'D', 8, 0},
        {"PA_DTEMI", 'D', 8, 0},
        {"DB_NOME", 'C', 40, 0},
        {"DB_ENDER", 'C', 50, 0},
        {"DB_BAIRRO", 'C', 20, 0},
        {"PA_PAGO", 'L', 1, 0},
        {"PA_DTPAG", 'D', 8, 0},
        {"DB_SITUAC", 'C', 1, 0},
    };
    return DbfWriter(std::move(fields), 0x57, QByteArrayLiteral("windows-1252"));
}

QString arrecSampleNumber(qint64 index)
{
    // Record 50 takes slot 49, so records 49 and 50 both get 24100000147. Record 51 keeps its own
    // slot and gets 24100000153, so 24100000150 does not occur.
    const qint64 slot = (index % 97 == 50) ? index - 1 : index;
    return QString::number(24100000000LL + 3 * slot);
}

bool writeArrecSample(QIODevice& out, const ArrecSampleOptions& options)
{
    const DbfWriter writer = arrecSampleWriter(options.numericKey);
    if (out.write(writer.header(static_cast<quint32>(options.records))) != writer.headerLength())
        return false;
    QRandomGenerator random(options.seed);
    // At 194 bytes a record a 1 MiB block holds 5405 records. The lower limit of 1 keeps the loop
    // moving if a record were longer than a block.
    const qint64 perBlock = std::max<qint64>(1, (1 << 20) / writer.recordLength());
    const auto block = std::make_unique<char[]>(perBlock * writer.recordLength());
    const QDate firstDue(2011, 1, 10);
    qint64 done = 0;
    while (done < options.records) {
        const qint64 n = std::min(perBlock, options.records - done);
        for (qint64 i = 0; i < n; ++i) {
            const qint64 index = done + i;
            // The year changes every 50000 records and runs from 2009 to 2013 before it starts
            // again: record 120000 falls in 2011.
            const int year = 2009 + static_cast<int>(index / 50000 % 5);
            const int instalment = 1 + static_cast<int>(index % 12);
            // Record 14 has year 2009 and instalment 3, so it is due on 10 March 2009. Day 10
            // exists in every month, so addMonths() has no day to shorten.
            const QDate due = firstDue.addYears(year - 2011).addMonths(instalment - 1);
            const QDate issued = QDate(year, 1, 2).addDays(random.bounded(20));
            const bool paid = random.bounded(3) == 0;
            // Whole cents from 1500 to 251499 avoid rounding. The fraction is padded to two digits
            // below, so 1507 becomes 15.07.
            const qint64 cents = 1500 + random.bounded(250000);
            // Twelve records in a row share one DB_COD and carry instalments 1 to 12. An unpaid
            // record gives an empty payment date, which is stored as blanks.
            QStringList values = {
                arrecSampleNumber(index),
                QString::number(1000 + index / 12 % 9000000),
                u"%1"_s.arg(1 + random.bounded(40), 3, 10, QLatin1Char('0')),
                QString::number(1 + random.bounded(12)),
                QString::number(year),
                QString::number(random.bounded(4)),
                QString::number(instalment),
                u"%1.%2"_s.arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')),
                due.toString(u"yyyyMMdd"_s),
                issued.toString(u"yyyyMMdd"_s),
                pick(kFirstNames, random) + u' ' + pick(kSurnames, random),
                pick(kStreets, random) + u", " + QString::number(1 + random.bounded(2000)),
                pick(kDistricts, random),
                paid ? u"T"_s : u"F"_s,
                paid ? due.addDays(-random.bounded(10)).toString(u"yyyyMMdd"_s) : QString(),
                u"A"_s,
            };
            writer.encodeRecord(values, block.get() + i * writer.recordLength());
        }
        const qint64 bytes = n * writer.recordLength();
        if (out.write(block.get(), bytes) != bytes)
            return false;
        done += n;
    }
    return out.write("\x1A", 1) == 1;
}

} // namespace tervano::devkit
