/*
 * Checks what the program decides about its table at startup. checkDataFile looks for the Arrec
 * entry in the tervano.ini of the executable folder, adds a default entry if there is none, and
 * answers with the path and whether a file exists there. The tests lay out files, call it, then
 * compare both the answer and the bytes left in tervano.ini. Many share two temporary folders, one
 * for the executable and one for the working directory, which init() clears before each test and
 * each data row; iniFiles makes its own, because it changes names and permissions.
 */
#include "app/startupcheck.h"
#include "common/failure.h"
#include "common/platform.h"
#include "support/testfiles.h"
#include "system/asnobody.h"
#include "system/conventions.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <optional>

using namespace tervano;
using namespace tervano::app;
using namespace tervano::common;
using namespace Qt::StringLiterals;

using tervano::testing::readAll;
using tervano::testing::utf16;
using tervano::testing::writeAll;

namespace {

// A plain enum converts to int by itself, so the tests can keep it in an int column without
// registering a type.
enum Encoding
{
    Utf8,
    Windows1252,
    Utf16LE,
    Utf16BE
};

QByteArray encoded(const QString& text, int encoding)
{
    switch (encoding) {
    case Utf16LE:
    case Utf16BE:
        return utf16(text, encoding == Utf16LE);
    case Windows1252: {
        QByteArray bytes;
        // The euro sign and the dash lie outside Latin-1 and need their own bytes; the rest are
        // cut to their low byte, as ã (U+00E3) to E3. A new test text with another such character
        // needs a case here.
        for (QChar c : text)
            bytes += c == u'€' ? '\x80' : c == u'–' ? '\x96' : char(c.unicode());
        return bytes;
    }
    default:
        return text.toUtf8();
    }
}

// Equal identities before and after a write mean the same file was changed in place; a file
// renamed over it would have another. A path without a state gives no identity.
std::optional<tervano::common::platform::FileIdentity> identityOf(const QString& path)
{
    const auto state = tervano::common::platform::stateOf(path);
    return state ? std::optional(state->identity) : std::nullopt;
}

// QFile::link makes symbolic links or shortcuts; this gives the same file a second name, which
// goes on showing the old content if a new file is renamed over the first. The error code overload
// reports failure without an exception.
bool hardLink(const QString& existing, const QString& link)
{
    std::error_code error;
    std::filesystem::create_hard_link(existing.toStdU16String(), link.toStdU16String(), error);
    return !error;
}

} // namespace

class TestStartupCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir m_exe;
    // Apart from m_exe, so that a path resolved against the wrong folder shows in the answer.
    QTemporaryDir m_cwd;
    StartupFolders folders() const { return {m_exe.path(), m_cwd.path()}; }
    QString ini() const { return m_exe.filePath(u"tervano.ini"_s); }
    QString table() const { return m_exe.filePath(u"arrec.dbf"_s); }

