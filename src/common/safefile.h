#pragma once

#include <QByteArray>
#include <QString>

namespace tervano {

// Replaces the whole content of the file at `path` with `data`, so that a failed write
// leaves the old file as it was:
// - the new content is written to a temporary file beside the target, flushed, and
//   renamed over it;
// - a symbolic link is followed: the file it points at is written and the link stays;
// - a target that exists and is not a regular file (a folder, a FIFO, a device) is
//   refused, never replaced;
// - when the folder refuses the temporary file but the file itself is writable, the file
//   is written in place (flushed and read back), which keeps its hard links and owner.
// Returns false when nothing or not everything could be written.
bool saveWholeFile(const QString& path, const QByteArray& data);

// The file a path finally names once its symbolic links are followed (the path itself
// when it is no link); a dangling link gives the missing file it points at.
QString linkTarget(const QString& path);

} // namespace tervano
