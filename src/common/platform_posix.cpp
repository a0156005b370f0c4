#include "common/platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tervano::platform {

namespace {

// Why a file of this kind is not read as a regular file; empty for a regular file.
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

FileState stateFrom(const struct stat& st)
{
    FileState state;
    state.identity = {quint64(st.st_dev), quint64(st.st_ino)};
    state.size = st.st_size;
    state.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return state;
}

} // namespace

QByteArray executablePath()
{
    // The link's own bytes: Qt's text form of it loses a name that is not valid UTF-8.
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), size_t(buffer.size()));
    if (length > 0 && length < buffer.size())
        return buffer.left(length);
    return fileNameBytes(QCoreApplication::applicationFilePath());
}

QString fileNameText(const QByteArray& bytes)
{
    return QFile::decodeName(bytes);
}

QByteArray fileNameBytes(const QString& text)
{
    return QFile::encodeName(text);
}

QString errorText(int e)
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

std::optional<FileState> stateOf(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(fileNameBytes(path).constData(), &st) != 0)
        return std::nullopt;
    return stateFrom(st);
}

SharedReadFile::~SharedReadFile()
{
    close();
}

QString SharedReadFile::open(const QString& path)
{
    close();
    m_notFound = true;
    if (path.isEmpty())
        return errorText(ENOENT);
    const QByteArray name = fileNameBytes(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        const int e = errno;
        m_notFound = e == ENOENT;
        return errorText(e);
    }
    m_notFound = false;
    if (QString why = notRegularReason(st.st_mode); !why.isEmpty())
        return why;
    // No blocking on a FIFO put in the file's place meanwhile; no locks exist to take.
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int e = errno;
        m_notFound = e == ENOENT;
        return errorText(e);
    }
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return errorText(e);
    }
    if (QString why = notRegularReason(st.st_mode); !why.isEmpty()) {
        ::close(fd);
        return why;
    }
    m_handle = fd;
    m_opened = stateFrom(st);
    return {};
}

void SharedReadFile::close()
{
    if (m_handle != -1)
        ::close(int(m_handle));
    m_handle = -1;
    m_opened = {};
}

std::optional<FileState> SharedReadFile::currentState()
{
    struct stat st;
    if (::fstat(int(m_handle), &st) != 0) {
        m_error = errorText(errno);
        return std::nullopt;
    }
    return stateFrom(st);
}

qint64 SharedReadFile::readAt(qint64 offset, char* data, qint64 size)
{
    for (;;) {
        const ssize_t n = ::pread(int(m_handle), data, size_t(size), off_t(offset));
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            m_error = errorText(errno);
            return -1;
        }
    }
}

namespace {

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(fileNameBytes(path).toStdString());
}

// The target exists and is something other than a regular file (after links).
bool existsAsNonRegular(const QString& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(nativePath(path), error);
    if (error && status.type() != std::filesystem::file_type::not_found)
        return true; // cannot tell: do not risk replacing it
    return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

// Writes over the file itself: its inode, and so its hard links, owner and mode, stay.
bool writeInPlace(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    if (file.write(data) != data.size() || !file.resize(data.size()) || !file.flush())
        return false;
    // Read back what reached the file: a short write must not pass as success.
    if (!file.seek(0) || file.readAll() != data)
        return false;
    return true;
}

// The file a path finally names once its symbolic links are followed (the path itself
// when it is no link); a dangling link gives the missing file it points at.
QString linkTarget(const QString& path)
{
    QString current = path;
    // A bounded walk: a loop of links ends like the system's own lookup would.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
        if (current.isEmpty())
            return path;
    }
    return current;
}

} // namespace

bool saveWholeFile(const QString& path, const QByteArray& data)
{
    const QString target = linkTarget(path);
    if (existsAsNonRegular(target))
        return false;
    const QFileInfo info(target);
    if (info.exists() && !info.isWritable())
        return false;

    QSaveFile file(target);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        // The folder takes no new file; a writable existing file can still be updated.
        if (info.exists())
            return writeInPlace(target, data);
        return false;
    }
    // commit() replaces the file even when writing the last buffered bytes fails (a full
    // disk): flushing first reports that failure, and the unflushed copy is discarded.
    return file.write(data) == data.size() && file.flush() && file.commit();
}

} // namespace tervano::platform