private slots:
    // The two folders live as long as the test object, so a tervano.ini left by one row would be
    // taken as found by the next.
    void init()
    {
        for (const QTemporaryDir* d : {&m_exe, &m_cwd})
            for (const QFileInfo& e : QDir(d->path()).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries))
                e.isDir() ? void(QDir(e.filePath()).removeRecursively()) : void(QFile::remove(e.filePath()));
    }

    // tervano.ini files as other editors and systems leave them: what the check reads, and
    // the file's bytes afterwards. "{exe}" stands for the executable folder.
    void iniFiles_data()
    {
        QTest::addColumn<QString>("folder"); // the executable folder's name
        QTest::addColumn<int>("encoding");   // of the file before and after
        QTest::addColumn<QString>("before"); // null: no file
        QTest::addColumn<QString>("after");  // null: unchanged
        QTest::addColumn<QString>("read");   // null: "Unable to write to" and nothing read
        QTest::addColumn<bool>("readOnlyFolder");
        // The accented letter, the dash and the euro sign have different bytes in each encoding,
        // so the file cannot pass for ASCII and an added entry must follow its encoding.
        const QString other = u"[Outra]\r\nnome=João – 5 €\r\n"_s;
        const QString entry = u"[Path]\r\nArrec=/outra/pasta/arrec.dbf\r\n"_s;
        const QString added = u"[Path]\r\nArrec={exe}/arrec.dbf\r\n"_s;
        const QString fallback = u"{exe}/arrec.dbf"_s, set = u"/outra/pasta/arrec.dbf"_s;
        for (int e : {Utf16LE, Utf16BE}) {
            const QString name = e == Utf16LE ? u"UTF-16LE"_s : u"UTF-16BE"_s;
            QTest::addRow("%s with the entry", qPrintable(name))
                << u"programa"_s << e << other + entry << QString() << set << false;
            QTest::addRow("%s without the entry", qPrintable(name))
                << u"programa"_s << e << other << other + added << fallback << false;
            // UTF-16 can hold the Cyrillic path, unlike the 8-bit file further down, so the
            // default is written.
            QTest::addRow("%s without the entry, Cyrillic folder", qPrintable(name))
                << u"программа"_s << e << other << other + added << fallback << false;
        }
        // The cast matters: the column was declared as int, and Qt Test checks the type of each
        // value put into a row.
        QTest::newRow("CR-only with the entry")
            << u"programa"_s << int(Utf8) << u"[Path]\rArrec=/outra/pasta/arrec.dbf\r"_s << QString() << set
            << false;
        QTest::newRow("CR-only without the entry")
            << u"programa"_s << int(Utf8) << u"[X]\rk=1\r"_s << u"[X]\rk=1\r[Path]\rArrec={exe}/arrec.dbf\r"_s
            << fallback << false;
        QTest::newRow("8-bit with the entry, Cyrillic folder")
            << u"программа"_s << int(Windows1252) << other + entry << QString() << set << false;
        // The default path would need letters that Windows-1252 does not have: the check fails and
        // the file keeps its bytes.
        QTest::newRow("8-bit without the entry, Cyrillic folder")
            << u"программа"_s << int(Windows1252) << other << QString() << QString() << false;
        QTest::newRow("8-bit without the entry, folder in Windows-1252")
            << u"ação–€"_s << int(Windows1252) << other << other + added << fallback << false;
        QTest::newRow("ASCII without the entry takes UTF-8, Cyrillic folder")
            << u"программа"_s << int(Utf8) << u"[X]\r\nk=1\r\n"_s << u"[X]\r\nk=1\r\n"_s + added << fallback
            << false;
        QTest::newRow("read-only folder, writable file with the entry")
            << u"programa"_s << int(Utf8) << entry << QString() << set << true;
        // No file can be made beside this one, so the entry has to go into the file itself; its LF
        // line ends are kept.
        QTest::newRow("read-only folder, writable file without the entry")
            << u"programa"_s << int(Utf8) << u"; mine\n"_s
            << u"; mine\n"_s + u"[Path]\nArrec={exe}/arrec.dbf\n"_s << fallback << true;
        QTest::newRow("read-only folder, UTF-16LE file without the entry")
            << u"programa"_s << int(Utf16LE) << other << other + added << fallback << true;
        QTest::newRow("read-only folder, no file")
            << u"programa"_s << int(Utf8) << QString() << QString() << QString() << true;
    }
    // The permissions set the order: files are made while the folder is open, then a read-only row
    // closes it and runs the check under the other account, and the folder is opened again before
    // anything is compared.
    void iniFiles()
    {
        QFETCH(QString, folder);
        QFETCH(int, encoding);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, read);
        QFETCH(bool, readOnlyFolder);

        QTemporaryDir base; // open to the account the read-only cases run as
        QVERIFY(QFile::setPermissions(base.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther));
        const QString exe = base.filePath(folder);
        QVERIFY(QDir().mkdir(exe));
        const QString iniPath = exe + u"/tervano.ini"_s;
        const QString link = exe + u"/link.ini"_s;
        // Paths as the system writes them ("C:\\pasta\\arrec.dbf" on Windows).
        const auto withExe = [&](QString text) {
            return QDir::toNativeSeparators(text.replace(u"{exe}"_s, exe));
        };
        if (!before.isNull()) {
            QVERIFY(writeAll(iniPath, encoded(withExe(before), encoding)));
            // The second name tells a change in place from a replaced file, and it is also one of
            // the two files counted at the end.
            QVERIFY(hardLink(iniPath, link));
            // Each hex digit holds one class of user, with 4 for read and 2 for write, so 0x6666
            // lets all read and write, the nobody account included.
            QVERIFY(QFile::setPermissions(iniPath, QFileDevice::Permissions(0x6666)));
        }
        const QByteArray bytesBefore = readAll(iniPath);
        const auto identity = identityOf(iniPath);
        if (readOnlyFolder && AsNobody::unavailable)
            QSKIP(AsNobody::unavailable);
        if (readOnlyFolder)
            QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther));

        DataFileCheck check;
        QString failure;
        {
            // The optional lets the account be taken for the read-only rows alone; the object is
            // destroyed at the end of this block, before the folder's modes are changed back.
            std::optional<AsNobody> account;
            if (readOnlyFolder) {
                account.emplace();
                if (account->failed())
                    QSKIP("root cannot take the nobody account here");
            }
            try {
                check = checkDataFile({exe, m_cwd.path()});
            } catch (const Failure& f) {
                failure = f.message();
            }
        }
        // A failing QCOMPARE leaves the function at once, so the modes are restored first; a
        // folder without write permission could not be emptied when base is destroyed.
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        if (read.isNull()) {
            QCOMPARE(failure, u"Unable to write to "_s + QDir::toNativeSeparators(iniPath));
        } else {
            QCOMPARE(failure, QString());
            QCOMPARE(check.dataPath, withExe(read));
        }
        const QByteArray expected = after.isNull() ? bytesBefore : encoded(withExe(after), encoding);
        QCOMPARE(readAll(iniPath), expected);
        if (!before.isNull()) {
            // Written in the file itself or renamed over it, never left beside it.
            QCOMPARE(QDir(exe).entryList(QDir::Files | QDir::Hidden).size(), 2);
            // In these cases the very same file must remain, and its second name must show the
            // expected bytes. In the other rows a new file may have been renamed into place,
            // leaving the link with the old ones.
            if (readOnlyFolder || after.isNull()) {
                QCOMPARE(identityOf(iniPath), identity);
                QCOMPARE(readAll(link), expected);
            }
        }
    }

    // The bytes must be valid UTF-8. E9 before a slash, or C3 without its second byte, gives no
    // folder at all rather than a name with a replacement character, which would point elsewhere.
    // "/tervano" gives "/", not an empty name.
    void executableFolderFromItsBytes_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("folder"); // null: cannot be represented
        QTest::newRow("plain") << "/opt/tervano/tervano"_ba << u"/opt/tervano"_s;
        QTest::newRow("UTF-8 name") << "/home/jo\xC3\xA3o/tervano"_ba << u"/home/joão"_s;
        QTest::newRow("Latin-1 byte") << "/tmp/pasta\xE9/tervano"_ba << QString();
        QTest::newRow("cut UTF-8 sequence") << "/tmp/a\xC3/tervano"_ba << QString();
        QTest::newRow("root folder") << "/tervano"_ba << u"/"_s;
        QTest::newRow("no folder") << "tervano"_ba << QString();
    }
    void executableFolderFromItsBytes()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, folder);
        const std::optional<QString> found = executableFolderFromPath(path);
        QCOMPARE(found.has_value(), !folder.isNull());
        if (found)
            QCOMPARE(*found, folder);
    }

    // An empty folder name joined with tervano.ini could end up as a relative path, so the check
    // has to stop here; the empty working folder afterwards shows that nothing was written there.
    void unknownExecutableFolderNeverFallsBackToTheWorkingDirectory()
    {
        StartupFolders unknown{QString(), m_cwd.path()};
        unknown.shownExecutableFolder = u"/tmp/pasta\uFFFD"_s;
        QVERIFY_THROWS_EXCEPTION(Failure, checkDataFile(unknown));
        QVERIFY(QDir(m_cwd.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // What the check answers for the files it finds, and the configuration file's bytes
    // afterwards. "{exe}" stands for the executable folder, "{cwd}" for the working
    // directory; a listed path ending in "/" is a folder.
    void configuredTable_data()
    {
        QTest::addColumn<QString>("iniBefore"); // null: no file
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("dataPath");
        QTest::addColumn<QString>("iniAfter"); // null: unchanged
        // Expected after both first runs: the entry is written whether or not the table is there.
        const QString byDefault = u"[Path]\r\nArrec={exe}/arrec.dbf\r\n"_s;
        QTest::newRow("first run with the table")
            << QString() << QStringList{u"{exe}/arrec.dbf"_s} << true << u"{exe}/arrec.dbf"_s << byDefault;
        QTest::newRow("first run without the table")
            << QString() << QStringList() << false << u"{exe}/arrec.dbf"_s << byDefault;
        const QString mine = u"; config\r\n[Impressora]\r\nNome = HP\r\n\r\n[Path]\r\nOutro=1\r\n"_s;
        QTest::newRow("other sections kept") << mine << QStringList{u"{exe}/arrec.dbf"_s} << true
                                             << u"{exe}/arrec.dbf"_s << mine + u"Arrec={exe}/arrec.dbf\r\n"_s;
        QTest::newRow("other letter case found, nothing written")
            << u"[path]\nARREC={cwd}/tabela.dbf"_s << QStringList{u"{cwd}/tabela.dbf"_s} << true
            << u"{cwd}/tabela.dbf"_s << QString();
        // An empty value counts as an entry: no default replaces it, and the table beside the
        // executable is not used.
        QTest::newRow("empty value") << u"[Path]\r\nArrec=\r\n"_s << QStringList{u"{exe}/arrec.dbf"_s}
                                     << false << u""_s << QString();
        QTest::newRow("entry naming a folder counts as missing")
            << u"[Path]\r\nArrec={exe}/pasta\r\n"_s << QStringList{u"{exe}/pasta/"_s} << false
            << u"{exe}/pasta"_s << QString();
        QTest::newRow("entry to a missing file never rewritten")
            << u"[Path]\r\nArrec=/nao/existe.dbf\r\n"_s << QStringList{u"{exe}/arrec.dbf"_s} << false
            << u"/nao/existe.dbf"_s << QString();
        // A relative path is looked up from the working directory, not from the executable folder,
        // and is returned as written, not made absolute.
        const QString relative = u"[Path]\r\nArrec=dados/arrec.dbf\r\n"_s;
        QTest::newRow("relative path, the file beside the executable only")
            << relative << QStringList{u"{exe}/dados/arrec.dbf"_s} << false << u"dados/arrec.dbf"_s
            << QString();
        QTest::newRow("relative path from the working directory")
            << relative << QStringList{u"{exe}/dados/arrec.dbf"_s, u"{cwd}/dados/arrec.dbf"_s} << true
            << u"dados/arrec.dbf"_s << QString();
    }
    void configuredTable()
    {
        QFETCH(QString, iniBefore);
        QFETCH(QStringList, files);
        QFETCH(bool, found);
        QFETCH(QString, dataPath);
        QFETCH(QString, iniAfter);
        // Paths as the system writes them ("C:\\pasta\\arrec.dbf" on Windows).
        const auto at = [this](QString text) {
            return QDir::toNativeSeparators(
                text.replace(u"{exe}"_s, m_exe.path()).replace(u"{cwd}"_s, m_cwd.path()));
        };
        for (const QString& file : files) {
            const QString path = at(file);
            // The row's own text is tested, since on Windows path has its final slash turned into
            // a backslash.
            if (file.endsWith(u'/')) {
                QVERIFY(QDir().mkpath(path));
            } else {
                QVERIFY(QDir().mkpath(QFileInfo(path).path()));
                QVERIFY(writeAll(path, "x"));
            }
        }
        if (!iniBefore.isNull())
            QVERIFY(writeAll(ini(), at(iniBefore).toUtf8()));
        const QByteArray expected = at(iniAfter.isNull() ? iniBefore : iniAfter).toUtf8();

        // Later runs find the entry the first one left and write nothing more.
        for (const char* run : {"first run", "second run"}) {
            const DataFileCheck check = checkDataFile(folders());
            QVERIFY2(check.found == found, run);
            QCOMPARE(check.dataPath, at(dataPath));
            QCOMPARE(readAll(ini()), expected);
        }
    }

    // The message shows the path in single quotes, so an apostrophe inside is doubled: O'Brien
    // becomes O''Brien. The line breaks are CR alone.
    void missingTableMessage_data()
    {
        QTest::addColumn<QString>("dataPath");
        QTest::addColumn<QString>("quoted");
        QTest::addColumn<QString>("message");
        QTest::newRow("apostrophe doubled")
            << u"/d/O'Brien/arrec.dbf"_s << u"'/d/O''Brien/arrec.dbf'"_s
            << u"Não foi encontrado o arquivo '/d/O''Brien/arrec.dbf'.\r\r"
               u"Localize o arquivo 'arrec.dbf' e adicione em 'tervano.ini'"_s;
        QTest::newRow("empty value")
            << u""_s << u"''"_s
            << u"Não foi encontrado o arquivo ''.\r\rLocalize o arquivo 'arrec.dbf' e adicione em 'tervano.ini'"_s;
    }
    void missingTableMessage()
    {
        QFETCH(QString, dataPath);
        QFETCH(QString, quoted);
        QFETCH(QString, message);
        QCOMPARE(quotedPath(dataPath), quoted);
        QCOMPARE(missingDataFileMessage(dataPath), message);
    }

    void unwritableFolder()
    {
        const StartupFolders gone{m_exe.filePath(u"gone"_s), m_cwd.path()};
        try {
            checkDataFile(gone);
            QFAIL("the default entry cannot have been written");
        } catch (const Failure& failure) {
            QCOMPARE(failure.message(), u"Unable to write to "_s + configurationPath(gone));
        }
    }

    // Table paths as a Windows user writes them; the file is made through its own path.
    // "{exe}" and "{cwd}" stand for the folders in Windows notation, "{share}" for a network
    // share the tests may use.
    void windowsNotation_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("file"); // made before the check; empty: none
        QTest::addColumn<bool>("found");
        QTest::newRow("drive letter and backslashes")
            << u"{exe}\\dados\\arrec.dbf"_s << u"{exe}\\dados\\arrec.dbf"_s << true;
        QTest::newRow("drive letter and forward slashes")
            << u"{exe}/dados/arrec.dbf"_s << u"{exe}\\dados\\arrec.dbf"_s << true;
        QTest::newRow("letter case of the names ignored")
            << u"{exe}\\DADOS\\ARREC.DBF"_s << u"{exe}\\dados\\arrec.dbf"_s << true;
        QTest::newRow("relative with backslashes, from the working directory")
            << u"dados\\arrec.dbf"_s << u"{cwd}\\dados\\arrec.dbf"_s << true;
        QTest::newRow("relative with backslashes, beside the executable only")
            << u"dados\\arrec.dbf"_s << u"{exe}\\dados\\arrec.dbf"_s << false;
        // Goes up from the working directory and back into it by name, so it ends at the same
        // file.
        QTest::newRow("relative with a parent folder")
            << u"..\\{cwdName}\\arrec.dbf"_s << u"{cwd}\\arrec.dbf"_s << true;
        QTest::newRow("backslashes, missing file") << u"{exe}\\dados\\arrec.dbf"_s << QString() << false;
        QTest::newRow("network share") << u"{share}\\arrec.dbf"_s << u"{share}\\arrec.dbf"_s << true;
        QTest::newRow("network share, missing file") << u"{share}\\nada.dbf"_s << QString() << false;
    }
    void windowsNotation()
    {
        QFETCH(QString, entry);
        QFETCH(QString, file);
        QFETCH(bool, found);
        if (SystemConventions::windowsNotationUnavailable)
            QSKIP(SystemConventions::windowsNotationUnavailable);
        const QString share = qEnvironmentVariable("TERVANO_WINE_UNC_SHARE");
        if (entry.contains(u"{share}"_s) && share.isEmpty())
            QSKIP("no network share to use (TERVANO_WINE_UNC_SHARE names one)");
        // The closing brace keeps {cwd} from matching inside {cwdName}, so the longer name can be
        // replaced after the shorter one.
        const auto at = [&](QString text) {
            return text.replace(u"{exe}"_s, QDir::toNativeSeparators(m_exe.path()))
                .replace(u"{cwd}"_s, QDir::toNativeSeparators(m_cwd.path()))
                .replace(u"{cwdName}"_s, QDir(m_cwd.path()).dirName())
                .replace(u"{share}"_s, share);
        };
        const QString path = at(file);
        // init() does not reach a file on the network share, so the guard removes it, even if a
        // check below returns early.
        auto cleanup = qScopeGuard([&] {
            if (!file.isEmpty())
                QFile::remove(path);
        });
        if (!file.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(writeAll(path, "x"));
        }
        // This local hides the method ini(), hence this->ini() below.
        const QByteArray ini = u"[Path]\r\nArrec="_s.toUtf8() + at(entry).toUtf8() + "\r\n";
        QVERIFY(writeAll(this->ini(), ini));
        const DataFileCheck check = checkDataFile(folders());
        // The path comes back exactly as the entry has it, slashes and letter case included, and
        // the file is not rewritten.
        QCOMPARE(check.dataPath, at(entry));
        QCOMPARE(check.found, found);
        QCOMPARE(readAll(this->ini()), ini);
    }

    // The entry written on the first run is in the system's notation.
    void defaultEntryInTheSystemsNotation()
    {
        if (SystemConventions::windowsNotationUnavailable)
            QSKIP(SystemConventions::windowsNotationUnavailable);
        QVERIFY(writeAll(table(), "x"));
        const DataFileCheck check = checkDataFile(folders());
        QVERIFY(check.found);
        const QString expected = QDir::toNativeSeparators(m_exe.path()) + u"\\arrec.dbf"_s;
        // Checks the expected value itself: a slash left in the folder's name would make the
        // comparisons below prove nothing about the notation.
        QVERIFY(!expected.contains(u'/'));
        QCOMPARE(check.dataPath, expected);
        QCOMPARE(readAll(ini()), u"[Path]\r\nArrec="_s.toUtf8() + expected.toUtf8() + "\r\n");
    }

    // The folder counts for a relative path only, so the absolute one is found although "/" is
    // given. An empty path and a folder do not count as a table.
    void fileExistence()
    {
        QVERIFY(writeAll(m_cwd.filePath(u"a.dbf"_s), "x"));
        QVERIFY(dataFileExists(u"a.dbf"_s, m_cwd.path()));
        QVERIFY(dataFileExists(m_cwd.filePath(u"a.dbf"_s), u"/"_s));
        QVERIFY(!dataFileExists(QString(), m_cwd.path()));
        QVERIFY(!dataFileExists(u"."_s, m_cwd.path()));
    }
};

// Gives the tests a QCoreApplication but no GUI application.
QTEST_GUILESS_MAIN(TestStartupCheck)
#include "tst_startupcheck.moc"
