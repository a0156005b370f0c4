#include "common/platform.h"
#include "support/testfiles.h"
#include "system/asnobody.h"
#include "system/filesizelimit.h"
#include "system/smallfilesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <thread>

#include <csignal>
#include <ctime>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using tervano::common::platform::saveWholeFile;
using tervano::testing::readAll;
using tervano::testing::writeAll;

namespace {

enum class Target
{
    Regular,
    Missing,
    Fifo,
    Device,
    Folder,
    Symlink,
    DanglingSymlink,
    ReadOnlyFolderWritableFile,
    ReadOnlyFile,
};

struct Stat
{
    bool ok = false;
    struct stat st
    {
    };
};

Stat lstatOf(const QString& path)
{
    Stat s;
    s.ok = ::lstat(QFile::encodeName(path).constData(), &s.st) == 0;
    return s;
}

// Who owns the file written, and how it is reached.
struct Ownership
{
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0644;
};

// A folder "pasta" on a small file system holding "tervano.ini" with `old`, owned and
// moded as given, the folder open to everyone or closed to all but root.
bool makeTarget(const SmallFileSystem& fs, const QByteArray& old, Ownership owner, bool openFolder)
{
    const QByteArray dir = QFile::encodeName(fs.filePath(u"pasta"_s));
    const QByteArray file = dir + "/tervano.ini";
    return ::mkdir(dir.constData(), 0755) == 0 && writeAll(QFile::decodeName(file), old) &&
           ::chown(file.constData(), owner.uid, owner.gid) == 0 &&
           ::chmod(file.constData(), owner.mode) == 0 &&
           ::chmod(dir.constData(), openFolder ? 0777 : 0555) == 0;
}

// In a child process: writes `data` over the file at `path` as nobody, for whom only
// writing in place is open, with a second thread idle beside it, and is sent SIGTERM
// `delayUs` microseconds after starting.
[[noreturn]] void writeAndBeTerminated(const QString& path, const QByteArray& data, long delayUs)
{
    if (::setegid(AsNobody::nobody) != 0 || ::seteuid(AsNobody::nobody) != 0)
        ::_exit(3);
    // As the program has it, not as the test library does.
    std::signal(SIGTERM, SIG_DFL);
    // The program has threads of its own besides the one that writes: the signal may be
    // delivered to any of them.
    std::thread([] {
        for (;;)
            ::pause();
    }).detach();
    sigevent event = {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGTERM;
    timer_t timer;
    itimerspec when = {};
    when.it_value.tv_sec = delayUs / 1000000;
    when.it_value.tv_nsec = delayUs % 1000000 * 1000;
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0 ||
        ::timer_settime(timer, 0, &when, nullptr) != 0)
        ::_exit(4);
    ::_exit(saveWholeFile(path, data) ? 0 : 1);
}

} // namespace

Q_DECLARE_METATYPE(Target)
Q_DECLARE_METATYPE(Ownership)

class TestSafeFile : public QObject
{
    Q_OBJECT
private slots:
    void cases_data()
    {
        QTest::addColumn<Target>("target");
        QTest::addColumn<bool>("written");
        QTest::newRow("regular file") << Target::Regular << true;
        QTest::newRow("missing file") << Target::Missing << true;
        QTest::newRow("FIFO is refused") << Target::Fifo << false;
        QTest::newRow("device is refused") << Target::Device << false;
        QTest::newRow("folder is refused") << Target::Folder << false;
        QTest::newRow("symlink: its target is written") << Target::Symlink << true;
        QTest::newRow("dangling symlink: its target is created") << Target::DanglingSymlink << true;
        QTest::newRow("read-only folder, writable file: written in place")
            << Target::ReadOnlyFolderWritableFile << true;
        QTest::newRow("read-only file is refused") << Target::ReadOnlyFile << false;
    }
    void cases()
    {
        QFETCH(Target, target);
        QFETCH(bool, written);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Open to the account the permission cases run as.
        QVERIFY(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther));
        const QString dir = root.filePath(u"pasta"_s);
        QVERIFY(QDir().mkdir(dir));
        const QString path = dir + u"/tervano.ini"_s;
        const QString elsewhere = root.filePath(u"real.ini"_s);
        const QByteArray old = "old content\n"_ba, fresh = "[Path]\r\nArrec=/novo/arrec.dbf\r\n"_ba;
        const QByteArray path8 = QFile::encodeName(path);
        bool asNobody = false;

