#include "common/platform.h"

#include "common/console.h"

#include "common/systemreasons.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <locale.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace tervano::common::platform {

namespace {

// Why a file of this kind is not read as a regular file; empty for a regular file.
QString notRegularReason(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return systemReasonText(SystemReason::IsAFolder);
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

std::optional<SystemReason> systemReasonOf(int e)
{
    switch (e) {
    case ENOENT:
        return SystemReason::NoSuchFile;
    case EACCES:
        return SystemReason::AccessDenied;
    case EPERM:
        return SystemReason::NotPermitted;
    case EIO:
        return SystemReason::InputOutput;
    case EISDIR:
        return SystemReason::IsAFolder;
    case ENOTDIR:
        return SystemReason::NotAFolderOnPath;
    case ENAMETOOLONG:
        return SystemReason::NameTooLong;
    case ELOOP:
        return SystemReason::TooManyLinks;
    case EMFILE:
    case ENFILE:
        return SystemReason::TooManyOpenFiles;
    case ENOMEM:
        return SystemReason::OutOfMemory;
    case ENXIO:
    case ENODEV:
        return SystemReason::NoDevice;
    case EAGAIN:
        return SystemReason::TemporarilyUnavailable;
    case ETIMEDOUT:
        return SystemReason::TimedOut;
    case ESTALE:
        return SystemReason::ShareFileGone;
    case ENOTCONN:
    case ECONNRESET:
    case ECONNABORTED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
        return SystemReason::ShareConnectionLost;
    case ENOSPC:
    case EDQUOT:
        return SystemReason::DiskFull;
    case EOVERFLOW:
    case EFBIG:
        return SystemReason::FileTooLarge;
    case EINVAL:
        return SystemReason::InvalidArgument;
    case EBADF:
        return SystemReason::NotOpen;
    default:
        return std::nullopt;
    }
}

// Qt converts, through ICU for every code page it does not know itself.
struct TextCodec::Private
{
    explicit Private(const QByteArray& name)
        : name(name), decoder(name.constData(), QStringDecoder::Flag::Stateless),
          encoder(name.constData(), QStringEncoder::Flag::Stateless)
    {
    }
    QByteArray name;
    mutable QStringDecoder decoder;
    mutable QStringEncoder encoder;
};

TextCodec::TextCodec(const QByteArray& name) : d(std::make_unique<Private>(name)) {}
TextCodec::~TextCodec() = default;
TextCodec::TextCodec(TextCodec&&) noexcept = default;
TextCodec& TextCodec::operator=(TextCodec&&) noexcept = default;

bool TextCodec::isValid() const
{
    return d->decoder.isValid();
}

QString TextCodec::decode(QByteArrayView bytes) const
{
    return d->decoder.decode(bytes);
}

QByteArray TextCodec::encode(QStringView text, bool* complete) const
{
    // The encoder keeps its error once it has had one: a fresh one tells this call's alone.
    if (d->encoder.hasError())
        d->encoder = QStringEncoder(d->name.constData(), QStringEncoder::Flag::Stateless);
    QByteArray bytes = d->encoder.encode(text);
    if (complete)
        *complete = !d->encoder.hasError();
    return bytes;
}

double cLocaleStrtod(const char* text, char** end)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text, end, cLocale);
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

void SharedReadFile::adviseRandomReads()
{
    if (m_handle != -1)
        ::posix_fadvise(int(m_handle), 0, 0, POSIX_FADV_RANDOM);
}

qint64 SharedReadFile::readAt(qint64 offset, char* data, qint64 size)
{
    m_metLock = false;
    for (;;) {
        const ssize_t n = ::pread(int(m_handle), data, size_t(size), off_t(offset));
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            // The file is open non-blocking: a mandatory lock on the range answers EAGAIN.
            m_metLock = errno == EAGAIN;
            m_error = errorText(errno);
            return -1;
        }
    }
}

