#pragma once
// A small file system of its own for the cases a full disk decides: a tmpfs of a given size,
// mounted (root only) on a temporary folder until destroyed. The process first takes a mount
// namespace of its own when it can, so that no mount outlives it even when a test crashes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallFileSystem
{
public:
    explicit SmallFileSystem(qint64 bytes)
    {
        if (geteuid() != 0) {
            m_why = QStringLiteral("mounting a small file system needs root");
            return;
        }
        if (!m_dir.isValid()) {
            m_why = QStringLiteral("no temporary folder");
            return;
        }
        ownNamespace();
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tervano-test", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                    options.constData()) != 0) {
            m_why = QStringLiteral("cannot mount a tmpfs here: ") + QString::fromLocal8Bit(strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool ok() const { return m_mounted; }
    // Why there is no file system, for the skip message.
    const QString& why() const { return m_why; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Takes every free byte but `left` (rounded down to whole pages) into a file "filler".
    bool fillLeaving(qint64 left)
    {
        const QByteArray name = QFile::encodeName(filePath(QStringLiteral("filler")));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        qint64 size = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
            if (n <= 0)
                break;
            size += n;
        }
        const qint64 freed = left / 4096 * 4096;
        const bool ok = errno == ENOSPC && size >= freed && ::ftruncate(fd, size - freed) == 0;
        ::close(fd);
        return ok;
    }

private:
    static void ownNamespace()
    {
        static const bool done = [] {
            // Mounts made afterwards stay in this process and its children.
            return ::unshare(CLONE_NEWNS) == 0 &&
                   ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        }();
        (void)done;
    }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};