        switch (target) {
        case Target::Regular:
            QVERIFY(writeAll(path, old));
            break;
        case Target::Missing:
            break;
        case Target::Fifo:
            QCOMPARE(::mkfifo(path8.constData(), 0666), 0);
            break;
        case Target::Device:
            if (geteuid() != 0)
                QSKIP("only root can make a device node");
            // A second /dev/null: writing it must not turn it into a file.
            QCOMPARE(::mknod(path8.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
            break;
        case Target::Folder:
            QVERIFY(QDir().mkdir(path));
            break;
        case Target::Symlink:
            QVERIFY(writeAll(elsewhere, old));
            QVERIFY(QFile::link(u"../real.ini"_s, path));
            break;
        case Target::DanglingSymlink:
            QVERIFY(QFile::link(elsewhere, path));
            break;
        case Target::ReadOnlyFolderWritableFile:
            QVERIFY(writeAll(path, old));
            QCOMPARE(::link(path8.constData(), QFile::encodeName(dir + u"/hard.ini"_s).constData()), 0);
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6666)));
            asNobody = true;
            break;
        case Target::ReadOnlyFile:
            QVERIFY(writeAll(path, old));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadOther));
            asNobody = true;
            break;
        }
        const Stat before = lstatOf(path);
        if (target == Target::ReadOnlyFolderWritableFile)
            QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther));

        bool result = false;
        {
            std::optional<AsNobody> account;
            if (asNobody)
                account.emplace();
            if (account && account->failed())
                QSKIP("root cannot take the nobody account here");
            result = saveWholeFile(path, fresh);
        }
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(result, written);

        const Stat after = lstatOf(path);
        QVERIFY(after.ok);
        QCOMPARE(after.st.st_mode & S_IFMT, before.ok ? before.st.st_mode & S_IFMT : S_IFREG);
        switch (target) {
        case Target::Regular:
        case Target::Missing:
            QCOMPARE(readAll(path), fresh);
            QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System),
                     QStringList{u"tervano.ini"_s});
            break;
        case Target::Symlink:
        case Target::DanglingSymlink:
            QVERIFY(QFileInfo(path).isSymLink());
            QCOMPARE(readAll(elsewhere), fresh);
            break;
        case Target::ReadOnlyFolderWritableFile:
            // The same file, not a new one renamed over it: the hard link sees the change.
            QCOMPARE(after.st.st_ino, before.st.st_ino);
            QCOMPARE(after.st.st_uid, before.st.st_uid);
            QCOMPARE(readAll(dir + u"/hard.ini"_s), fresh);
            break;
        case Target::ReadOnlyFile:
            QCOMPARE(readAll(path), old);
            break;
        case Target::Device:
            QCOMPARE(after.st.st_rdev, before.st.st_rdev);
            break;
        case Target::Fifo:
        case Target::Folder:
            break;
        }
    }

    void failedWriteLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"out.pdf"_s);
        const QByteArray old(100, 'o');
        QVERIFY(writeAll(path, old));
        {
            FileSizeLimit limit(64);
            QVERIFY(limit.ok());
            QVERIFY(!saveWholeFile(path, QByteArray(1000, 'n')));
        }
        QCOMPARE(readAll(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"out.pdf"_s});
    }

    // A write that cannot be finished leaves the file as it was, whichever way it goes.
    void fullDiskChangesNothing_data()
    {
        QTest::addColumn<Ownership>("owner");
        QTest::addColumn<bool>("openFolder");
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<bool>("asNobody");
        QTest::newRow("in place: the folder takes no new file")
            << Ownership{0, 0, 0666} << false << false << true;
        QTest::newRow("in place: another name links the file")
            << Ownership{0, 0, 0644} << true << true << false;
        QTest::newRow("in place: the owner could not be kept")
            << Ownership{0, 0, 0666} << true << false << true;
        QTest::newRow("through a file beside it") << Ownership{0, 0, 0644} << true << false << false;
    }
    void fullDiskChangesNothing()
    {
        QFETCH(Ownership, owner);
        QFETCH(bool, openFolder);
        QFETCH(bool, hardLink);
        QFETCH(bool, asNobody);
        SmallFileSystem fs(64 * 1024);
        if (!fs.ok())
            QSKIP(qPrintable(fs.why()));
        // The old text fills one page of the file system, the new one needs a second.
        const QByteArray old = "[Path]\r\nArrec=/old/arrec.dbf\r\n; " + QByteArray(4000, 'c') + "\r\n";
        const QByteArray fresh = "[Path]\r\nArrec=/new/arrec.dbf\r\n; " + QByteArray(6000, 'n') + "\r\n";
        QVERIFY(makeTarget(fs, old, owner, openFolder));
        const QString path = fs.filePath(u"pasta/tervano.ini"_s);
        if (hardLink)
            QCOMPARE(::link(QFile::encodeName(path).constData(),
                            QFile::encodeName(fs.filePath(u"pasta/outro.ini"_s)).constData()),
                     0);
        QVERIFY(fs.fillLeaving(0));

        bool result = true;
        {
            std::optional<AsNobody> account;
            if (asNobody)
                account.emplace();
            if (account && account->failed())
                QSKIP("root cannot take the nobody account here");
            result = saveWholeFile(path, fresh);
        }
        QVERIFY(!result);
        QCOMPARE(readAll(path), old);
        QStringList names{u"tervano.ini"_s};
        if (hardLink)
            names.prepend(u"outro.ini"_s);
        QCOMPARE(QDir(fs.filePath(u"pasta"_s)).entryList(QDir::Files | QDir::Hidden | QDir::System), names);
    }

    // A signal that would end the program arrives in the middle of writing the file in
    // place: the program ends only once the file holds the whole new text.
    void signalDuringTheWriteLeavesAWholeFile()
    {
        SmallFileSystem fs(80 * 1024 * 1024);
        if (!fs.ok())
            QSKIP(qPrintable(fs.why()));
        // Writing this much takes tens of milliseconds at least.
        const QByteArray old(16 * 1024 * 1024, 'o');
        const QByteArray fresh(32 * 1024 * 1024, 'n');
        QVERIFY(makeTarget(fs, old, Ownership{0, 0, 0666}, false));
        const QString path = fs.filePath(u"pasta/tervano.ini"_s);

        // How long the write takes depends on the machine and its load: the signal comes
        // ever later until it comes while the file is being written.
        int duringTheWrite = 0;
        for (long delayUs = 500; delayUs <= 256000 && duringTheWrite == 0; delayUs *= 2) {
            QVERIFY(writeAll(path, old));
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0)
                writeAndBeTerminated(path, fresh, delayUs);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            const QByteArray now = readAll(path);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && now == fresh)
                break; // written before the signal came: later ones come later still
            QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM,
                     qPrintable(u"the signal did not end the program: status %1"_s.arg(status)));
            if (now == old)
                continue; // it came before the write began
            const qsizetype newBytes = now.indexOf('o') < 0 ? now.size() : now.indexOf('o');
            QVERIFY2(now == fresh,
                     qPrintable(u"%1 bytes, %2 new ones first"_s.arg(now.size()).arg(newBytes)));
            ++duringTheWrite;
        }
        QVERIFY2(duringTheWrite > 0, "the signal never came while the file was being written");
    }

    // The file written is the same file to everyone who had it: owner, group, mode and its
    // other names survive.
    void ownerGroupModeAndLinksSurvive_data()
    {
        QTest::addColumn<Ownership>("owner");
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<bool>("asNobody");
        QTest::newRow("another user's file, written by root")
            << Ownership{65534, 100, 0664} << false << false;
        QTest::newRow("root's file in the clerks' group") << Ownership{0, 4242, 0640} << false << false;
        QTest::newRow("a file with another name") << Ownership{0, 0, 0644} << true << false;
        QTest::newRow("root's file, open to all, written by nobody")
            << Ownership{0, 0, 0666} << false << true;
    }
    void ownerGroupModeAndLinksSurvive()
    {
        QFETCH(Ownership, owner);
        QFETCH(bool, hardLink);
        QFETCH(bool, asNobody);
        SmallFileSystem fs(1024 * 1024);
        if (!fs.ok())
            QSKIP(qPrintable(fs.why()));
        const QByteArray old = "[Outra]\r\nk=1\r\n"_ba,
                         fresh = "[Outra]\r\nk=1\r\n[Path]\r\nArrec=/a.dbf\r\n"_ba;
        QVERIFY(makeTarget(fs, old, owner, true));
        const QString path = fs.filePath(u"pasta/tervano.ini"_s);
        const QString other = fs.filePath(u"pasta/outro.ini"_s);
        if (hardLink)
            QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);

        bool result = false;
        {
            std::optional<AsNobody> account;
            if (asNobody)
                account.emplace();
            if (account && account->failed())
                QSKIP("root cannot take the nobody account here");
            result = saveWholeFile(path, fresh);
        }
        QVERIFY(result);
        QCOMPARE(readAll(path), fresh);
        const Stat after = lstatOf(path);
        QVERIFY(after.ok);
        QCOMPARE(after.st.st_uid, owner.uid);
        QCOMPARE(after.st.st_gid, owner.gid);
        QCOMPARE(after.st.st_mode & 07777, owner.mode);
        if (hardLink) {
            QCOMPARE(readAll(other), fresh);
            QCOMPARE(lstatOf(other).st.st_ino, after.st.st_ino);
        }
    }
};

QTEST_APPLESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
