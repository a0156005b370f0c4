#include "common/platform.h"

#include "common/console.h"

#include "common/codepagenames.h"
#include "common/systemreasons.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <windows.h>

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <string>

using namespace Qt::StringLiterals;

namespace tervano::common::platform {

namespace {

std::wstring wide(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// A name the system keeps for a device in every folder ("CON", "nul.txt", "COM1"), or a path
// in the device namespace ("\\.\pipe\x"): opening one reaches a device or pipe, not a file.
bool namesADevice(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(u"\\\\.\\"_s))
        return true;
    QString name = native.mid(native.lastIndexOf(u'\\') + 1);
    name = name.left(name.indexOf(u'.')).trimmed().toUpper();
    static const QStringList reserved = {u"CON"_s, u"PRN"_s, u"AUX"_s, u"NUL"_s, u"CONIN$"_s, u"CONOUT$"_s};
    if (reserved.contains(name))
        return true;
    return name.size() == 4 && (name.startsWith(u"COM"_s) || name.startsWith(u"LPT"_s)) &&
           name.at(3) >= u'1' && name.at(3) <= u'9';
}

QString kindReason(DWORD fileType)
{
    switch (fileType) {
    case FILE_TYPE_DISK:
        return {};
    case FILE_TYPE_PIPE:
        return u"é um FIFO (pipe), não um arquivo comum"_s;
    case FILE_TYPE_CHAR:
        return u"é um dispositivo, não um arquivo comum"_s;
    default:
        return u"não é um arquivo comum"_s;
    }
}

qint64 nanosecondsSince1970(FILETIME time)
{
    // FILETIME counts 100 ns steps from 1601.
    const qint64 ticks = qint64((quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - 116444736000000000LL) * 100;
}

bool stateOfHandle(HANDLE handle, FileState* state, DWORD* links = nullptr)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    state->identity = {info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    state->size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    state->modifiedNs = nanosecondsSince1970(info.ftLastWriteTime);
    if (links)
        *links = info.nNumberOfLinks;
    return true;
}

} // namespace

QByteArray executablePath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    QString path = QString::fromStdWString(buffer);
    // The long-path forms name the same file as the usual ones.
    if (path.startsWith(u"\\\\?\\UNC\\"_s))
        path = u"\\\\"_s + path.mid(8);
    else if (path.startsWith(u"\\\\?\\"_s))
        path = path.mid(4);
    return fileNameBytes(QDir::fromNativeSeparators(path));
}

// The system names files in UTF-16; UTF-8 carries every name that is valid text.
QString fileNameText(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

QByteArray fileNameBytes(const QString& text)
{
    return text.toUtf8();
}

std::optional<SystemReason> systemReasonOf(int e)
{
    switch (DWORD(e)) {
    case ERROR_FILE_NOT_FOUND:
        return SystemReason::NoSuchFile;
    case ERROR_PATH_NOT_FOUND:
        return SystemReason::NoSuchFolderOnPath;
    case ERROR_ACCESS_DENIED:
        return SystemReason::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return SystemReason::InUseByAnotherProgram;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
        return SystemReason::InputOutput;
    case ERROR_DIRECTORY:
        return SystemReason::IsAFolder;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return SystemReason::InvalidName;
    case ERROR_FILENAME_EXCED_RANGE:
        return SystemReason::NameTooLong;
    case ERROR_CANT_RESOLVE_FILENAME:
        return SystemReason::TooManyLinks;
    case ERROR_TOO_MANY_OPEN_FILES:
        return SystemReason::TooManyOpenFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return SystemReason::OutOfMemory;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
        return SystemReason::NoDevice;
    case ERROR_SEM_TIMEOUT:
        return SystemReason::TimedOut;
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return SystemReason::NoSuchShare;
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
    case ERROR_CONNECTION_ABORTED:
    case ERROR_VC_DISCONNECTED:
        return SystemReason::ShareConnectionLost;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return SystemReason::DiskFull;
    case ERROR_FILE_TOO_LARGE:
        return SystemReason::FileTooLarge;
    case ERROR_INVALID_PARAMETER:
        return SystemReason::InvalidArgument;
    case ERROR_INVALID_HANDLE:
        return SystemReason::NotOpen;
    default:
        return std::nullopt;
    }
}

// UTF-8, UTF-16, Latin-1 and the like are Qt's own, as everywhere; every other code page
// is the system's, by its number.
struct TextCodec::Private
{
    explicit Private(const QByteArray& name) : name(name)
    {
        if (QStringConverter::encodingForName(name.constData()))
            return;
        const int known = codePageNumber(name);
        if (known != 0 && IsValidCodePage(UINT(known)))
            number = UINT(known);
    }
    QByteArray name;
    UINT number = 0; // 0: Qt's own converter
};

TextCodec::TextCodec(const QByteArray& name) : d(std::make_unique<Private>(name)) {}
TextCodec::~TextCodec() = default;
TextCodec::TextCodec(TextCodec&&) noexcept = default;
TextCodec& TextCodec::operator=(TextCodec&&) noexcept = default;

bool TextCodec::isValid() const
{
    return d->number != 0 || QStringConverter::encodingForName(d->name.constData()).has_value();
}

QString TextCodec::decode(QByteArrayView bytes) const
{
    if (d->number == 0) {
        QStringDecoder decoder(d->name.constData(), QStringDecoder::Flag::Stateless);
        return decoder.decode(bytes);
    }
    qsizetype length = bytes.size();
    // A lead byte with nothing after it begins a character that is not there.
    qsizetype at = 0;
    while (at < length)
        at += IsDBCSLeadByteEx(d->number, BYTE(bytes[at])) ? 2 : 1;
    if (at > length)
        --length;
    if (length <= 0)
        return {};
    const int size = int(std::min<qsizetype>(length, INT_MAX / 2));
    QString text(size, Qt::Uninitialized);
    const int written = MultiByteToWideChar(d->number, 0, bytes.data(), size,
                                            reinterpret_cast<wchar_t*>(text.data()), int(text.size()));
    text.resize(written);
    return text;
}

QByteArray TextCodec::encode(QStringView text, bool* complete) const
{
    if (d->number == 0) {
        QStringEncoder encoder(d->name.constData(), QStringEncoder::Flag::Stateless);
        QByteArray bytes = encoder.encode(text);
        if (complete)
            *complete = !encoder.hasError();
        return bytes;
    }
    if (complete)
        *complete = true;
    if (text.isEmpty())
        return {};
    const auto* wideText = reinterpret_cast<const wchar_t*>(text.utf16());
    const int size = int(std::min<qsizetype>(text.size(), INT_MAX / 4));
    // No "best fit": a character the page lacks is not written as a look-alike.
    BOOL usedStandIn = FALSE;
    const int needed =
        WideCharToMultiByte(d->number, WC_NO_BEST_FIT_CHARS, wideText, size, nullptr, 0, nullptr, nullptr);
    QByteArray bytes(needed, Qt::Uninitialized);
    const int written = WideCharToMultiByte(d->number, WC_NO_BEST_FIT_CHARS, wideText, size, bytes.data(),
                                            needed, nullptr, &usedStandIn);
    bytes.resize(written);
    if (complete)
        *complete = !usedStandIn && written > 0;
    return bytes;
}

double cLocaleStrtod(const char* text, char** end)
{
    static const _locale_t cLocale = _create_locale(LC_ALL, "C");
    return _strtod_l(text, end, cLocale);
}

std::optional<FileState> stateOf(const QString& path)
{
    if (path.isEmpty() || namesADevice(path))
        return std::nullopt;
    // Attributes only: no sharing is denied to anyone, and a folder opens too.
    const HANDLE handle = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FileState state;
    const bool known = stateOfHandle(handle, &state);
    CloseHandle(handle);
    return known ? std::optional<FileState>(state) : std::nullopt;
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
        return errorText(ERROR_FILE_NOT_FOUND);
    // Devices and folders are told apart before anything is opened.
    if (namesADevice(path)) {
        m_notFound = false;
        return kindReason(FILE_TYPE_CHAR);
    }
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        m_notFound = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
        return errorText(int(e));
    }
    m_notFound = false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return errorText(ERROR_DIRECTORY);
    // Full sharing: the program that keeps the table may go on writing, renaming or
    // deleting it while it is read.
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        m_notFound = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
        return errorText(int(e));
    }
    if (QString why = kindReason(GetFileType(handle)); !why.isEmpty()) {
        CloseHandle(handle);
        return why;
    }
    FileState state;
    if (!stateOfHandle(handle, &state)) {
        const DWORD e = GetLastError();
        CloseHandle(handle);
        return errorText(int(e));
    }
    m_handle = qintptr(handle);
    m_opened = state;
    return {};
}

