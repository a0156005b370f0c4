#include "dbf/tablefile.h"

#include "common/failure.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tervano::lookup {

namespace {

// Why a file of this kind is not read as a table; empty for a regular file.
QString notRegularReason(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return u"o caminho é uma pasta, não um arquivo"_s;
    if (S_ISFIFO(mode))
        return u"é um FIFO (pipe), não um arquivo comum"_s;
    if (S_ISSOCK(mode))
        return u"é um soquete, não um arquivo comum"_s;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return u"é um dispositivo, não um arquivo comum"_s;
    return u"não é um arquivo comum"_s;
}

QString openError(const QString& path, const QString& reason)
{
    return u"Não foi possível abrir a tabela \"%1\": %2"_s.arg(QDir::toNativeSeparators(path), reason);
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

QString systemReason(int e)
{
    switch (e) {
    case ENOENT:
        return u"o arquivo não existe"_s;
    case EACCES:
        return u"permissão negada"_s;
    case EPERM:
        return u"operação não permitida"_s;
    case EIO:
        return u"erro de entrada e saída (disco ou rede com falha)"_s;
    case EISDIR:
        return u"o caminho é uma pasta, não um arquivo"_s;
    case ENOTDIR:
        return u"uma parte do caminho não é uma pasta"_s;
    case ENAMETOOLONG:
        return u"o nome do arquivo é longo demais"_s;
    case ELOOP:
        return u"links simbólicos demais no caminho"_s;
    case EMFILE:
    case ENFILE:
        return u"arquivos abertos demais"_s;
    case ENOMEM:
        return u"memória insuficiente"_s;
    case ENXIO:
    case ENODEV:
        return u"o dispositivo não existe ou não está pronto"_s;
    case EAGAIN:
        return u"o arquivo está temporariamente indisponível"_s;
    case ETIMEDOUT:
        return u"o tempo de espera se esgotou"_s;
    case ESTALE:
        return u"o arquivo no compartilhamento de rede não está mais disponível"_s;
    case ENOTCONN:
    case ECONNRESET:
    case ECONNABORTED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
        return u"a conexão com o compartilhamento de rede foi perdida"_s;
    case EOVERFLOW:
    case EFBIG:
        return u"o arquivo é grande demais"_s;
    case EINVAL:
        return u"argumento inválido"_s;
    case EBADF:
        return u"o arquivo não está aberto"_s;
    default:
        return u"erro do sistema nº %1"_s.arg(e);
    }
}

TableFile::TableFile() = default;

TableFile::~TableFile()
{
    TableFile::close();
}

QString TableFile::openRegular(const QString& path)
{
    close();
    const QByteArray name = QFile::encodeName(path);
    m_openErrno = ENOENT;
    if (path.isEmpty())
        return systemReason(ENOENT);
    // Checked before opening, so that opening a device or FIFO has no effect at all, and
    // again on the opened file, which may have been replaced in between.
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        m_openErrno = errno;
        return systemReason(errno);
    }
    m_openErrno = 0;
    if (QString why = notRegularReason(st.st_mode); !why.isEmpty())
        return why;
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_openErrno = errno;
        return systemReason(errno);
    }
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return systemReason(e);
    }
    if (QString why = notRegularReason(st.st_mode); !why.isEmpty()) {
        ::close(fd);
        return why;
    }
    m_fd = fd;
    m_size = st.st_size;
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return {};
}

void TableFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    if (isOpen())
        QIODevice::close();
}

qint64 TableFile::readData(char* data, qint64 maxSize)
{
    for (;;) {
        const ssize_t n = ::pread(m_fd, data, static_cast<size_t>(maxSize), pos());
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            setErrorString(systemReason(errno));
            return -1;
        }
    }
}

std::optional<QByteArray> readSmallRegularFile(const QString& path, qint64 maxBytes)
{
    TableFile file;
    const QString why = file.openRegular(path);
    if (!why.isEmpty()) {
        if (file.openErrorNumber() == ENOENT)
            return std::nullopt;
        throw Failure(
            u"Não foi possível ler o arquivo \"%1\": %2"_s.arg(QDir::toNativeSeparators(path), why));
    }
    QByteArray bytes(static_cast<qsizetype>(std::min(maxBytes, file.size())), Qt::Uninitialized);
    qint64 got = 0;
    if (!readFully(file, bytes.data(), bytes.size(), &got))
        throw Failure(
            u"Erro ao ler o arquivo \"%1\": %2"_s.arg(QDir::toNativeSeparators(path), file.errorString()));
    bytes.truncate(got);
    return bytes;
}

QString tableReadError(const QString& path, const QString& reason)
{
    return u"Erro ao ler a tabela \"%1\": %2"_s.arg(QDir::toNativeSeparators(path), reason);
}

QString tableDamagedError(const QString& path, const QString& reason)
{
    return u"A tabela \"%1\" está danificada: %2"_s.arg(QDir::toNativeSeparators(path), reason);
}

DbfHeader readTableHeader(QIODevice& device, qint64 fileSize, const QString& path)
{
    QByteArray head(kDbfFixedHeaderSize, Qt::Uninitialized);
    qint64 got = 0;
    if (!device.seek(0) || !readFully(device, head.data(), head.size(), &got))
        throw Failure(tableReadError(path, device.errorString()));
    head.truncate(got);
    // The whole header, or as much of it as the file holds: a short dBase II table keeps
    // its descriptors in bytes below the fixed area's end.
    const int headerLength = dbfHeaderLength(head);
    // Never more than the file holds: a header claiming more is damaged, said by the parser.
    const qint64 wanted = std::min<qint64>(headerLength, fileSize);
    if (wanted > head.size() && got == kDbfFixedHeaderSize) {
        head.resize(wanted);
        qint64 more = 0;
        if (!readFully(device, head.data() + got, wanted - got, &more))
            throw Failure(tableReadError(path, device.errorString()));
        head.truncate(got + more);
    }
    try {
        return parseDbfHeader(head, fileSize);
    } catch (const DamagedTable& damaged) {
        throw Failure(tableDamagedError(path, damaged.reason));
    }
}

OpenedTable openTable(const QString& path)
{
    OpenedTable t;
    t.file = std::make_unique<TableFile>();
    if (const QString why = t.file->openRegular(path); !why.isEmpty())
        throw Failure(openError(path, why));
    t.header = readTableHeader(*t.file, t.file->size(), path);
    t.codePage = codePageForTable(path, t.header.languageDriver);
    return t;
}

} // namespace tervano::lookup
