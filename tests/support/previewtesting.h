#pragma once
// Helpers shared by the preview's widget tests.

#include "report/sheetreport.h"
#include "report_gui/previewwindow.h"

#include <QProcess>
#include <QStandardPaths>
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
