#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// What differs between the systems the program runs on, each behind one call: the
// executable's own path and the text form of file names, the system's error texts in
// Portuguese, a file opened for reading without blocking or locking others out, and the
// whole-file write that never leaves a half-written file, and the conversion between text
// and the code pages tables are written in (the sheet's printing and fonts have their own
// seam, report/printingsystem.h). One implementation file per system:
// platform_posix.cpp, platform_win.cpp.
namespace tervano::common::platform {

// The running executable's full path as the system names it, in file-name bytes (see
// fileNameText), '/' between folders.
QByteArray executablePath();

// A file name's bytes as text, and text as file-name bytes. A name whose bytes do not come
// back unchanged from fileNameBytes(fileNameText(bytes)) is not valid in the system's
// encoding: no file access may use its text form.
QString fileNameText(const QByteArray& bytes);
QByteArray fileNameBytes(const QString& text);

// What one of the system's error numbers means, in Portuguese ("permissão negada"); the
// number is errno here and GetLastError()'s on Windows.
QString errorText(int systemError);

// Text in one code page, named as this program names them ("IBM850", "windows-1252",
// "UTF-8"; see codepagenames.h) or by another name the system knows it by. Each call
// stands alone: nothing carries over from one to the next.
class TextCodec
{
public:
    explicit TextCodec(const QByteArray& name);
    ~TextCodec();
    TextCodec(TextCodec&&) noexcept;
    TextCodec& operator=(TextCodec&&) noexcept;

    // The system converts this code page.
    bool isValid() const;
    // The bytes as text: a byte or sequence the code page leaves undefined reads as a
    // stand-in character, an incomplete multi-byte sequence at the end as nothing.
    QString decode(QByteArrayView bytes) const;
    // The text in the code page; a character it cannot hold is written as a stand-in byte
    // and `complete`, when given, is then set to false.
    QByteArray encode(QStringView text, bool* complete = nullptr) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// strtod() in the C locale, whatever the process's locale is: "12.50" is 12.5 under pt_BR.
double cLocaleStrtod(const char* text, char** end);

// What tells one file from another on the same machine, whatever its path.
struct FileIdentity
{
    quint64 volume = 0;
    quint64 file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file as it stands at one moment: equal states mean nothing was seen to change it.
struct FileState
{
    FileIdentity identity;
    qint64 size = 0;
    qint64 modifiedNs = 0; // last change of the contents, in nanoseconds since 1970
    friend bool operator==(const FileState&, const FileState&) = default;
};

// The state of the file a path names now, links followed; empty when there is no file there
// or the system cannot tell.
std::optional<FileState> stateOf(const QString& path);

// A regular file opened for reading and shared with every other program, writers included.
// Opening never blocks and never locks anyone out.
class SharedReadFile
{
public:
    SharedReadFile() = default;
    ~SharedReadFile();
    SharedReadFile(const SharedReadFile&) = delete;
    SharedReadFile& operator=(const SharedReadFile&) = delete;

    // Empty on success, else why not ("o arquivo não existe", "é um FIFO (pipe), não um
    // arquivo comum"). Folders, FIFOs, devices and sockets are refused before opening, so
    // that opening one has no effect at all, and again once opened, as the path may name
    // another file by then.
    QString open(const QString& path);
    // The last open() found no file at the path.
    bool notFound() const { return m_notFound; }
    bool isOpen() const { return m_handle != -1; }
    void close();

    // The file's state when it was opened.
    const FileState& openedState() const { return m_opened; }
    // Its state now; empty, with the reason as errorString(), when the system cannot tell.
    std::optional<FileState> currentState();

    // Reads up to `size` bytes at `offset`: the count read (0 at the end of the file, and
    // possibly fewer than asked before it), or -1 with the reason as errorString().
    qint64 readAt(qint64 offset, char* data, qint64 size);
    // The reads that follow are scattered and sized by the caller: the system should not read
    // ahead of them (on a file server every byte read ahead crosses the link).
    void adviseRandomReads();
    const QString& errorString() const { return m_error; }
    // The last read failed only because another program holds part of the range locked (a
    // record it is writing): the same read may succeed a moment later.
    bool lastReadMetLock() const { return m_metLock; }

private:
    qintptr m_handle = -1;
    bool m_notFound = false;
    bool m_metLock = false;
    FileState m_opened;
    QString m_error;
};

// Replaces the whole content of the file at `path` with `data`, so that a failed write
// leaves the old file as it was:
// - the new content is written to a temporary file beside the target, flushed, given the
//   old file's owner, group and mode, and renamed over it;
// - a symbolic link is followed: the file it points at is written and the link stays;
// - a target that exists and is not a regular file (a folder, a FIFO, a device) is
//   refused, never replaced, and so is a file the program may not write;
// - the file itself is written in place, keeping its hard links, owner and group, when it
//   has other names, when the folder refuses the temporary file, or when the new file could
//   not have the old one's owner and group; only where the new size can be reserved before
//   the first byte changes, so that a full disk changes nothing;
// - signals that would end the program wait until the write is over.
// What no program can rule out remains: a power cut or SIGKILL in the middle of an in-place
// write. Returns false when nothing or not everything could be written.
bool saveWholeFile(const QString& path, const QByteArray& data);

} // namespace tervano::common::platform