namespace {

// Signals that end the program unless it catches them, and that anyone may send: held back
// while a file is being written, so that none stops the write half-way. SIGKILL cannot be
// held, nor a power cut.
class HeldSignals
{
public:
    HeldSignals()
    {
        sigemptyset(&m_held);
        for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
                      SIGPWR, SIGSTKFLT, SIGXCPU, SIGPIPE})
            sigaddset(&m_held, s);
        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
            sigaddset(&m_held, s);
        pthread_sigmask(SIG_BLOCK, &m_held, &m_previousMask);
        // Blocked in this thread, such a signal would still end the program through another
        // one: until the write is over, it is only noted.
        for (int s = 1; s < NSIG; ++s) {
            struct sigaction current;
            if (!sigismember(&m_held, s) || sigaction(s, nullptr, &current) != 0 ||
                (current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
                continue;
            struct sigaction noting = {};
            noting.sa_handler = &note;
            sigfillset(&noting.sa_mask);
            noting.sa_flags = SA_RESTART;
            m_replaced[s] = sigaction(s, &noting, &m_previous[s]) == 0;
        }
    }
    ~HeldSignals()
    {
        // A noted signal is sent again once its own action is back: it then does what it
        // would have done, only after the write.
        for (int s = 1; s < NSIG; ++s) {
            if (!m_replaced[s])
                continue;
            sigaction(s, &m_previous[s], nullptr);
            if (s_noted[s]) {
                s_noted[s] = 0;
                raise(s);
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    static void note(int s) { s_noted[s] = 1; }

    static inline volatile sig_atomic_t s_noted[NSIG] = {};
    sigset_t m_held;
    sigset_t m_previousMask;
    bool m_replaced[NSIG] = {};
    struct sigaction m_previous[NSIG];
};

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now, saying whether the last writes were taken.
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const QByteArray& data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// What reached the file is what was written: a short write must not pass as success.
bool readsBack(int fd, const QByteArray& data)
{
    QByteArray back(data.size(), Qt::Uninitialized);
    qint64 done = 0;
    while (done < back.size()) {
        const ssize_t n = ::pread(fd, back.data() + done, size_t(back.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return back == data;
}

// File systems that put every change in new blocks: overwriting a file there needs free space
// that nothing can reserve beforehand.
bool writesElsewhere(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return true;
    switch (quint32(fs.f_type)) {
    case 0x9123683E: // btrfs
    case 0x2FC12FC1: // ZFS
    case 0xCA451A4E: // bcachefs
    case 0x3434:     // NILFS
        return true;
    default:
        return false;
    }
}

// Writes over the file itself, which keeps its inode and so its hard links, owner, group and
// mode. Only where a failure cannot leave it half-changed: the new size is reserved before
// the first byte changes (a full disk or a quota then changes nothing) and the process may
// write that much; the caller holds the signals back.
bool writeInPlace(const QByteArray& name, const QByteArray& data)
{
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(data.size()) > limit.rlim_cur)
        return false;
    Descriptor fd(::open(name.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || writesElsewhere(fd.get()))
        return false;
    // Kept at its size: reserving alone changes nothing anyone can read.
    if (!data.isEmpty() && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(data.size())) != 0)
        return false;
    return writeAll(fd.get(), data) && ::ftruncate(fd.get(), off_t(data.size())) == 0 &&
           ::fsync(fd.get()) == 0 && readsBack(fd.get(), data) && fd.close();
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

enum class Replaced
{
    Yes,
    No,
    // The folder takes no new file, or the new file cannot have the old one's owner and
    // group: only writing in place keeps the file.
    NotThisWay,
};

// The new content in a fresh file beside the target, flushed, with the old file's owner,
// group and mode (a new file's usual mode when there was none), renamed over it.
Replaced replaceThroughRename(const QByteArray& name, const QByteArray& data, const struct stat* old)
{
    QByteArray temporary = name + ".XXXXXX";
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return Replaced::NotThisWay;
    const auto discard = [&](Replaced outcome) {
        ::unlink(temporary.constData());
        return outcome;
    };
    // Root sets any owner and group; anyone else only their own and a group of theirs.
    if (old && ::fchown(fd.get(), old->st_uid, old->st_gid) != 0)
        return discard(Replaced::NotThisWay);
    const mode_t mode = old ? old->st_mode & 07777 : 0666 & ~currentUmask();
    if (::fchmod(fd.get(), mode) != 0)
        return discard(Replaced::NotThisWay);
    if (!writeAll(fd.get(), data) || ::fsync(fd.get()) != 0 || !fd.close())
        return discard(Replaced::No);
    if (::rename(temporary.constData(), name.constData()) != 0)
        return discard(Replaced::No);
    // The rename itself reaches the disk with the folder.
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return Replaced::Yes;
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
    const QByteArray name = fileNameBytes(linkTarget(path));
    if (name.isEmpty())
        return false;
    struct stat old;
    const bool exists = ::stat(name.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        return false; // cannot tell what is there: do not risk replacing it
    // Something other than a regular file is refused, never replaced; a read-only file
    // stays read-only.
    if (exists && (!S_ISREG(old.st_mode) || ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0))
        return false;

    const HeldSignals held;
    // Other names of the file would keep the old text after a rename.
    if (exists && old.st_nlink > 1)
        return writeInPlace(name, data);
    switch (replaceThroughRename(name, data, exists ? &old : nullptr)) {
    case Replaced::Yes:
        return true;
    case Replaced::No:
        return false;
    case Replaced::NotThisWay:
        break;
    }
    return exists && writeInPlace(name, data);
}

void useUtf8Console() {}

} // namespace tervano::common::platform
