#pragma once
// Helpers shared by the preview's widget tests.

#include "report/sheetreport.h"
#include "report_gui/previewwindow.h"
#include "system/conventions.h"

#include <QProcess>
#include <QTest>

namespace tervano::report::testing {

inline void setVariables(SheetReport& report, const QStringList& texts)
{
    report.setValues(SheetValues::fromTexts(texts));
}

// Shows the window and lets its loop build the sheet.
inline bool showBuilt(PreviewWindow& window)
{
    window.show();
    return QTest::qWaitFor([&] { return window.hasBuilt() && !window.isBuilding(); }, 5000);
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
