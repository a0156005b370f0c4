#pragma once
// Mounts slowshare over a folder on a temporary mount point for the life of the object and
// unmounts it (fusermount3 -u) when destroyed, even when a test fails half-way; should the
// process die first, slowshare ends with it and unmounts itself.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class SlowShareMount
{
public:
    struct Link
    {
        double bytesPerSecond = 0; // 0: no limit
        int delayMicroseconds = 0;
    };
    struct Stats
    {
        qint64 bytes = -1;
        qint64 requests = -1;
    };

    SlowShareMount(const QString& sourceFolder, Link link);
    ~SlowShareMount();
    SlowShareMount(const SlowShareMount&) = delete;
    SlowShareMount& operator=(const SlowShareMount&) = delete;

    bool ok() const { return m_mounted; }
    // The machine cannot mount FUSE file systems (no /dev/fuse, mounting not permitted): a
    // test skips then; any other failure is a failure.
    bool unavailable() const { return m_unavailable; }
    // Why there is no mount.
    const QString& why() const { return m_why; }
    QString path() const { return m_mountDir.path(); }
    QString filePath(const QString& name) const { return m_mountDir.filePath(name); }

    // One control command ("silent", "fail 2000", "answer", "rate 1000000", ...); its reply,
    // empty when the server could not be reached. It applies before this returns.
    QString send(const QString& command) const;
    bool silence() const { return send(QStringLiteral("silent")).startsWith(u"ok"); }
    bool failAfter(int milliseconds) const
    {
        return send(QStringLiteral("fail %1").arg(milliseconds)).startsWith(u"ok");
    }
    bool answer() const { return send(QStringLiteral("answer")).startsWith(u"ok"); }
    bool setLink(Link link) const;
    // File bytes read through the mount and read requests since the last resetStats().
    Stats stats() const;
    bool resetStats() const { return send(QStringLiteral("reset")).startsWith(u"ok"); }

private:
    void unmount();

    QTemporaryDir m_mountDir;
    QTemporaryDir m_controlDir;
    QString m_control;
    QProcess m_server;
    bool m_mounted = false;
    bool m_unavailable = false;
    QString m_why;
};