void SharedReadFile::close()
{
    if (m_handle != -1)
        CloseHandle(HANDLE(m_handle));
    m_handle = -1;
    m_opened = {};
}

std::optional<FileState> SharedReadFile::currentState()
{
    FileState state;
    if (!stateOfHandle(HANDLE(m_handle), &state)) {
        m_error = errorText(int(GetLastError()));
        return std::nullopt;
    }
    return state;
}

void SharedReadFile::adviseRandomReads()
{
    // Windows' cache manager reads ahead only once it sees reads follow each other; an open
    // handle takes no advice.
}

qint64 SharedReadFile::readAt(qint64 offset, char* data, qint64 size)
{
    m_metLock = false;
    OVERLAPPED at{};
    at.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    DWORD got = 0;
    const DWORD wanted = DWORD(std::min<qint64>(size, 1 << 30));
    if (ReadFile(HANDLE(m_handle), data, wanted, &got, &at))
        return got;
    const DWORD e = GetLastError();
    if (e == ERROR_HANDLE_EOF)
        return 0;
    // xBase programs lock the record they write; reading it then fails until they are done.
    m_metLock = e == ERROR_LOCK_VIOLATION;
    m_error = errorText(int(e));
    return -1;
}

namespace {

// Whole `data` written at the handle's start, then its end set there.
bool writeAllAt0(HANDLE handle, const QByteArray& data)
{
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN))
        return false;
    qint64 done = 0;
    while (done < data.size()) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<qint64>(data.size() - done, 1 << 30));
        if (!WriteFile(handle, data.constData() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return SetEndOfFile(handle) && FlushFileBuffers(handle);
}

bool readsBack(HANDLE handle, const QByteArray& data)
{
    QByteArray back(data.size(), Qt::Uninitialized);
    qint64 done = 0;
    while (done < back.size()) {
        OVERLAPPED at{};
        at.Offset = DWORD(quint64(done) & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD(quint64(done) >> 32);
        DWORD got = 0;
        const DWORD chunk = DWORD(std::min<qint64>(back.size() - done, 1 << 30));
        if (!ReadFile(handle, back.data() + done, chunk, &got, &at) || got == 0)
            return false;
        done += got;
    }
    return back == data;
}

// Writes over the file itself, which keeps its hard links, owner and security. The new
// size is reserved before the first byte changes, so a full disk or quota changes nothing:
// as allocation where the system sets it apart from the size, else by lengthening the file.
bool writeInPlace(const std::wstring& target, const QByteArray& data)
{
    const HANDLE handle = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FILE_ALLOCATION_INFO reserve{};
    reserve.AllocationSize.QuadPart = data.size();
    LARGE_INTEGER size{};
    bool ok = GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size);
    if (ok && data.size() > size.QuadPart) {
        LARGE_INTEGER end{};
        end.QuadPart = data.size();
        ok = SetFileInformationByHandle(handle, FileAllocationInfo, &reserve, sizeof reserve) ||
             (SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle));
    }
    ok = ok && writeAllAt0(handle, data) && readsBack(handle, data);
    CloseHandle(handle);
    return ok;
}

