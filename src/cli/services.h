#pragma once

#include "app/startupcheck.h"
#include "cli/fichas.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tervano::cli {

// The printers as the console program reaches them (QPrinterInfo and QPrinter in production).
struct PrinterSeam
{
    std::function<QStringList()> names;
    std::function<QString()> defaultName;
    // Whether the printer takes the sheet's paper, A4 portrait, on the whole paper.
    std::function<bool(const QString& name)> takesA4Portrait;
    // One print job on the printer for all the sheets; throws tervano::common::Failure.
    std::function<std::unique_ptr<SheetSink>(const QString& name)> openJob;
};

// What the table's folder tells of the table when asked.
struct TableLook
{
    bool isFile = false;
    qint64 size = 0;
};

// What the commands reach outside the program through; tests give their own.
struct CliServices
{
    app::StartupFolders folders;
    std::function<QDateTime()> now;
    std::function<QByteArray()> readInput; // the whole standard input
    PrinterSeam printers;
    int serverWaitMs = 5000; // how long the table's folder may take to answer
    // Asks the file system; may hang as long as the server does not answer.
    std::function<TableLook(const QString& path)> lookAtTable = [](const QString& path) {
        const QFileInfo info(path);
        return TableLook{info.isFile(), info.isFile() ? info.size() : 0};
    };
};

} // namespace tervano::cli
