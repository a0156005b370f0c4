// Every table under the shared dbf-wild fixtures, read through our reader and compared with
// what an independent reader (the .expected.json oracle) saw. That oracle has rules of its own
// (it ignores the header's record count, drops records flagged other than blank or '*', does
// not apply FoxPro null flags, reads memo text we never read); differences those rules explain
// are listed, any other difference fails.
#include "common/failure.h"
#include "devkit/tabledump.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tervano::devkit;

namespace {

// The folder comes from a macro that must expand to a string literal when the test is compiled.
QString fixtureDir()
{
    return QStringLiteral(TERVANO_SHARED_FIXTURES) + u"/dbf-wild"_s;
}

// A file that cannot be opened and one that is not a JSON object both give an empty object, which
// the caller has to check for.
QJsonObject readJson(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// "cp1252", "windows-1252", "IBM850" → "1252", "850"; others lower-cased.
QString codePageKey(QString name)
{
    name = name.toLower();
    // Only the start is anchored, and the digits alone are kept, so cp850 and IBM850 both become
    // 850 and compare equal.
    static const QRegularExpression number(u"^(cp|windows-|ibm)(\\d+)"_s);
    const auto m = number.match(name);
    if (m.hasMatch())
        return m.captured(2);
    if (name == u"latin-1"_s || name == u"iso-8859-1"_s)
        return u"latin1"_s;
    return name;
}

bool sameValue(const QJsonValue& a, const QJsonValue& b)
{
    // Numbers are compared as doubles, without tolerance, so that 5 and 5.0 are the same. For
    // other types the kind has to agree too: null is not an empty string.
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble();
    return a == b;
}

bool isAscii(const QString& s)
{
    for (QChar c : s) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

// Tables we refuse on purpose: a field list that runs past the record length cannot be
// laid out without guessing.
const QStringList kRefused = {u"dbase-rs__stations_with_deleted.dbf"_s};

// True when every position that differs holds a non-ASCII character on both sides. A differing
// ASCII letter or another length points to a real fault, not to a different code page table.
bool differsOnlyAboveAscii(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && (a[i].unicode() < 0x80 || b[i].unicode() < 0x80))
            return false;
    }
    return true;
}

} // namespace

class TestDbfWild : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void cleanupTestCase();

private:
    // Gathers the accepted differences of all rows. Qt Test runs every row on the same object, so
    // the list lasts until cleanupTestCase prints it.
    QStringList m_oracleFaults;
};

void TestDbfWild::table_data()
{
    QTest::addColumn<QString>("name");
    const QDir dir(fixtureDir());
    // The rows come from the oracle files, so a table without one is not tested.
    const QStringList oracles = dir.entryList({u"*.expected.json"_s}, QDir::Files, QDir::Name);
    if (oracles.isEmpty())
        QSKIP("the shared dbf-wild fixtures are not present beside the repository");
    for (const QString& oracle : oracles) {
        // Only the suffix goes: x.dbf.expected.json becomes x.dbf, which is the table's own file
        // name.
        const QString name = oracle.chopped(QStringLiteral(".expected.json").size());
        QTest::newRow(qPrintable(name)) << name;
    }
}

