#pragma once
// Helpers shared by the preview's widget tests.

#include "report/sheetreport.h"
#include "report_gui/pageview.h"
#include "report_gui/previewwindow.h"
#include "system/conventions.h"

#include <QAction>
#include <QComboBox>
#include <QProcess>
#include <QTest>

namespace tervano::report::testing {

inline void setVariables(SheetReport& report, const QStringList& texts)
{
    report.setValues(SheetValues::fromTexts(texts));
}

// What the clerk sees of the window, reached by object name as the clerk reaches it.
inline QString closeText(const PreviewWindow& window)
{
    return window.findChild<QAction*>(QStringLiteral("actionClose"))->text();
}
// The sheet is being built while the close button says "Cancelar".
inline bool isBuilding(const PreviewWindow& window)
{
    return closeText(window) == QStringLiteral("Cancelar");
}
// The pages the page view shows.
inline const PreparedReport& shownPages(const PreviewWindow& window)
{
    return *window.findChild<PageView*>(QStringLiteral("pageView"))->report();
}
inline bool hasBuilt(const PreviewWindow& window)
{
    return !isBuilding(window) && !shownPages(window).pages.empty();
}
inline QComboBox* zoomBox(const PreviewWindow& window)
{
    return window.findChild<QComboBox*>(QStringLiteral("zoomBox"));
}

// Shows the window and lets its loop build the sheet.
inline bool showBuilt(PreviewWindow& window)
{
    window.show();
    return QTest::qWaitFor([&] { return hasBuilt(window); }, 5000);
}

// Why a PDF's text cannot be read back here; null where it can be (where it is missing
// there, reading fails the test).
inline const char* pdfTextUnavailable()
{
    return SystemConventions::pdfTextUnavailable();
}

// pdftotext -layout of a PDF file; empty when the tool is missing.
inline QString pdfText(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!tool.waitForFinished(30000))
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace tervano::report::testing
