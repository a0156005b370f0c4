#include "common/platform.h"
#include "support/asnobody.h"
#include "support/filesizelimit.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using tervano::platform::saveWholeFile;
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

} // namespace

Q_DECLARE_METATYPE(Target)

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
};

QTEST_APPLESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
