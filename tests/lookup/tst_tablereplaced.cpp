// The collection table copied over itself while it is searched, as a nightly job that copies a
// fresh arrec.dbf over the shared one does: for a bounded time (TERVANO_STRESS_SECONDS, 6 by
// default) one thread writes the table again and again, in place as `cp` does or through a
// rename, while the search looks for a number every version holds. Every answer is that
// record or the message that asks to try again; never "not found", never another record.
#include "common/failure.h"
#include "devkit/arrecsample.h"
#include "lookup/collectiontable.h"
#include "system/conventions.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::devkit;

namespace {

// 20,000 records (about 4 MB): copies are quick enough to meet many searches half-way.
constexpr qint64 kRecords = 20000;

QByteArray sampleTable()
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    writeArrecSample(out, ArrecSampleOptions{kRecords, false, 7});
    return bytes;
}

// Writes `bytes` over the file at `path` the way cp does: cut to nothing, then written in
// blocks. Every third copy is written beside it and renamed over it instead (QSaveFile: a
// plain rename() does not replace an existing file on Windows). Returns what went wrong, or
// nothing once the whole table is in place.
QString copyOver(const QString& path, const QByteArray& bytes, int copy)
{
    const qint64 block = 64 * 1024;
    const auto writeAll = [&](QFileDevice& out) {
        for (qint64 at = 0; at < bytes.size(); at += block) {
            const qint64 length = std::min(block, bytes.size() - at);
            if (out.write(bytes.constData() + at, length) != length || !out.flush())
                return false;
        }
        return true;
    };
    if (copy % 3 == 2) {
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || !writeAll(out))
            return u"cannot write beside %1: %2"_s.arg(path, out.errorString());
        if (!out.commit() && SystemConventions::renameOverOpenFile)
            return u"cannot rename over %1: %2"_s.arg(path, out.errorString());
        return {};
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return u"cannot open %1: %2"_s.arg(path, out.errorString());
    if (!writeAll(out))
        return u"cannot write %1: %2"_s.arg(path, out.errorString());
    out.close();
    if (out.error() != QFileDevice::NoError)
        return u"cannot close %1: %2"_s.arg(path, out.errorString());
    return {};
}

} // namespace

class TestTableReplaced : public QObject
{
    Q_OBJECT

private slots:
    void copiedOverWhileSearched();
};

void TestTableReplaced::copiedOverWhileSearched()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"arrec.dbf"_s);
    const QByteArray bytes = sampleTable();
    QVERIFY(DbfWriter::writeFile(path, bytes));
    const QString key = arrecSampleNumber(kRecords - 1);
    const QString changing =
        u"Não foi possível ler a tabela \"%1\": a tabela está sendo alterada por outro programa. Tente novamente em instantes; se o erro continuar, avise o suporte de informática"_s
            .arg(QDir::toNativeSeparators(path));

    std::atomic<bool> stop = false;
    std::atomic<int> copies = 0;
    QString copyFailure; // written by the copier only, read after it is joined
    std::thread copier([&] {
        for (int copy = 0; !stop; ++copy) {
            copyFailure = copyOver(path, bytes, copy);
            if (!copyFailure.isEmpty())
                return;
            ++copies;
            QThread::msleep(copy % 4 == 0 ? 20 : 2);
        }
    });

    const int seconds = qEnvironmentVariableIntValue("TERVANO_STRESS_SECONDS");
    QElapsedTimer clock;
    clock.start();
    QMap<QString, int> answers; // each answer and how often it came
    // Each pause is the table seen changing and read again.
    int rereads = 0;
    CollectionTable t(u"t1"_s, [&](int milliseconds) {
        ++rereads;
        CollectionTable::sleep(milliseconds);
    });
    t.setTablePath(path);
    while (clock.elapsed() < 1000 * (seconds > 0 ? seconds : 6)) {
        QString answer;
        try {
            t.open(SearchCondition{u"pa_arrec"_s, key});
            answer = t.recordCount() <= 0 ? u"não encontrado"_s
                                          : u"found "_s + std::get<QString>(t.fieldByName(u"pa_arrec"_s));
        } catch (const tervano::common::Failure& failure) {
            answer = failure.message();
        }
        ++answers[answer];
    }
    stop = true;
    copier.join();

    QStringList wrong;
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
        if (it.key() != u"found "_s + key && it.key() != changing)
            wrong << u"%1 × %2"_s.arg(it.value()).arg(it.key());
    }
    qInfo("%d copies; %d searches found the record, %d asked to try again; %d re-reads", int(copies),
          answers.value(u"found "_s + key), answers.value(changing), rereads);
    QVERIFY2(copyFailure.isEmpty(), qPrintable(copyFailure));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u"; "_s)));
    QVERIFY(answers.value(u"found "_s + key) > 0);
    QVERIFY(copies > 10);
    // Some searches met a copy half-way and read the table again.
    QVERIFY(rereads > 0);
}

QTEST_GUILESS_MAIN(TestTableReplaced)
#include "tst_tablereplaced.moc"
