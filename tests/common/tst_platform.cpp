// The platform layer as every system must provide it: code pages, shared reading, whole-file
// writes, file identity and the executable's own path.
#include "common/platform.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tervano::common::platform;
using tervano::testing::readAll;
using tervano::testing::writeAll;

// Qt Test runs every private slot as a test and calls the matching _data slot first to supply its
// rows. QFETCH finds a column by name and type, so both slots must change together. The class has
// no fields, and tests that touch the disk make their own temporary folder, so the order they run
// in does not matter.
class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Byte 0xE3 is ã in ISO-8859-1 too; it is 0x80 read as € that tells the two code pages
        // apart.
        QTest::newRow("windows-1252") << "windows-1252"_ba
                                      << "S\xE3o Jo\xE3o \x80 5"_ba << u"São João € 5"_s;
        // 0x81 has no character in this page. It must come through as the control character
        // U+0081, neither dropped nor replaced.
        QTest::newRow("windows-1252, byte it leaves undefined") << "windows-1252"_ba
                                                                << "a\x81"_ba << u"a\u0081"_s;
        QTest::newRow("IBM850") << "IBM850"_ba
                                << "S\xC6o \x87\x82"_ba << u"São çé"_s;
        QTest::newRow("IBM437") << "IBM437"_ba
                                << "\x87\x82\xA4"_ba << u"çéñ"_s;
        QTest::newRow("windows-1251") << "windows-1251"_ba
                                      << "\xC0\xE1"_ba << u"Аб"_s;
        QTest::newRow("macintosh") << "macintosh"_ba
                                   << "\x8B\x8D"_ba << u"ãç"_s;
        QTest::newRow("Shift_JIS") << "Shift_JIS"_ba
                                   << "a\x82\xA0"_ba << u"aあ"_s;
        // The lone lead byte is dropped without a substitute. The second decode in decoding()
        // matters most here: a 0x82 kept from the first call would pair with the "a" that starts
        // the next.
        QTest::newRow("Shift_JIS, lead byte with nothing after it") << "Shift_JIS"_ba
                                                                    << "a\x82"_ba << u"a"_s;
        QTest::newRow("UTF-8") << "UTF-8"_ba
                               << "S\xC3\xA3o"_ba << u"São"_s;
        QTest::newRow("ISO-8859-1") << "ISO-8859-1"_ba
                                    << "S\xE3o"_ba << u"São"_s;
        QTest::newRow("empty") << "IBM850"_ba << QByteArray() << QString();
    }
    void decoding()
    {
        QFETCH(QByteArray, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const TextCodec codec(codePage);
        QVERIFY(codec.isValid());
        QCOMPARE(codec.decode(bytes), text);
        // Nothing carries over from one call to the next.
        QCOMPARE(codec.decode(bytes), text);
    }

    void encoding_data()
    {
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes"); // empty: not checked
        QTest::addColumn<bool>("complete");
        QTest::newRow("windows-1252") << "windows-1252"_ba << u"São €"_s << "S\xE3o \x80"_ba << true;
        QTest::newRow("IBM850") << "IBM850"_ba << u"Ação"_s << "A\x87\xC6o"_ba << true;
        QTest::newRow("Shift_JIS") << "Shift_JIS"_ba << u"aあ"_s << "a\x82\xA0"_ba << true;
        QTest::newRow("windows-1252 lacks ő") << "windows-1252"_ba << u"aő"_s << QByteArray() << false;
        QTest::newRow("IBM850 lacks €") << "IBM850"_ba << u"€"_s << QByteArray() << false;
        // Turning Ā into a plain A would lose the letter silently, so such a best fit has to count
        // as incomplete.
        QTest::newRow("no look-alike for a missing letter") << "IBM437"_ba << u"Ā"_s << QByteArray() << false;
    }
    void encoding()
    {
        QFETCH(QByteArray, codePage);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, complete);
        const TextCodec codec(codePage);
        // Starts as the opposite of the expected value, so the comparison fails if encode() never
        // sets the flag.
        bool wasComplete = !complete;
        const QByteArray encoded = codec.encode(text, &wasComplete);
        QCOMPARE(wasComplete, complete);
        if (!bytes.isEmpty())
            QCOMPARE(encoded, bytes);
        // A failed call leaves nothing behind for the next.
        QVERIFY(codec.encode(u"abc"_s, &wasComplete) == "abc");
        // After a row with a missing letter the flag is still false, so this proves that encode()
        // also sets it back to true.
        QVERIFY(wasComplete);
    }

    void names_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("cp850") << "cp850"_ba << true;
        QTest::newRow("lower-case windows-1250") << "windows-1250"_ba << true;
        QTest::newRow("KOI8-R") << "KOI8-R"_ba << true;
        QTest::newRow("unknown") << "no such page"_ba << false;
        // An empty name is invalid; it does not fall back to some default code page.
        QTest::newRow("empty") << QByteArray() << false;
    }
    void names()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, valid);
        QCOMPARE(TextCodec(name).isValid(), valid);
    }

    // What the table's keeper does while the table is read goes through: writing, renaming
    // and deleting it; the reader keeps the bytes it opened.
    void readingLocksNoOneOut()
    {
        // Declared first and so destroyed last: the folder is removed after the reader and the
        // writer are gone.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"arrec.dbf"_s);
        QVERIFY(writeAll(path, "0123456789"));
        SharedReadFile reader;
        // open() returns the reason for a failure, and an empty text means success.
        QCOMPARE(reader.open(path), QString());
        QVERIFY(reader.isOpen());
        QCOMPARE(reader.openedState().size, 10);

        // ReadWrite without Truncate keeps the content, so writing "ab" turns "0123456789" into
        // "ab23456789".
        QFile writer(path);
        QVERIFY(writer.open(QIODevice::ReadWrite));
        QCOMPARE(writer.write("ab"), 2);
        // QFile buffers writes; without the flush the reader could still see "0123".
        QVERIFY(writer.flush());
        char bytes[4] = {};
        QCOMPARE(reader.readAt(0, bytes, 4), 4);
        QCOMPARE(QByteArray(bytes, 4), "ab23"_ba);
        // Closed before the rename, so that the reader's is the only handle still open on the
        // file.
        writer.close();

        const QString moved = dir.filePath(u"arrec.old"_s);
        QVERIFY(QFile::rename(path, moved));
        QVERIFY(writeAll(path, "new"));
        QVERIFY(QFile::remove(moved));
        // The reader must still be on the old ten bytes: offset 8 leaves two, "89". Had it
        // followed the path to the new file, which holds three bytes, it would get none.
        QCOMPARE(reader.readAt(8, bytes, 4), 2);
        QCOMPARE(QByteArray(bytes, 2), "89"_ba);
        // Reading exactly at the end gives 0, not an error.
        QCOMPARE(reader.readAt(10, bytes, 4), 0);
    }

    void openingWhatIsNoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("notFound");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << u"nada.dbf"_s << true << u"o arquivo não existe"_s;
        QTest::newRow("folder") << u"pasta"_s << false << u"o caminho é uma pasta, não um arquivo"_s;
        QTest::newRow("empty path") << QString() << true << u"o arquivo não existe"_s;
    }
    void openingWhatIsNoFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, notFound);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"pasta"_s));
        SharedReadFile file;
        // An empty name goes in as it is, because dir.filePath() would turn it into the folder's
        // own path and test the wrong case. The reason is compared word for word, so a change of
        // wording must be made in the rows too.
        QCOMPARE(file.open(name.isEmpty() ? name : dir.filePath(name)), reason);
        QCOMPARE(file.notFound(), notFound);
        QVERIFY(!file.isOpen());
    }

    void wholeFileWrites()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"tervano.ini"_s);
        QVERIFY(saveWholeFile(path, "first"));
        QCOMPARE(readAll(path), "first"_ba);
        // The old text is longer than the new on purpose: overwriting without cutting the file
        // would leave "seconder old content".
        QVERIFY(writeAll(path, "a longer old content"));
        QVERIFY(saveWholeFile(path, "second"));
        QCOMPARE(readAll(path), "second"_ba);
        // Nothing is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{u"tervano.ini"_s});

        QVERIFY(QDir(dir.path()).mkdir(u"pasta"_s));
        QVERIFY(!saveWholeFile(dir.filePath(u"pasta"_s), "x"));
        QVERIFY(QFileInfo(dir.filePath(u"pasta"_s)).isDir());
        // The folder "falta" does not exist, and saving fails instead of creating it.
        QVERIFY(!saveWholeFile(dir.filePath(u"falta/tervano.ini"_s), "x"));
        QVERIFY(!saveWholeFile(QString(), "x"));
    }

    void identity()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(u"a.dbf"_s), b = dir.filePath(u"b.dbf"_s);
        QVERIFY(writeAll(a, "12345"));
        // Same size and same content as the first file, so an identity built from those alone
        // would wrongly match.
        QVERIFY(writeAll(b, "12345"));
        const auto stateA = stateOf(a), stateB = stateOf(b);
        QVERIFY(stateA && stateB);
        QCOMPARE(stateA->size, 5);
        QVERIFY(stateA->identity != stateB->identity);
        // The same file by another spelling of its path.
        const auto again = stateOf(QDir::toNativeSeparators(dir.path() + u"/./a.dbf"_s));
        QVERIFY(again);
        QCOMPARE(again->identity, stateA->identity);
        QVERIFY(!stateOf(dir.filePath(u"c.dbf"_s)));
        QVERIFY(!stateOf(QString()));
    }

    void executablePathIsThisProgram()
    {
        const QFileInfo self(fileNameText(executablePath()));
        QVERIFY(self.isAbsolute());
        // completeBaseName() drops the last suffix, so the check also holds where the program is
        // tst_platform.exe. Renaming the test program breaks it.
        QVERIFY(self.completeBaseName() == u"tst_platform"_s);
        // Both sides are made canonical, so a symbolic link in either path makes no difference.
        QCOMPARE(self.canonicalFilePath(),
                 QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        QVERIFY(!fileNameText(executablePath()).contains(u'\\'));
    }
};

// The guiless main creates a QCoreApplication, which applicationFilePath() needs; the appless one
// would not.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
