/*
 * Checks that one entry of an ini file can be read and replaced without harm to the rest. The
 * first tests call profiletext on byte arrays, where encoding, line ends and stray bytes are
 * decided; the later ones go through ProfileFile to real files, where permissions and failed
 * writes come in. The two report trouble differently: withValue returns an empty array, while
 * ProfileFile throws a Failure that names the path. Each file test makes its own temporary folder,
 * so the tests do not depend on their order. Two of them need a file size limit or another account
 * and are skipped where these cannot be had.
 */
#include "app/profilefile.h"
#include "app/profiletext.h"
#include "common/failure.h"
#include "support/testfiles.h"
#include "system/asnobody.h"
#include "system/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tervano;
using namespace tervano::app;
using namespace tervano::common;
using namespace Qt::StringLiterals;

using tervano::testing::readAll;
using tervano::testing::utf16;
using tervano::testing::writeAll;

class TestProfileFile : public QObject
{
    Q_OBJECT
private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("value"); // null: missing
        QTest::newRow("plain") << "[Path]\r\nArrec=C:\\dados\\arrec.dbf\r\n"_ba << u"C:\\dados\\arrec.dbf"_s;
        QTest::newRow("case of section and key") << "[path]\r\nARREC=x\r\n"_ba << u"x"_s;
        QTest::newRow("blanks around") << "  [ Path ]  \r\n  Arrec  =  x y  \r\n"_ba << u"x y"_s;
        QTest::newRow("double quotes") << "[Path]\r\nArrec=\"a b\"\r\n"_ba << u"a b"_s;
        QTest::newRow("single quotes") << "[Path]\r\nArrec='a b'\r\n"_ba << u"a b"_s;
        QTest::newRow("unpaired quotes kept") << "[Path]\r\nArrec=\"a b'\r\n"_ba << u"\"a b'"_s;
        // The literal is empty but not null, and read() tells the two apart: the entry must be
        // reported as present with no text.
        QTest::newRow("empty value is present") << "[Path]\r\nArrec=\r\n"_ba << u""_s;
        QTest::newRow("first key wins") << "[Path]\r\nArrec=1\r\nArrec=2\r\n"_ba << u"1"_s;
        QTest::newRow("key in another section") << "[Other]\r\nArrec=1\r\n[Path]\r\nX=2\r\n"_ba << QString();
        QTest::newRow("no section") << "Arrec=1\r\n"_ba << QString();
        QTest::newRow("comment line") << "[Path]\r\n;Arrec=1\r\n"_ba << QString();
        QTest::newRow("LF only") << "[Path]\nArrec=lf\n"_ba << u"lf"_s;
        QTest::newRow("no final newline") << "[Path]\r\nArrec=end"_ba << u"end"_s;
        QTest::newRow("UTF-8 BOM") << "\xEF\xBB\xBF[Path]\r\nArrec=bom\r\n"_ba << u"bom"_s;
        QTest::newRow("UTF-8 text") << "[Path]\r\nArrec=/home/joão/arrec.dbf\r\n"_ba
                                    << u"/home/joão/arrec.dbf"_s;
        // E3 followed by a plain letter is not valid UTF-8, so the bytes are taken one by one as
        // characters.
        QTest::newRow("8-bit text") << "[Path]\r\nArrec=/home/jo\xE3o\r\n"_ba << u"/home/joão"_s;
        // In Latin-1 the bytes 80, 93, 94 and 96 are control codes; Windows-1252 gives the euro
        // sign, the quotes and the dash.
        QTest::newRow("8-bit text is Windows-1252")
            << "[Path]\r\nArrec=/d/\x80 \x93x\x94 \x96\r\n"_ba << u"/d/€ “x” –"_s;
        QTest::newRow("CR-only lines") << "[Path]\rArrec=/outra/arrec.dbf\r"_ba << u"/outra/arrec.dbf"_s;
        QTest::newRow("CR-only lines, entry in the next section")
            << "[X]\rArrec=1\r[Path]\rArrec=2"_ba << u"2"_s;
        QTest::newRow("UTF-16LE with BOM")
            << utf16(u"[Path]\r\nArrec=/pasta/ação/arrec.dbf\r\n"_s, true) << u"/pasta/ação/arrec.dbf"_s;
        QTest::newRow("UTF-16BE with BOM")
            << utf16(u"[path]\nARREC = /программа/arrec.dbf\n"_s, false) << u"/программа/arrec.dbf"_s;
        // The spare byte cannot form a unit and is ignored in reading; writing to such a file is
        // refused further down.
        QTest::newRow("UTF-16LE, odd last byte") << utf16(u"[Path]\r\nArrec=x"_s, true) + 'y' << u"x"_s;
        QTest::newRow("empty file") << QByteArray() << QString();
        // What a crash or another editor leaves must not hide the entry.
        QTest::newRow("NUL bytes before the section")
            << "\0\0[Path]\r\nArrec=/a/arrec.dbf\r\n"_ba << u"/a/arrec.dbf"_s;
        // A run of NUL bytes acts as a line end. The _ba literal takes its length from the
        // compiler, so the NULs inside it are kept.
        QTest::newRow("NUL bytes in place of a line end")
            << "[Outra]\r\nk=1\0\0\0\0[Path]\0\0Arrec=/a/arrec.dbf\0\0"_ba << u"/a/arrec.dbf"_s;
        // mid(2) cuts off the byte order mark, so the order has to be told from the bytes: a Latin
        // letter has its zero byte second in UTF-16LE and first in UTF-16BE.
        QTest::newRow("UTF-16LE without BOM")
            << utf16(u"[Path]\r\nArrec=/pasta/ação/arrec.dbf\r\n"_s, true).mid(2)
            << u"/pasta/ação/arrec.dbf"_s;
        QTest::newRow("UTF-16LE without BOM, Cyrillic path")
            << utf16(u"; x\r\n[Path]\r\nArrec=/программа/arrec.dbf\r\n"_s, true).mid(2)
            << u"/программа/arrec.dbf"_s;
        QTest::newRow("UTF-16BE without BOM")
            << utf16(u"[Path]\nArrec=/b/arrec.dbf\n"_s, false).mid(2) << u"/b/arrec.dbf"_s;
        QTest::newRow("UTF-16LE without BOM, NUL units after it")
            << utf16(u"[Path]\r\nArrec=/c\r\n"_s, true).mid(2) + QByteArray(64, '\0') << u"/c"_s;
    }
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, value);
        const auto read = profiletext::value(content, u"Path"_s, u"Arrec"_s);
        QCOMPARE(read.has_value(), !value.isNull());
        if (read)
            QCOMPARE(*read, value);
    }

    // The value is cut after the quotes come off. Cutting the quoted text first would leave an
    // unpaired quote and 2046 letters instead of 2047.
    void valueIsCutAt2047()
    {
        const QByteArray content = "[Path]\r\nArrec=" + QByteArray(1024 * 1024, 'x') + "\r\n";
        QCOMPARE(profiletext::value(content, u"Path"_s, u"Arrec"_s)->size(), 2047);
        const QByteArray quoted = "[Path]\r\nArrec=\"" + QByteArray(3000, 'y') + "\"\r\n";
        QCOMPARE(*profiletext::value(quoted, u"Path"_s, u"Arrec"_s), QString(2047, u'y'));
    }

    // The section is found in any letter case, but the keys come back as the file spells them and
    // in its order, without comments and without the next section's keys.
    void keys()
    {
        const QByteArray content =
            "; top\r\n[A]\r\nOne=1\r\n[Path]\r\nfirst=1\r\n; note\r\nARREC = 2\r\n\r\n[B]\r\nz=3\r\n"_ba;
        QCOMPARE(profiletext::keys(content, u"path"_s), (QStringList{u"first"_s, u"ARREC"_s}));
        QVERIFY(profiletext::keys(content, u"Missing"_s).isEmpty());
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("new file") << QByteArray() << "[Path]\r\nArrec=v\r\n"_ba;
        QTest::newRow("other sections kept, section appended")
            << "; mine\r\n[Outra]\r\nchave = 1 \r\n"_ba
            << "; mine\r\n[Outra]\r\nchave = 1 \r\n[Path]\r\nArrec=v\r\n"_ba;
        // The key goes after the section's last line with text, ahead of the blank line that parts
        // it from the next section.
        QTest::newRow("section without the key")
            << "[Path]\r\nOther=1\r\n\r\n[Next]\r\nk=2\r\n"_ba
            << "[Path]\r\nOther=1\r\nArrec=v\r\n\r\n[Next]\r\nk=2\r\n"_ba;
        QTest::newRow("section of other case") << "[PATH]\r\n"_ba
                                               << "[PATH]\r\nArrec=v\r\n"_ba;
        QTest::newRow("no final newline") << "[X]\r\na=1"_ba
                                          << "[X]\r\na=1\r\n[Path]\r\nArrec=v\r\n"_ba;
        QTest::newRow("section at the end without newline") << "[Path]\r\nk=1"_ba
                                                            << "[Path]\r\nk=1\r\nArrec=v\r\n"_ba;
        // The lone CR already ends the line, so nothing is put before the key. The new line itself
        // takes CR LF, the file's first line end.
        QTest::newRow("last line ends in CR alone") << "[Path]\r\nk=1\r"_ba
                                                    << "[Path]\r\nk=1\rArrec=v\r\n"_ba;
        QTest::newRow("LF-only lines kept") << "[X]\na=1\n"_ba
                                            << "[X]\na=1\n[Path]\nArrec=v\n"_ba;
        QTest::newRow("CR-only lines kept") << "[X]\ra=1\r"_ba
                                            << "[X]\ra=1\r[Path]\rArrec=v\r"_ba;
        QTest::newRow("CR-only section gets the key") << "[Path]\rk=1\r[Y]\r"_ba
                                                      << "[Path]\rk=1\rArrec=v\r[Y]\r"_ba;
        QTest::newRow("UTF-16LE, section appended")
            << utf16(u"[X]\r\nnome=João\r\n"_s, true)
            << utf16(u"[X]\r\nnome=João\r\n[Path]\r\nArrec=v\r\n"_s, true);
        QTest::newRow("UTF-16BE, key added to the section")
            << utf16(u"[Path]\nk=1\n\n[Y]\n"_s, false) << utf16(u"[Path]\nk=1\nArrec=v\n\n[Y]\n"_s, false);
        QTest::newRow("UTF-16LE BOM alone")
            << utf16(QString(), true) << utf16(u"[Path]\r\nArrec=v\r\n"_s, true);
        QTest::newRow("BOM kept") << "\xEF\xBB\xBF[Path]\r\n"_ba
                                  << "\xEF\xBB\xBF[Path]\r\nArrec=v\r\n"_ba;
        // The whole line is replaced: indentation, the old spelling of the key and the text after
        // the semicolon go with it.
        QTest::newRow("existing key replaced in place") << "[Path]\r\n  arrec = old ; x\r\nz=1\r\n"_ba
                                                        << "[Path]\r\nArrec=v\r\nz=1\r\n"_ba;
        // CD opens a two-byte UTF-8 sequence that does not continue, so the file is read as 8-bit
        // text. EF BB BF are then three ordinary characters inside the section name, which no
        // longer matches Path, and a new section is appended.
        QTest::newRow("text cut inside a UTF-8 sequence is 8-bit text")
            << "[\xEF\xBB\xBFpath]\n0\xCD"_ba
            << "[\xEF\xBB\xBFpath]\n0\xCD\n[Path]\nArrec=v\n"_ba;
        QTest::newRow("UTF-16LE without BOM, key added")
            << utf16(u"[Path]\r\nk=1\r\n"_s, true).mid(2)
            << utf16(u"[Path]\r\nk=1\r\nArrec=v\r\n"_s, true).mid(2);
        QTest::newRow("NUL bytes kept, entry added after them")
            << "[X]\r\na=1\r\n\0\0\0"_ba
            << "[X]\r\na=1\r\n\0\0\0[Path]\r\nArrec=v\r\n"_ba;
        QTest::newRow("line end taken from a line that ends in one") << "[X]\0a=1\n"_ba
                                                                     << "[X]\0a=1\n[Path]\nArrec=v\n"_ba;
    }
    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QByteArray written = profiletext::withValue(before, u"Path"_s, u"Arrec"_s, u"v"_s);
        QCOMPARE(written, after);
        QCOMPARE(*profiletext::value(written, u"Path"_s, u"Arrec"_s), u"v"_s);
    }

    // The byte E3 marks the file as Windows-1252, so ç, ã, € and – are written as E7, E3, 80 and
    // 96. In UTF-8 they would be read back as other characters.
    void writeKeepsEightBitText()
    {
        const QByteArray before = "[X]\r\nnome=Jo\xE3o\r\n"_ba;
        const QByteArray written = profiletext::withValue(before, u"Path"_s, u"Arrec"_s, u"ação €–"_s);
        QCOMPARE(written, before + "[Path]\r\nArrec=a\xE7\xE3o \x80\x96\r\n"_ba);
    }

    // Nothing is written that would read back otherwise: the result is empty.
    void valuesThatWouldNotReadBack_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("value");
        QTest::newRow("8-bit file, Cyrillic") << "[X]\r\nnome=Jo\xE3o\r\n"_ba << u"/программа/arrec.dbf"_s;
        QTest::newRow("8-bit file, character outside Windows-1252") << "\xE3\r\n"_ba << u"/a/ő"_s;
        // Reading strips outer blanks and paired quotes, ends a line at CR and stops at 2047
        // characters. " /a " would come back as "/a", and 2048 letters one short.
        QTest::newRow("blanks around") << QByteArray() << u" /a "_s;
        QTest::newRow("enclosing quotes") << QByteArray() << u"'/a'"_s;
        QTest::newRow("line end inside") << QByteArray() << u"/a\rb"_s;
        QTest::newRow("longer than a read returns") << QByteArray() << QString(2048, u'x');
        // Text added behind the spare byte would be shifted by one byte, and none of it would read
        // as written.
        QTest::newRow("UTF-16 file with an odd last byte") << utf16(u"[X]\r\n"_s, true) + 'z' << u"v"_s;
        // Text that cannot be read may hold the entry unseen: another one is not added.
        QTest::newRow("control characters") << QByteArray("\x00\xFF\x01[\r\x80=", 8) << u"v"_s;
        // Only 27 of the 147 characters are Latin, against 32 of 41 in the Cyrillic row of
        // read_data, which is understood.
        QTest::newRow("UTF-16 without BOM, too little of it Latin to tell")
            << utf16(u"[Path]\r\nArrec=/"_s + QString(120, u'ж') + u"/arrec.dbf\r\n"_s, true).mid(2)
            << u"v"_s;
    }
    void valuesThatWouldNotReadBack()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, value);
        QCOMPARE(profiletext::withValue(before, u"Path"_s, u"Arrec"_s, value), QByteArray());
    }

    // Pure ASCII reads the same as UTF-8 and as Windows-1252, so the file may turn into UTF-8
    // here. A single 8-bit letter in it would have the same kind of value refused.
    void asciiFileTakesUtf8()
    {
        const QByteArray before = "[X]\r\nk=1\r\n"_ba;
        const QByteArray written = profiletext::withValue(before, u"Path"_s, u"Arrec"_s, u"/программа/a"_s);
        QCOMPARE(written, before + "[Path]\r\nArrec="_ba + u"/программа/a"_s.toUtf8() + "\r\n"_ba);
    }

    // A missing file is no error for reading: there are no keys and the default comes back. The
    // same object is asked again after the write, so it must look at the file anew.
    void fileRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"tervano.ini"_s);
        ProfileFile file(path);
        QVERIFY(file.sectionKeys(u"Path"_s).isEmpty());
        QCOMPARE(file.readString(u"Path"_s, u"Arrec"_s, u"default"_s), u"default"_s);
        file.writeString(u"Path"_s, u"Arrec"_s, u"/a/arrec.dbf"_s);
        QCOMPARE(readAll(path), "[Path]\r\nArrec=/a/arrec.dbf\r\n"_ba);
        QCOMPARE(file.readString(u"path"_s, u"arrec"_s, QString()), u"/a/arrec.dbf"_s);
        // Written beside and renamed into place: nothing else is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"tervano.ini"_s});
    }

    // The limit of 2047 characters holds for reading a value, not for copying lines, so the long
    // line must come through whole. The new line takes CR LF from the first line even though the
    // later ones end in LF.
    void megabyteLineSurvivesAWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"tervano.ini"_s);
        const QByteArray before = "[Big]\r\nk=" + QByteArray(1024 * 1024, 'z') + "\n[Path]\nOther=1";
        QVERIFY(writeAll(path, before));
        ProfileFile(path).writeString(u"Path"_s, u"Arrec"_s, u"v"_s);
        QCOMPARE(readAll(path), before + "\r\nArrec=v\r\n");
    }

    void unwritableFolderFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"missing-folder/tervano.ini"_s);
        try {
            ProfileFile(path).writeString(u"Path"_s, u"Arrec"_s, u"v"_s);
            QFAIL("the write should have failed");
        } catch (const Failure& failure) {
            QCOMPARE(failure.message(), u"Unable to write to "_s + path);
        }
    }

    void folderInPlaceOfTheFileFails()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"tervano.ini"_s));
        QVERIFY_THROWS_EXCEPTION(
            Failure, ProfileFile(dir.filePath(u"tervano.ini"_s)).writeString(u"Path"_s, u"Arrec"_s, u"v"_s));
    }

    // The old file is written before the limit is set, since it is longer than 64 bytes itself.
    // The limit's own block ends before the checks read the file again.
    void failedWriteLeavesTheOldFileWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"tervano.ini"_s);
        const QByteArray before = "[Path]\r\nArrec=/old/arrec.dbf\r\n; " + QByteArray(200, 'c') + "\r\n";
        QVERIFY(writeAll(path, before));
        if (FileSizeLimit::unavailable)
            QSKIP(FileSizeLimit::unavailable);
        {
            FileSizeLimit limit(64); // the new content is longer: its write stops part-way
            QVERIFY(limit.ok());
            try {
                ProfileFile(path).writeString(u"Path"_s, u"Arrec"_s, u"/new/arrec.dbf"_s);
                QFAIL("the write should have failed");
            } catch (const Failure& failure) {
                QCOMPARE(failure.message(), u"Unable to write to "_s + path);
            }
        }
        QCOMPARE(readAll(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"tervano.ini"_s});
    }

    // An entry the reading cannot see is never replaced by a second one: the write fails
    // with the usual message and the file stays as it was.
    void unreadableTextIsNotAddedTo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"tervano.ini"_s);
        // The literal is split because a hex escape takes in every hex digit that follows, and the
        // A of Arrec is one.
        const QByteArray before = "\x01\x02\x03[Path]\x1B"
                                  "Arrec=/dados/arrec.dbf\x1B"_ba;
        QVERIFY(writeAll(path, before));
        try {
            ProfileFile(path).writeString(u"Path"_s, u"Arrec"_s, u"/programa/arrec.dbf"_s);
            QFAIL("the write should have failed");
        } catch (const Failure& failure) {
            QCOMPARE(failure.message(), u"Unable to write to "_s + path);
        }
        QCOMPARE(readAll(path), before);
    }

    // Both ways of writing are closed: the file cannot be changed in place, and the folder lets
    // others read and enter but not create a file to rename. The file is written before the modes
    // are set.
    void readOnlyFileFailsAndStaysAsItWas()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"tervano.ini"_s);
        if (AsNobody::unavailable)
            QSKIP(AsNobody::unavailable);
        QVERIFY(writeAll(path, "[X]\r\n"_ba));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // Root ignores file modes: the write is tried as "nobody", whom the folder lets in.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther);
        {
            AsNobody account;
            if (account.failed())
                QSKIP("root cannot take the nobody account here");
            QVERIFY_THROWS_EXCEPTION(Failure, ProfileFile(path).writeString(u"Path"_s, u"Arrec"_s, u"v"_s));
        }
        QCOMPARE(readAll(path), "[X]\r\n"_ba);
    }
};

QTEST_APPLESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