// A fresh file beside `target` holding `data`, flushed; its path, or empty.
std::wstring writtenBeside(const std::wstring& target, const QByteArray& data, DWORD* error)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(attempt) + L".tmp";
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            *error = GetLastError();
            if (*error == ERROR_FILE_EXISTS)
                continue;
            return {};
        }
        const bool ok = writeAllAt0(handle, data);
        CloseHandle(handle);
        if (ok)
            return temporary;
        DeleteFileW(temporary.c_str());
        *error = ERROR_WRITE_FAULT;
        return {};
    }
    return {};
}

} // namespace

bool saveWholeFile(const QString& path, const QByteArray& data)
{
    if (path.isEmpty() || namesADevice(path))
        return false;
    // A link is followed: the file it names is written and the link stays.
    const QString target = QFileInfo(path).isSymLink() ? QFileInfo(path).canonicalFilePath() : path;
    if (target.isEmpty())
        return false;
    const std::wstring name = wide(target);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return false;

    DWORD links = 1;
    if (exists) {
        const HANDLE handle = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        FileState state;
        const bool known = GetFileType(handle) == FILE_TYPE_DISK && stateOfHandle(handle, &state, &links);
        CloseHandle(handle);
        if (!known)
            return false;
    }
    // Another name of the same file would keep the old text after a replace.
    if (links > 1)
        return writeInPlace(name, data);

    DWORD error = 0;
    const std::wstring temporary = writtenBeside(name, data, &error);
    if (temporary.empty()) {
        // The folder takes no new file; a writable existing file can still be updated.
        if (exists && error == ERROR_ACCESS_DENIED)
            return writeInPlace(name, data);
        return false;
    }
    // The replaced file's security, attributes and creation time pass to the new one.
    const bool replaced =
        exists
            ? ReplaceFileW(name.c_str(), temporary.c_str(), nullptr,
                           REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)
            : MoveFileExW(temporary.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!replaced)
        DeleteFileW(temporary.c_str());
    return replaced;
}

void useUtf8Console()
{
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}

} // namespace tervano::common::platform
