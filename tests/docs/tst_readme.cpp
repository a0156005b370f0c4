// The README and the developer notes in docs/ name only what exists: every file or folder of
// the tree, every option of a script and every TERVANO_ variable they name, and every page
// they link. The variables the scripts and tests read are each explained somewhere in them.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Looks names up in both directions: two tests pull paths, links, options and variables out of the
// documents with regular expressions and look for them in the tree, and a third takes a fixed list
// of names and looks for each in the documents. Files are read relative to kRoot through readText,
// and the tests share no changing state, so their order does not matter. The first two collect
// their misses in a list and assert after the loops, so one run reports the stale names of several
// documents together.
const QString kRoot = QStringLiteral(TERVANO_SOURCE_DIR);
const QStringList kDocuments = {u"README.md"_s, u"docs/design.md"_s, u"docs/development.md"_s,
                                u"docs/packaging.md"_s, u"docs/windows.md"_s};

// A file that cannot be opened gives an empty string. namedFilesExist fails on that for a
// document; in the option check an empty script makes each option named with it count as missing.
QString readText(const QString& relative)
{
    QFile file(kRoot + u'/' + relative);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The text of the scripts, tools, build files and sources: where a name must be used.
QString treeText()
{
    QString all;
    for (const QString& folder :
         {u"scripts"_s, u"tools"_s, u"tests"_s, u"packaging"_s, u"cmake"_s, u"src"_s}) {
        QDirIterator files(kRoot + u'/' + folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            // Markdown is left out so that a name written only in prose does not count as used.
            const QString path = files.next();
            // This folder's own tests name every variable they look for.
            if (!path.endsWith(u".md"_s) && !path.contains(u"/tests/docs/"_s))
                all += readText(QDir(kRoot).relativeFilePath(path));
        }
    }
    return all + readText(u"CMakeLists.txt"_s);
}

} // namespace

class TestReadme : public QObject
{
    Q_OBJECT

private slots:
    void namedFilesExist();
    void namedOptionsAndVariablesExist();
    void variablesAreExplained_data();
    void variablesAreExplained();
};

void TestReadme::namedFilesExist()
{
    // The lookbehind keeps a match from starting inside a longer path, so "build/docs/x" gives
    // nothing. The last character must be a word character or a slash, which drops the full stop
    // of a sentence: "docs/design.md." yields "docs/design.md".
    const QRegularExpression path(
        uR"re((?<![\w./~-])((?:scripts|docs|tests|tools|packaging|src|bench|fuzz|cmake)/[\w./-]*[\w/]))re"_s);
    const QRegularExpression link(uR"re(\]\(([^)#]+)\))re"_s);
    QStringList missing;
    for (const QString& document : kDocuments) {
        const QString text = readText(document);
        QVERIFY2(!text.isEmpty(), qPrintable(document + u" is missing"_s));
        for (auto m = path.globalMatch(text); m.hasNext();) {
            const QString named = m.next().captured(1);
            if (named.contains(u'<') || !QFileInfo::exists(kRoot + u'/' + named))
                missing << u"%1: %2"_s.arg(document, named);
        }
        // Links are relative to the document's own folder: "windows.md" linked from docs/design.md
        // is looked up as docs/windows.md, while README.md resolves from the root.
        const QString folder = QFileInfo(document).path();
        for (auto m = link.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            if (!target.startsWith(u"http"_s) && !QFileInfo::exists(kRoot + u'/' + folder + u'/' + target))
                missing << u"%1: link %2"_s.arg(document, target);
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(u"named but not in the tree:\n"_s + missing.join(u'\n')));
}

void TestReadme::namedOptionsAndVariablesExist()
{
    const QString tree = treeText();
    // The name must end in a letter or digit, so a group written as "TERVANO_SIGN_*" is looked up
    // as "TERVANO_SIGN", which the substring search finds inside the longer names.
    const QRegularExpression variable(uR"re(\bTERVANO_[A-Z0-9_]*[A-Z0-9])re"_s);
    // Group 1 is the script and group 2 the run of options right after it, bracketed or not:
    // "scripts/x.sh --a [--b]" gives " --a [--b]", which the next expression splits into names.
    const QRegularExpression scriptOption(
        uR"re((scripts/[\w-]+\.sh|run-fuzzers\.sh)((?: \[?--[a-z-]+\]?)+))re"_s);
    const QRegularExpression option(uR"re(--[a-z-]+)re"_s);
    QStringList missing;
    for (const QString& document : kDocuments) {
        const QString text = readText(document);
        for (auto m = variable.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(0);
            if (!tree.contains(name))
                missing << u"%1: %2"_s.arg(document, name);
        }
        for (auto m = scriptOption.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            // The fuzzer script is captured without its folder, so tools/ is put back before
            // reading it.
            QString script = match.captured(1);
            if (!script.startsWith(u"scripts/"_s))
                script = u"tools/"_s + script;
            const QString source = readText(script);
            for (auto o = option.globalMatch(match.captured(2)); o.hasNext();) {
                const QString name = o.next().captured(0);
                if (!source.contains(name))
                    missing << u"%1: %2 %3"_s.arg(document, script, name);
            }
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(u"named but used nowhere:\n"_s + missing.join(u'\n')));
}

void TestReadme::variablesAreExplained_data()
{
    QTest::addColumn<QString>("name");
    // Script options stand beside the variables here; each name is a row of its own, so a failure
    // points at one name.
    for (const QString& name :
         {u"TERVANO_WIN_CACHE"_s, u"--toolchain-only"_s, u"--print-prefix"_s, u"--deps-only"_s,
          u"TERVANO_FUZZ_SEED"_s, u"TERVANO_KEEP_WORK"_s, u"TERVANO_STRESS_SECONDS"_s,
          u"TERVANO_WINE_UNC_SHARE"_s, u"TERVANO_TESTS"_s, u"TERVANO_SKIP_WINDOWS"_s,
          u"TERVANO_FRESH_CACHE"_s, u"TERVANO_FRESH_DIR"_s, u"TERVANO_SIGN_PKCS12"_s,
          u"TERVANO_SIGN_PASSWORD_FILE"_s, u"TERVANO_APT_LOCK_WAIT"_s})
        QTest::newRow(qPrintable(name)) << name;
}

void TestReadme::variablesAreExplained()
{
    QFETCH(QString, name);
    QString all;
    for (const QString& document : kDocuments)
        all += readText(document);
    QVERIFY2(all.contains(name), qPrintable(name + u" is explained in no document"_s));
}

QTEST_MAIN(TestReadme)
#include "tst_readme.moc"
