// A second Windows program (lockingwriter.exe) keeps the table open for writing and rewrites
// one record again and again, each time locking it for a moment, while this one searches for
// that record. Every answer is the record in one of its two versions or the message that asks
// to try again; the other program's calls all succeed.
#include "common/failure.h"
#include "devkit/arrecsample.h"
#include "devkit/dbfwriter.h"
#include "lookup/collectiontable.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::devkit;

namespace {

// Builds a sample table and two versions of one of its records in a temporary folder, starts
// lockingwriter.exe on that record, and searches for the record's number until the program ends.
// Each search leaves a name or a failure message, counted in a map that is judged only after the
// loop. The searches may start only once the writer has reported its table open.
constexpr qint64 kRecords = 20000;
// Counted from 0, so 15,000 whole records lie before it; it must stay below kRecords.
constexpr qint64 kRewritten = 15000;
// DB_NOME's place in the sample's records: after the deletion flag and ten fields.
constexpr int kNameAt = 74;
constexpr int kNameWidth = 40;

// Buffered bytes may fail only when they are flushed, so flush() is part of the result.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
}

} // namespace

class TestLockingWriter : public QObject
{
    Q_OBJECT

private slots:
    void searchesWhileAnotherProgramRewritesTheRecord();
};

void TestLockingWriter::searchesWhileAnotherProgramRewritesTheRecord()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray bytes;
    QBuffer out(&bytes);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(writeArrecSample(out, ArrecSampleOptions{kRecords, false, 5}));
    const DbfWriter layout = arrecSampleWriter(false);
    const qint64 recordAt = layout.headerLength() + kRewritten * layout.recordLength();
    const QByteArray first = bytes.mid(recordAt, layout.recordLength());
    QByteArray second = first;
    // The 29 characters are padded to the field's 40 bytes: the record keeps its length, as
    // lockingwriter refuses versions of different sizes, and its number, so one key finds both
    // versions.
    second.replace(kNameAt, kNameWidth,
                   QByteArray("REGRAVADO PELO OUTRO PROGRAMA").leftJustified(kNameWidth));
    const QString key = arrecSampleNumber(kRewritten);
    // The number fills the 17 bytes after the deletion flag. A wrong recordAt shows here, before
    // the other program writes at that offset.
    QVERIFY(first.mid(1, 17).trimmed() == key.toLatin1());
    const QString firstName = QString::fromLatin1(first.mid(kNameAt, kNameWidth).trimmed());
    // With a blank name here, a blank answer would pass as the first version.
    QVERIFY(!firstName.isEmpty());

    // Native separators, because the expected message below quotes the path in that form.
    const QString path = QDir::toNativeSeparators(dir.filePath(u"arrec.dbf"_s));
    QVERIFY(DbfWriter::writeFile(path, bytes));
    QVERIFY(writeBytes(dir.filePath(u"a.rec"_s), first));
    QVERIFY(writeBytes(dir.filePath(u"b.rec"_s), second));

    QProcess writer;
    writer.start(QCoreApplication::applicationDirPath() + u"/lockingwriter.exe"_s,
                 {path, QString::number(recordAt), QDir::toNativeSeparators(dir.filePath(u"a.rec"_s)),
                  QDir::toNativeSeparators(dir.filePath(u"b.rec"_s)), u"4000"_s});
    QVERIFY2(writer.waitForStarted(30000), qPrintable(writer.errorString()));
    QVERIFY(writer.waitForReadyRead(30000));
    // Printed once the writer holds the table open, so every search below runs against a table in
    // use.
    QCOMPARE(writer.readLine().trimmed(), QByteArray("pronto"));

    const QString changing =
        u"Não foi possível ler a tabela \"%1\": a tabela está sendo alterada por outro programa. Tente novamente em instantes; se o erro continuar, avise o suporte de informática"_s
            .arg(path);
    QMap<QString, int> answers;
    CollectionTable t(u"t1"_s);
    t.setTablePath(path);
    while (writer.state() == QProcess::Running) {
        QString answer;
        try {
            t.open(SearchCondition{u"pa_arrec"_s, key});
            answer = t.recordCount() <= 0 ? u"não encontrado"_s
                                          : std::get<QString>(t.fieldByName(u"db_nome"_s)).trimmed();
        } catch (const tervano::common::Failure& failure) {
            // Any failure's text is counted as an answer, so one other than the expected message
            // ends up in the wrong list.
            answer = failure.message();
        }
        ++answers[answer];
        // No event loop runs here: this wait is what lets QProcess notice the exit and change
        // state(), which ends the loop.
        writer.waitForFinished(1);
    }
    // What follows the "pronto" line: the count of writes, or the call that failed and its error
    // number.
    const QString report = QString::fromUtf8(writer.readAllStandardOutput()).trimmed();

    QStringList wrong;
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
        if (it.key() != firstName && it.key() != u"REGRAVADO PELO OUTRO PROGRAMA"_s && it.key() != changing)
            wrong << u"%1 × %2"_s.arg(it.value()).arg(it.key());
    }
    qInfo("%s; found the first version %d times, the second %d, asked to try again %d", qPrintable(report),
          answers.value(firstName), answers.value(u"REGRAVADO PELO OUTRO PROGRAMA"_s),
          answers.value(changing));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u"; "_s)));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(writer.exitCode() == 0, qPrintable(report));
    QVERIFY(report.startsWith(u"escritas: "_s));
    // Without this, a run in which every search was asked to try again would pass.
    QVERIFY(answers.value(firstName) + answers.value(u"REGRAVADO PELO OUTRO PROGRAMA"_s) > 0);
}

QTEST_GUILESS_MAIN(TestLockingWriter)
#include "tst_lockingwriter.moc"
