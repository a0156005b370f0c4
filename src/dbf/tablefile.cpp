#include "dbf/tablefile.h"

#include "common/failure.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace tervano::dbf {

namespace {

// Each failure ends with what the clerk does next.
const QString kCheckPath =
    u". Confira o caminho Arrec em tervano.ini e a conexão com o servidor; se o erro continuar, avise o "
    u"suporte de informática"_s;
const QString kTryAgain =
    u". Tente novamente em instantes; se o erro continuar, avise o suporte de informática"_s;
const QString kCallSupport = u". Avise o suporte de informática"_s;

QString openError(const QString& path, const QString& reason)
{
    return u"Não foi possível abrir a tabela \"%1\": %2"_s.arg(QDir::toNativeSeparators(path), reason) +
           kCheckPath;
}

// Reads up to `size` bytes at the device's position; short only at the end of the file.
// Returns false (the device's error string says why) when a read fails.
bool readFully(QIODevice& device, char* data, qint64 size, qint64* got)
{
    *got = 0;
    while (*got < size) {
        const qint64 n = device.read(data + *got, size - *got);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        *got += n;
    }
    return true;
}

} // namespace

TableFile::TableFile() = default;

TableFile::~TableFile()
{
    TableFile::close();
}

QString TableFile::openRegular(const QString& path)
{
    close();
    QString why = m_file.open(path);
    if (why.isEmpty())
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return why;
}

void TableFile::close()
{
    m_file.close();
    if (isOpen())
        QIODevice::close();
}

qint64 TableFile::readData(char* data, qint64 maxSize)
{
    const qint64 n = m_file.readAt(pos(), data, maxSize);
    if (n < 0)
        setErrorString(m_file.errorString());
    return n;
}

std::optional<QByteArray> readSmallRegularFile(const QString& path, qint64 maxBytes)
{
    TableFile file;
    const QString why = file.openRegular(path);
    if (!why.isEmpty()) {
        if (file.notFound())
            return std::nullopt;
        throw common::Failure(
            u"Não foi possível ler o arquivo \"%1\": %2"_s.arg(QDir::toNativeSeparators(path), why) +
            kCallSupport);
    }
    QByteArray bytes(static_cast<qsizetype>(std::min(maxBytes, file.size())), Qt::Uninitialized);
    qint64 got = 0;
    if (!readFully(file, bytes.data(), bytes.size(), &got))
        throw common::Failure(u"Não foi possível ler o arquivo \"%1\": %2"_s.arg(
                                  QDir::toNativeSeparators(path), file.errorString()) +
                              kTryAgain);
    bytes.truncate(got);
    return bytes;
}

QString tableReadError(const QString& path, const QString& reason)
{
    return u"Não foi possível ler a tabela \"%1\": %2"_s.arg(QDir::toNativeSeparators(path), reason) +
           kTryAgain;
}

bool lastReadMetLock(const QIODevice& device)
{
    const auto* report = dynamic_cast<const LockedRangeReport*>(&device);
    return report && report->lastReadMetLock();
}

void throwTableReadFailure(const QIODevice& device, const QString& path)
{
    if (lastReadMetLock(device))
        throw TableLocked(tableReadError(path, device.errorString()));
    throw common::Failure(tableReadError(path, device.errorString()));
}

QString tableDamagedError(const QString& path, const QString& reason)
{
    return u"A tabela \"%1\" está danificada: %2"_s.arg(QDir::toNativeSeparators(path), reason) +
           kCallSupport;
}

DbfHeader readTableHeader(QIODevice& device, qint64 fileSize, const QString& path)
{
    QByteArray head(kDbfFixedHeaderSize, Qt::Uninitialized);
    qint64 got = 0;
    if (!device.seek(0) || !readFully(device, head.data(), head.size(), &got))
        throwTableReadFailure(device, path);
    head.truncate(got);
    // A file that ends sooner than its size said was cut while read: it is judged as read.
    qint64 seen = got < std::min<qint64>(kDbfFixedHeaderSize, fileSize) ? got : fileSize;
    // The whole header, or as much of it as the file holds: a short dBase II table keeps
    // its descriptors in bytes below the fixed area's end.
    const int headerLength = dbfHeaderLength(head);
    // Never more than the file holds: a header claiming more is damaged, said by the parser.
    const qint64 wanted = std::min<qint64>(headerLength, fileSize);
    if (wanted > head.size() && got == kDbfFixedHeaderSize) {
        head.resize(wanted);
        qint64 more = 0;
        if (!readFully(device, head.data() + got, wanted - got, &more))
            throwTableReadFailure(device, path);
        head.truncate(got + more);
        if (head.size() < wanted)
            seen = head.size();
    }
    try {
        return parseDbfHeader(head, seen);
    } catch (const DamagedTable& damaged) {
        if (damaged.cut)
            throw TableLengthDamage(tableDamagedError(path, damaged.reason));
        throw common::Failure(tableDamagedError(path, damaged.reason));
    }
}

OpenedTable openTable(const QString& path)
{
    OpenedTable t;
    t.file = std::make_unique<TableFile>();
    if (const QString why = t.file->openRegular(path); !why.isEmpty())
        throw common::Failure(openError(path, why));
    t.header = readTableHeader(*t.file, t.file->size(), path);
    t.codePage = codePageForTable(path, t.header.languageDriver);
    return t;
}

} // namespace tervano::dbf
