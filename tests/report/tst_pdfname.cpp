// The name and folder the first PDF export proposes.
#include "report/pdfname.h"

#include <QSet>
#include <QTest>

using namespace tervano::report;
using namespace Qt::StringLiterals;

// Covers two independent functions. firstPdfName builds a file name from the document number, and
// pdfStartFolder picks the first writable folder from a list by asking a callback, so no real
// folders are needed.
class TestPdfName : public QObject
{
    Q_OBJECT
private slots:
    // With dotHides set, the usable characters of the number go between "boleto-" and ".pdf".
    void name_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("dotHides");
        QTest::addColumn<QString>("name");
        QTest::newRow("dot hides: from the number")
            << u"24100000000"_s << true << u"boleto-24100000000.pdf"_s;
        // The minus sign is kept, hence two hyphens in a row.
        QTest::newRow("dot hides: a negative number") << u"-15"_s << true << u"boleto--15.pdf"_s;
        QTest::newRow("dot hides: no number") << QString() << true << u"boleto.pdf"_s;
        QTest::newRow("dot hides: a quoted literal keeps its digits")
            << u"'123'"_s << true << u"boleto-123.pdf"_s;
        // Dots and slashes are dropped, so the number cannot turn the name into a path to another
        // folder.
        QTest::newRow("dot hides: no folder from a slash")
            << u"../../etc/x"_s << true << u"boleto-etcx.pdf"_s;
        // When all characters are dropped the hyphen goes too, as with no number at all.
        QTest::newRow("dot hides: nothing usable") << u"/ .:"_s << true << u"boleto.pdf"_s;
        // The accented letter is removed, not replaced by a plain e.
        QTest::newRow("dot hides: accents left out") << u"12é3"_s << true << u"boleto-123.pdf"_s;
        // Here the number plays no part and the name is the bare extension.
        QTest::newRow("dot does not hide: the engine's name") << u"24100000000"_s << false << u".pdf"_s;
    }
    void name()
    {
        QFETCH(QString, number);
        QFETCH(bool, dotHides);
        QFETCH(QString, name);
        QCOMPARE(firstPdfName(number, dotHides), name);
    }

    void startFolder_data()
    {
        QTest::addColumn<QStringList>("writable");
        QTest::addColumn<QString>("folder");
        QTest::newRow("working directory writable") << QStringList{u"/w"_s, u"/h/Docs"_s, u"/h"_s} << u"/w"_s;
        QTest::newRow("started from /: Documents") << QStringList{u"/h/Docs"_s, u"/h"_s} << u"/h/Docs"_s;
        QTest::newRow("no Documents: home") << QStringList{u"/h"_s} << u"/h"_s;
        // With nothing writable the first candidate is returned, not an empty string.
        QTest::newRow("nothing writable: the working directory") << QStringList{} << u"/w"_s;
    }
    void startFolder()
    {
        QFETCH(QStringList, writable);
        QFETCH(QString, folder);
        const QSet<QString> canWrite(writable.begin(), writable.end());
        QStringList asked;
        const QString chosen =
            pdfStartFolder({u"/w"_s, u"/h/Docs"_s, u"/h"_s}, [&](const QString& candidate) {
                // Recording the questions lets the test check the order of the probes as well as
                // the answer.
                asked << candidate;
                return canWrite.contains(candidate);
            });
        QCOMPARE(chosen, folder);
        QVERIFY(!asked.isEmpty() && asked.first() == u"/w"_s); // the working directory first
    }

    void startFolderSkipsAnUnknownFolder()
    {
        // No Documents folder known: never probed as "" (the working directory).
        QStringList asked;
        const QString chosen = pdfStartFolder({u"/w"_s, QString(), u"/h"_s}, [&](const QString& candidate) {
            asked << candidate;
            return candidate == u"/h"_s;
        });
        QCOMPARE(chosen, u"/h"_s);
        // Comparing the whole list shows that the empty entry was passed over and that the search
        // went on to the next one.
        QCOMPARE(asked, (QStringList{u"/w"_s, u"/h"_s}));
    }
};

QTEST_GUILESS_MAIN(TestPdfName)
#include "tst_pdfname.moc"
