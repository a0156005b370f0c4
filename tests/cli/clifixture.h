/*
 * Builds a temporary program folder, runs the console program's command function inside the test
 * process and hands back its exit status and both output texts. CliFolder writes the configuration
 * and the table, then run() fills the services with the folders, the clock, the input text and the
 * fake printers. The printers read their settings when they are called, so a test changes them
 * before run() and looks at what they recorded after it. That record belongs to the folder and
 * grows over several runs.
 */
#pragma once
// A program folder with its tervano.ini and a small collection table, and the console
// program's commands run against it with fake printers and a fixed clock.

#include "cli/commandline.h"
#include "common/failure.h"
#include "devkit/dbfwriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace tervano::testing {

using namespace Qt::StringLiterals;

// pa_arrec and the nine shown fields.
inline tervano::devkit::DbfWriter arrecWriter()
{
    // The order of the columns is the order of the texts in arrecRecord. A record takes 88 bytes:
    // the widths add up to 87, plus one for the deletion mark.
    return tervano::devkit::DbfWriter({{"PA_ARREC", 'C', 20},
                                       {"DB_COD", 'C', 6},
                                       {"DB_UNID", 'C', 14},
                                       {"DB_TRIB", 'C', 10},
                                       {"DB_ANO", 'N', 4},
                                       {"DB_STRIB", 'N', 2},
                                       {"PA_PARC", 'N', 3},
                                       {"PA_VRPARC", 'N', 12, 2},
                                       {"PA_DTVENC", 'D', 8},
                                       {"PA_DTEMI", 'D', 8}});
}

// Values are in the table's raw form, 1234.56 and 20110310, which the sheet shows as 1.234,56 and
// 10/03/2011. Only number and code vary, so the code tells which record was used.
inline QStringList arrecRecord(const QString& number, const QString& code)
{
    return {number, code,   u"01.02.003.0004"_s, u"IPTU"_s,     u"2011"_s,
            u"0"_s, u"1"_s, u"1234.56"_s,        u"20110310"_s, u"20110225"_s};
}

// A fixed offset of three hours behind UTC keeps the time the same whatever the machine's zone.
inline const QDateTime kBuildStart(QDate(2011, 2, 25), QTime(16, 58, 3), QTimeZone(-3 * 3600));

// A printer job that keeps the numbers it was given.
struct FakePrinters
{
    QStringList installed{u"Balcão"_s, u"Etiquetas"_s};
    QString defaultName = u"Balcão"_s;
    // Etiquetas is left out, so one installed printer does not take the sheet's paper.
    QStringList takingA4{u"Balcão"_s};
    QString jobPrinter;  // the printer of the last job
    QStringList printed; // the numbers of the sheets printed, in order
    int pagesPrinted = 0;
    bool refuseJob = false;

    // The functions hold a pointer to this object, so it must stay in place for as long as the
    // seam is used.
    tervano::cli::PrinterSeam seam()
    {
        tervano::cli::PrinterSeam s;
        s.names = [this] { return installed; };
        s.defaultName = [this] { return defaultName; };
        s.takesA4Portrait = [this](const QString& name) { return takingA4.contains(name); };
        // Any name opens a job, installed or not; an empty one stands for the default printer.
        s.openJob = [this](const QString& name) -> std::unique_ptr<tervano::cli::SheetSink> {
            struct Job : tervano::cli::SheetSink
            {
                FakePrinters* printers;
                void add(const QString& number, const tervano::report::PreparedReport& sheet,
                         const QDateTime&) override
                {
                    printers->printed.append(number);
                    printers->pagesPrinted += int(sheet.pages.size());
                }
                void finish() override
                {
                    // The refusal comes at the end of the job, when its sheets have already been
                    // added and recorded.
                    if (printers->refuseJob)
                        throw common::Failure(u"a impressora recusou o trabalho"_s);
                }
            };
            jobPrinter = name.isEmpty() ? defaultName : name;
            auto job = std::make_unique<Job>();
            job->printers = this;
            return job;
        };
        return s;
    }
};

struct CliRun
{
    // Not a status the tests expect (0, 1 or 2), so a run that set none would show.
    int status = -1;
    QString out;
    QString err;
};

class CliFolder
{
public:
    // The program folder is a subfolder; the table and the working directory are one level up, so
    // the two locations cannot be mixed up unnoticed.
    CliFolder()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).mkpath(u"programa"_s);
    }

    QString programFolder() const { return m_dir.filePath(u"programa"_s); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString tablePath() const { return path(u"arrec.dbf"_s); }

    // True only when the whole text was taken; the file is closed on return, before a command
    // reads it.
    bool writeIni(const QByteArray& bytes) const
    {
        QFile ini(QDir(programFolder()).filePath(u"tervano.ini"_s));
        return ini.open(QIODevice::WriteOnly) && ini.write(bytes) == bytes.size();
    }

    bool writeTable(const std::vector<QStringList>& records) const
    {
        return writeIni("[Path]\r\nArrec=" + tablePath().toUtf8() + "\r\n") &&
               tervano::devkit::DbfWriter::writeFile(tablePath(), arrecWriter().table(records));
    }

    CliRun run(const QStringList& arguments, const QByteArray& input = {})
    {
        tervano::cli::CliServices services;
        services.folders.executableFolder = programFolder();
        services.folders.workingDirectory = m_dir.path();
        services.folders.shownExecutableFolder = programFolder();
        services.now = [] { return kBuildStart; };
        services.readInput = [input] { return input; };
        services.printers = printers.seam();
        services.serverWaitMs = serverWaitMs;
        // Set only when a test supplies one, which leaves the services' own default in place
        // otherwise.
        if (lookAtTable)
            services.lookAtTable = lookAtTable;
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        CliRun result;
        result.status = tervano::cli::runCommand(arguments, services, outStream, errStream);
        outStream.flush();
        errStream.flush();
        result.out = out;
        result.err = err;
        return result;
    }

    FakePrinters printers;
    int serverWaitMs = 5000;
    std::function<tervano::cli::TableLook(const QString&)> lookAtTable;

private:
    QTemporaryDir m_dir;
};

} // namespace tervano::testing