void TestDbfWild::table()
{
    QFETCH(QString, name);
    const QJsonObject expected = readJson(fixtureDir() + u'/' + name + u".expected.json"_s);
    QVERIFY(!expected.isEmpty());
    // Stays empty when dumpTable throws a Failure, and failure then holds the reason. The checks
    // below rely on one of the two being filled.
    QJsonObject ours;
    QString failure;
    try {
        ours = dumpTable(fixtureDir() + u'/' + name);
    } catch (const tervano::common::Failure& f) {
        failure = f.message();
    }

    QJsonObject oracle = expected;
    bool rawValues = false;
    // An error alone leaves nothing to compare with. If the oracle managed a second, relaxed
    // reading, that one takes the place of the first.
    if (expected.contains(u"error"_s)) {
        if (!expected.contains(u"relaxed"_s)) {
            // The oracle could not read it at all: we only must not crash, and either read it
            // or say clearly why not.
            QVERIFY(ours.isEmpty() ? failure.contains(name) : ours.contains(u"records"_s));
            m_oracleFaults << u"%1: oracle could not read it (%2); we %3"_s.arg(
                name, expected.value(u"error"_s).toString(),
                ours.isEmpty() ? u"refuse it: "_s + failure
                               : u"read %1 live records"_s.arg(ours.value(u"live_record_count"_s).toInt()));
            return;
        }
        oracle = expected.value(u"relaxed"_s).toObject();
        // The options may be an object or a string. Converting to the wrong one of the two gives
        // an empty value, so both can be asked without checking the type.
        rawValues = oracle.value(u"options"_s).toObject().contains(u"raw"_s) ||
                    oracle.value(u"options"_s).toString().contains(u"raw"_s);
    }
    // Has to come before the general check, which fails on any message. A listed table that does
    // get read is not excused and goes through the full comparison.
    if (!failure.isEmpty() && kRefused.contains(name)) {
        m_oracleFaults << u"%1: we refuse it on purpose (%2)"_s.arg(name, failure);
        return;
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // Taken from the outer object even when the relaxed reading is used for fields and records.
    const QJsonObject header = expected.value(u"header"_s).toObject();
    // Every difference ends up in one of these two lists: unexplained ones fail the row, explained
    // ones are only reported.
    QStringList unexplained;
    QStringList explained;

    // Fields.
    const QJsonArray theirFields = oracle.value(u"fields"_s).toArray();
    const QJsonArray ourFields = ours.value(u"fields"_s).toArray();
    // The loop below uses one index for both arrays, so the sizes must agree before it starts.
    QCOMPARE(ourFields.size(), theirFields.size());
    QSet<QString> skipped; // memo-like fields: their text lives in another file we never read
    QSet<QString> varchar;
    for (qsizetype i = 0; i < ourFields.size(); ++i) {
        const QJsonObject a = ourFields[i].toObject(), b = theirFields[i].toObject();
        const QString type = b.value(u"type"_s).toString();
        // Names are held against the oracle only where its name is plain ASCII, as others depend
        // on the code page each reader chose.
        if (a.value(u"name"_s) != b.value(u"name"_s) && isAscii(b.value(u"name"_s).toString()))
            unexplained << u"field %1 name %2 vs %3"_s.arg(i).arg(a.value(u"name"_s).toString(),
                                                                  b.value(u"name"_s).toString());
        if (a.value(u"type"_s) != b.value(u"type"_s) || a.value(u"length"_s) != b.value(u"length"_s))
            unexplained << u"field %1 type/length differ"_s.arg(b.value(u"name"_s).toString());
        if (type == u"V"_s)
            varchar << b.value(u"name"_s).toString();
        // Type B means two things: with a length of 8 it is a double held in the record and is
        // compared, with any other length it points to a memo.
        if (type == u"M"_s || type == u"G"_s || type == u"P"_s || type == u"W"_s ||
            (type == u"B"_s && b.value(u"length"_s).toInt() != 8))
            skipped << b.value(u"name"_s).toString();
    }

    // Records.
    const QJsonObject flags = header.value(u"flag_bytes"_s).toObject();
    // flag_bytes counts the records for each flag value. Blank (0x20) marks a live record and '*'
    // (0x2a) a deleted one; the sum covers all the others.
    const int oddFlags = [&] {
        int n = 0;
        for (auto it = flags.begin(); it != flags.end(); ++it) {
            if (it.key() != u"0x20"_s && it.key() != u"0x2a"_s)
                n += it.value().toInt();
        }
        return n;
    }();
    const bool countDisagrees =
        header.value(u"record_count"_s).toInt() != header.value(u"record_slots_in_file"_s).toInt();
    // An oracle that reports ascii agrees with any of our code pages.
    const bool sameCodePage = codePageKey(ours.value(u"encoding"_s).toString()) ==
                                  codePageKey(oracle.value(u"encoding"_s).toString()) ||
                              oracle.value(u"encoding"_s).toString() == u"ascii"_s;

    for (const QString& list : {u"records"_s, u"deleted_records"_s}) {
        const QJsonArray a = ours.value(list).toArray(), b = oracle.value(list).toArray();
        // The reasons are tried in order and only the first that fits is noted. A count that
        // differs with none of them present fails the table.
        if (a.size() != b.size()) {
            if (countDisagrees)
                explained
                    << u"%1: we read %2, oracle %3 (header counts %4 of %5 slots; the oracle ignores the header's count)"_s
                           .arg(list)
                           .arg(a.size())
                           .arg(b.size())
                           .arg(header.value(u"record_count"_s).toInt())
                           .arg(header.value(u"record_slots_in_file"_s).toInt());
            else if (b.size() > header.value(u"record_slots_in_file"_s).toInt())
                explained
                    << u"%1: we read %2, oracle %3 (the oracle reads a partial record after the last whole one)"_s
                           .arg(list)
                           .arg(a.size())
                           .arg(b.size());
            else if (oddFlags > 0)
                explained
                    << u"%1: we read %2, oracle %3 (%4 records flagged neither blank nor '*': the oracle drops them)"_s
                           .arg(list)
                           .arg(a.size())
                           .arg(b.size())
                           .arg(oddFlags);
            else
                unexplained << u"%1: we read %2, oracle %3"_s.arg(list).arg(a.size()).arg(b.size());
        }
        if (rawValues)
            continue;
        int nullFlagDiffs = 0, codePageDiffs = 0, varcharDiffs = 0, tableDiffs = 0;
        // Records are paired by position up to the shorter list; a difference in length has been
        // dealt with above.
        for (qsizetype r = 0; r < std::min(a.size(), b.size()); ++r) {
            const QJsonObject ra = a[r].toObject(), rb = b[r].toObject();
            // Walks the oracle's fields, so a field missing on our side shows up as an undefined
            // value and is not passed over.
            for (auto it = rb.begin(); it != rb.end(); ++it) {
                if (skipped.contains(it.key()))
                    continue;
                const QJsonValue va = ra.value(it.key()), vb = it.value();
                if (sameValue(va, vb))
                    continue;
                // The order of these tests matters, as the first match claims the difference. The
                // narrow causes come first, and the broad one, which accepts any two texts under
                // different code pages, comes last.
                if (va.isString() && vb.isString() && sameCodePage &&
                    differsOnlyAboveAscii(va.toString(), vb.toString())) {
                    ++tableDiffs;
                    continue;
                }
                if (va.isString() && vb.isString() && vb.toString().startsWith(va.toString()) &&
                    varchar.contains(it.key())) {
                    ++varcharDiffs;
                    continue;
                }
                // isNull is false for a missing field, so this covers only values we read as blank
                // in a table that has null flags.
                if (va.isNull() && ra.contains(u"_NullFlags"_s)) {
                    ++nullFlagDiffs;
                    continue;
                }
                // A field can be missing here because its name was decoded differently. Numbers
                // and dates gain nothing from this excuse unless both sides are text.
                if (!sameCodePage && (!ra.contains(it.key()) || (va.isString() && vb.isString()))) {
                    ++codePageDiffs;
                    continue;
                }
                // The cap keeps the message readable. It cannot hide a failure, since it takes
                // effect only when the list already has entries.
                if (unexplained.size() < 8)
                    unexplained << u"%1[%2].%3: ours %4, oracle %5"_s.arg(list).arg(r).arg(
                        it.key(),
                        QString::fromUtf8(QJsonDocument(QJsonArray{va}).toJson(QJsonDocument::Compact)),
                        QString::fromUtf8(QJsonDocument(QJsonArray{vb}).toJson(QJsonDocument::Compact)));
            }
        }
        if (nullFlagDiffs)
            explained << u"%1: %2 values null by _NullFlags (the oracle shows the stored bytes)"_s.arg(list)
                             .arg(nullFlagDiffs);
        if (tableDiffs)
            explained << u"%1: %2 texts map a few non-ASCII bytes differently (ICU's %3 table vs Python's)"_s
                             .arg(list)
                             .arg(tableDiffs)
                             .arg(ours.value(u"encoding"_s).toString());
        if (varcharDiffs)
            explained
                << u"%1: %2 varchar values cut at the length their last byte gives (the oracle shows all the bytes)"_s
                       .arg(list)
                       .arg(varcharDiffs);
        if (codePageDiffs)
            explained << u"%1: %2 texts differ by code page (ours %3, oracle %4)"_s.arg(list)
                             .arg(codePageDiffs)
                             .arg(ours.value(u"encoding"_s).toString(),
                                  oracle.value(u"encoding"_s).toString());
    }
    if (!skipped.isEmpty())
        explained << u"memo fields not compared (%1)"_s.arg(
            QStringList(skipped.begin(), skipped.end()).join(u", "_s));
    if (rawValues)
        explained << u"oracle read raw bytes only: values not compared"_s;
    // Stored before the final check, which returns on failure, so the notes of a failing table are
    // printed as well.
    for (const QString& e : explained)
        m_oracleFaults << name + u": "_s + e;
    QVERIFY2(unexplained.isEmpty(), qPrintable(unexplained.join(u"\n"_s)));
}

void TestDbfWild::cleanupTestCase()
{
    // The text goes in as an argument, not as the format, because file names and values may
    // contain percent signs.
    for (const QString& line : std::as_const(m_oracleFaults))
        qInfo("%s", qPrintable(line));
}

QTEST_GUILESS_MAIN(TestDbfWild)
#include "tst_dbfwild.moc"
