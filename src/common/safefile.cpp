#include "common/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace tervano {

namespace {

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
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

} // namespace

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

} // namespace tervano
