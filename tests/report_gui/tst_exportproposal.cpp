// What the first PDF export of a run proposes: a name the user can see, in a folder the
// user can write.
#include "support/fakereportdialogs.h"
#include "support/previewtesting.h"
#include "system/asnobody.h"
#include "system/conventions.h"

#include "report_gui/previewwindow.h"

#include "common_gui/messagebox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace tervano;
using namespace tervano::report;
using namespace tervano::report::testing;
using namespace tervano::common;

namespace {
const QStringList kSample = {u"24100000147"_s, u"12345"_s, u"0001"_s,     u"IPTU"_s,       u"2011"_s,
                             u"1"_s,           u"3"_s,     u"1.234,56"_s, u"10/03/2011"_s, u"25/02/2011"_s};

// Restores the working directory and the environment a case changed.
struct Surroundings
{
    QString directory = QDir::currentPath();
    QByteArray home = qgetenv("HOME");
    QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    bool hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    ~Surroundings()
    {
        QDir::setCurrent(directory);
        qputenv("HOME", home);
        if (hadConfigHome)
            qputenv("XDG_CONFIG_HOME", configHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
};

// Presses the PDF button of a built preview whose save dialog is cancelled; the proposals.
QStringList proposalsOfOneExport()
{
    FakeEnvironment env;
    ReportSession session = env.session();
    SheetReport report;
    setVariables(report, kSample);
    PreviewWindow window(report, session);
    if (!showBuilt(window))
        return {u"(the sheet was not built)"_s};
    env.dialogs->saveAnswer = std::nullopt;
    window.action(u"actionExportPdf"_s)->trigger();
    return env.dialogs->proposedNames;
}
} // namespace

class TestExportProposal : public QObject
{
    Q_OBJECT

    MessageHandler m_previous;

private slots:
    void init()
    {
        m_previous = setMessageHandler(
            [](QWidget*, const MessageRequest& r) { QFAIL(qPrintable(u"unexpected message: "_s + r.text)); });
    }
    void cleanup() { setMessageHandler(m_previous); }

    // Where a leading dot hides a file, Enter on the proposal must not write "~/.pdf". On
    // Windows, where it hides nothing, the engine's own ".pdf" stays.
    void aVisibleNameInAWritableWorkingDirectory()
    {
        Surroundings restore;
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        const QStringList proposals = proposalsOfOneExport();
        const QString name = SystemConventions::leadingDotHides ? u"boleto-24100000147.pdf"_s : u".pdf"_s;
        QCOMPARE(proposals, QStringList{dir.filePath(name)});
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{}); // the folder was tried and left as it was
    }

    // Started from "/" (a launcher's working directory), which the user cannot write.
    void startsInDocumentsOrHomeWhenTheWorkingDirectoryIsNotWritable_data()
    {
        QTest::addColumn<bool>("withDocuments");
        QTest::addColumn<QString>("folder");
        QTest::newRow("Documents") << true << u"casa/Documents"_s;
        QTest::newRow("no Documents: home") << false << u"casa"_s;
    }
    void startsInDocumentsOrHomeWhenTheWorkingDirectoryIsNotWritable()
    {
        QFETCH(bool, withDocuments);
        QFETCH(QString, folder);
        if (AsNobody::unavailable)
            QSKIP(AsNobody::unavailable);
        Surroundings restore;
        QTemporaryDir base;
        const QString home = base.filePath(u"casa"_s);
        QVERIFY(QDir().mkpath(withDocuments ? home + u"/Documents"_s : home));
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                          QFile::ExeOther;
        for (const QString& path : QStringList{base.path(), home, home + u"/Documents"_s})
            QFile::setPermissions(path, open);
        qputenv("HOME", QFile::encodeName(home));
        qunsetenv("XDG_CONFIG_HOME"); // no user-dirs.dirs naming another Documents
        QVERIFY(QDir::setCurrent(u"/"_s));

        QStringList proposals;
        {
            AsNobody nobody;
            if (nobody.failed())
                QSKIP("root could not take the nobody account");
            QFile probe(u"/tervano-probe"_s);
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QSKIP("this account can write in /");
            }
            proposals = proposalsOfOneExport();
        }
        QCOMPARE(proposals, QStringList{base.filePath(folder + u"/boleto-24100000147.pdf"_s)});
        QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 withDocuments ? QStringList{u"Documents"_s} : QStringList{});
    }

    // The real save dialog opens in the proposal's folder with its name filled in.
    void theSaveDialogOpensInTheProposedFolder()
    {
        if (SystemConventions::saveDialogUnreadable)
            QSKIP(SystemConventions::saveDialogUnreadable);
        QTemporaryDir dir;
        const QString proposal = dir.filePath(u"boleto-24100000147.pdf"_s);
        QString shownFolder;
        QStringList shownFiles;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                shownFolder = dialog->directory().absolutePath();
                shownFiles = dialog->selectedFiles();
                dialog->reject();
            }
        });
        poll.start();
        const auto answer = makeQtReportDialogs()->savePdfFile(nullptr, proposal);
        QVERIFY(!answer);
        QCOMPARE(shownFolder, dir.path());
        QCOMPARE(shownFiles, QStringList{proposal});
    }
};

QTEST_MAIN(TestExportProposal)
#include "tst_exportproposal.moc"
