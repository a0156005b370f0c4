// The installed layout: the program is started as /usr/bin/tervano, a link into its own
// folder /usr/lib/tervano, and its tervano.ini there is a link to the file in /etc.
#include "app/startupcheck.h"
#include "support/testfiles.h"
#include "system/specialfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace tervano::app;
using namespace Qt::StringLiterals;

namespace {
const auto printFolderArgument = "--print-executable-folder"_L1;
}

class TestInstalledLayout : public QObject
{
    Q_OBJECT

private slots:
    // The configuration is looked for in the executable's own folder even when the program
    // is started through links elsewhere: the test starts its own executable through links
    // and has it print the folder it takes for its own.
    void startedThroughLinks_data()
    {
        QTest::addColumn<QStringList>("links"); // each links to the next, the last to the program
        QTest::addColumn<bool>("relative");
        QTest::newRow("program itself") << QStringList{} << false;
        QTest::newRow("link in another folder") << QStringList{u"bin/tervano"_s} << false;
        QTest::newRow("relative link") << QStringList{u"bin/tervano"_s} << true;
        QTest::newRow("link to a link") << QStringList{u"bin/tervano"_s, u"alt/tervano"_s} << false;
    }
    void startedThroughLinks()
    {
        QFETCH(QStringList, links);
        QFETCH(bool, relative);
        if (!links.isEmpty() && SpecialFiles::unavailable)
            QSKIP(SpecialFiles::unavailable);
        const QString program = QCoreApplication::applicationFilePath();
        const QString realFolder = QFileInfo(program).canonicalPath();
        QTemporaryDir root;
        QVERIFY(root.isValid());

        QString target = program;
        for (auto it = links.crbegin(); it != links.crend(); ++it) {
            const QString link = root.filePath(*it);
            QVERIFY(QDir().mkpath(QFileInfo(link).path()));
            const QString pointsTo = relative ? QFileInfo(link).dir().relativeFilePath(target) : target;
            QVERIFY(QFile::link(pointsTo, link));
            target = link;
        }

        QProcess process;
        process.setWorkingDirectory(root.path());
        process.start(target, {printFolderArgument});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QString folder = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        QCOMPARE(folder, realFolder);
    }

    // The default entry is written into the file the link leads to: the link stays a link,
    // the file stays a regular file with its other lines, and nothing else appears.
    void defaultWrittenThroughLink()
    {
        if (SpecialFiles::unavailable)
            QSKIP(SpecialFiles::unavailable);
        QTemporaryDir program;
        QTemporaryDir etc;
        QVERIFY(program.isValid() && etc.isValid());
        const QString file = etc.filePath(u"tervano.ini"_s);
        const QString link = program.filePath(u"tervano.ini"_s);
        const QByteArray before = "; caminho da tabela\r\n[Path]\r\nOutra=1\r\n\r\n[Janela]\r\nx=2\r\n";
        QVERIFY(tervano::testing::writeAll(file, before));
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                QFile::ReadOther));
        QVERIFY(QFile::link(file, link));

        const DataFileCheck check = checkDataFile({program.path(), program.path()});

        const QString defaultPath = program.filePath(u"arrec.dbf"_s);
        QCOMPARE(check.dataPath, defaultPath);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), file);
        QVERIFY(!QFileInfo(file).isSymLink());
        QVERIFY(QFileInfo(file).isFile());
        const QByteArray after = QByteArray("; caminho da tabela\r\n[Path]\r\nOutra=1\r\nArrec=") +
                                 defaultPath.toUtf8() + QByteArray("\r\n\r\n[Janela]\r\nx=2\r\n");
        QCOMPARE(tervano::testing::readAll(file), after);
        QCOMPARE(QFile::permissions(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                               QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);
        QCOMPARE(QDir(etc.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{u"tervano.ini"_s});
        QCOMPARE(QDir(program.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{u"tervano.ini"_s});
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().value(1) == printFolderArgument) {
        std::puts(StartupFolders::current().executableFolder.toLocal8Bit().constData());
        return 0;
    }
    TestInstalledLayout test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_installedlayout.moc"
