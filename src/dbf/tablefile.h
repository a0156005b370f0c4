#pragma once

#include "common/failure.h"
#include "common/platform.h"
#include "dbf/codepage.h"
#include "dbf/dbfheader.h"

#include <QIODevice>
#include <QString>

#include <memory>
#include <optional>

namespace tervano::dbf {

// A device that can tell a read which failed only because another program holds part of the
// range locked for a moment (the record it is writing) from one that failed for good.
class LockedRangeReport
{
public:
    virtual ~LockedRangeReport() = default;
    virtual bool lastReadMetLock() const = 0;
};

// Whether `device`'s last failed read met a range another program holds locked.
bool lastReadMetLock(const QIODevice& device);

// A file opened read-only and shared that is known to be a regular file: FIFOs, devices,
// sockets and folders are refused before and after opening, and opening never blocks. A
// failed read returns -1 with the system's reason, in Portuguese, as errorString().
class TableFile : public QIODevice, public LockedRangeReport
{
public:
    TableFile();
    ~TableFile() override;

    // Empty on success, else why not ("o arquivo não existe", "é um FIFO, não um arquivo comum").
    QString openRegular(const QString& path);
    // The last openRegular() found no file at the path.
    bool notFound() const { return m_file.notFound(); }
    void close() override;
    bool isSequential() const override { return false; }
    // The size when opened.
    qint64 size() const override { return m_file.openedState().size; }
    // The file's state when opened, and now: a file replaced or cut meanwhile shows here.
    const common::platform::FileState& openedState() const { return m_file.openedState(); }
    std::optional<common::platform::FileState> currentState() { return m_file.currentState(); }
    bool lastReadMetLock() const override { return m_file.lastReadMetLock(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    common::platform::SharedReadFile m_file;
};

// A small regular file's first `maxBytes` bytes (a .cpg beside a table). std::nullopt when
// there is no such file; throws tervano::common::Failure naming the file when it is something else
// or cannot be read.
std::optional<QByteArray> readSmallRegularFile(const QString& path, qint64 maxBytes);

// "Erro ao ler a tabela "<path>": <reason>"
QString tableReadError(const QString& path, const QString& reason);
// "A tabela "<path>" está danificada: <reason>"
QString tableDamagedError(const QString& path, const QString& reason);

// A table whose file is shorter or longer than its header says: empty, cut inside the header,
// or holding fewer or more whole records than it counts. A file still being written looks
// the same for a moment.
class TableLengthDamage : public common::Failure
{
public:
    using common::Failure::Failure;
};

// A read of the table met a range another program holds locked: it is writing the table, and
// reading again a moment later may succeed.
class TableLocked : public common::Failure
{
public:
    using common::Failure::Failure;
};

// Throws the failure of a read of `device`, the table at `path`: TableLocked when the read
// met a lock, else tervano::common::Failure with the system's reason.
[[noreturn]] void throwTableReadFailure(const QIODevice& device, const QString& path);

// Reads and parses a table's header from `device` (any position), bytes
// [0, header length). Throws tervano::common::Failure naming `path` when the read fails or the header
// cannot be trusted (TableLengthDamage when the file ends before the header does, TableLocked
// when a read met another program's lock).
DbfHeader readTableHeader(QIODevice& device, qint64 fileSize, const QString& path);

// A table opened for reading: the checked file, its header and its code page.
struct OpenedTable
{
    std::unique_ptr<TableFile> file;
    DbfHeader header;
    CodePage codePage;
};

// The one way a table file is opened, by the table component and the dump alike: it must
// exist, be a regular file, open, have a header that holds together, and its code page is
// chosen. Throws tervano::common::Failure with the Portuguese message naming the file.
OpenedTable openTable(const QString& path);

} // namespace tervano::dbf
