/*
 * Builds the services a new ReportSession starts with. The dialogs object and the settings path
 * are made once, while printers, clock and file opening are lambdas that ask the system on each
 * call.
 */
#include "report_gui/reportsession.h"

#include "report/enginesettings.h"

#include <QDesktopServices>
#include <QPrinterInfo>
#include <QUrl>

namespace tervano::report {

ReportServices ReportServices::production()
{
    ReportServices services;
    services.dialogs = makeQtReportDialogs();
    services.printers.names = [] { return QPrinterInfo::availablePrinterNames(); };
    services.printers.defaultName = [] { return QPrinterInfo::defaultPrinterName(); };
    services.openFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    services.now = [] { return QDateTime::currentDateTime(); };
    services.engineSettingsPath = defaultEngineSettingsPath();
    return services;
}

} // namespace tervano::report
