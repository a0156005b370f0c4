/*
 * Runs the slowshare program as a child process and steers it over a Unix socket. The constructor
 * returns only once the child has printed "ready", has ended or has run out of time, so callers
 * check the outcome before using the path. Each later command opens its own connection through
 * send(), which keeps no state between calls. Teardown releases held requests, unmounts, waits for
 * the child and then detaches whatever mount is left.
 */
#include "slowsharemount.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool isMountPoint(const QString& path)
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    // The spaces on both sides make the whole field match: /tmp/ab in the table does not count as
    // /tmp/a.
    const QByteArray wanted = ' ' + QFile::encodeName(path) + ' ';
    return mounts.readAll().contains(wanted);
}

} // namespace

SlowShareMount::SlowShareMount(const QString& sourceFolder, Link link)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        m_unavailable = true;
        m_why = QStringLiteral("no /dev/fuse on this machine: FUSE file systems cannot be mounted");
        return;
    }
    // Unlike a missing /dev/fuse, this leaves m_unavailable false, so it counts as a failure and
    // not as a reason to skip.
    if (!m_mountDir.isValid() || !m_controlDir.isValid()) {
        m_why = QStringLiteral("no temporary folder");
        return;
    }
    m_control = m_controlDir.filePath(QStringLiteral("control"));
    m_server.setProgram(QStringLiteral(TERVANO_SLOWSHARE));
    m_server.setArguments({sourceFolder, m_mountDir.path(), QStringLiteral("--control"), m_control,
                           QStringLiteral("--rate"), QString::number(qint64(link.bytesPerSecond)),
                           QStringLiteral("--delay-us"), QString::number(link.delayMicroseconds),
                           QStringLiteral("--ready-fd"), QStringLiteral("1")});
    // Every read request logged, for finding out what a search reads.
    if (const QString log = qEnvironmentVariable("TERVANO_SLOWSHARE_LOG"); !log.isEmpty())
        m_server.setArguments(m_server.arguments() << QStringLiteral("--log") << log);
    m_server.start();
    const QDeadlineTimer deadline(20000);
    while (!m_server.readAllStandardOutput().contains("ready")) {
        // Checked every 100 ms at the latest, so a child that dies early ends the wait well before
        // the 20 seconds are up.
        if (m_server.state() == QProcess::NotRunning || deadline.hasExpired()) {
            const QString error = QString::fromLocal8Bit(m_server.readAllStandardError()).trimmed();
            m_server.kill();
            m_server.waitForFinished(5000);
            m_unavailable = error.contains(u"Permission denied") ||
                            error.contains(u"Operation not permitted") || error.contains(u"device not found");
            m_why = QStringLiteral("slowshare did not mount: ") +
                    (error.isEmpty() ? QStringLiteral("no answer") : error);
            return;
        }
        m_server.waitForReadyRead(100);
    }
    m_mounted = true;
}

SlowShareMount::~SlowShareMount()
{
    // A constructor that gave up has no running child left, so there is nothing to undo.
    if (m_server.state() != QProcess::NotRunning)
        unmount();
}

void SlowShareMount::unmount()
{
    // Waiting requests are let go first, or the unmount would wait for them.
    answer();
    QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), path()});
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    // A killed child may leave its mount behind. It has to go before m_mountDir is destroyed,
    // since that removes the folder with its contents.
    if (isMountPoint(path()))
        ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
    m_mounted = false;
}

QString SlowShareMount::send(const QString& command) const
{
    const QByteArray name = QFile::encodeName(m_control);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // Using >= keeps one byte for the closing zero: with a 108-byte sun_path, a name may have at
    // most 107 bytes.
    if (m_control.isEmpty() || size_t(name.size()) >= sizeof addr.sun_path)
        return {};
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return {};
    QByteArray reply;
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const QByteArray line = command.toUtf8() + '\n';
        if (::write(s, line.constData(), size_t(line.size())) == line.size()) {
            char buf[256];
            ssize_t n;
            // The reply may come in pieces; it is complete when the server closes the connection.
            while ((n = ::read(s, buf, sizeof buf)) > 0)
                reply.append(buf, n);
        }
    }
    ::close(s);
    return QString::fromUtf8(reply).trimmed();
}

bool SlowShareMount::setLink(Link link) const
{
    // If the rate is refused, the delay is not sent; if only the delay is refused, the new rate
    // stays.
    return send(QStringLiteral("rate %1").arg(qint64(link.bytesPerSecond))).startsWith(u"ok") &&
           send(QStringLiteral("delay %1").arg(link.delayMicroseconds)).startsWith(u"ok");
}

SlowShareMount::Stats SlowShareMount::stats() const
{
    // "bytes 4096 requests 2" gives four words and the values 4096 and 2. An empty reply splits
    // into one empty word, so both values stay -1.
    const QStringList words = send(QStringLiteral("stats")).split(u' ');
    Stats s;
    if (words.size() == 4 && words[0] == u"bytes" && words[2] == u"requests") {
        s.bytes = words[1].toLongLong();
        s.requests = words[3].toLongLong();
    }
    return s;
}
