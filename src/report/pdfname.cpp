/*
 * Works out the path that the first PDF save proposes. The folder is chosen first, because whether
 * a bare ".pdf" would be hidden is asked of a path inside it, and that answer decides the file
 * name.
 */
#include "report/pdfname.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace tervano::report {

QString firstPdfName(const QString& nossoNumero, bool leadingDotHides)
{
    if (!leadingDotHides)
        return u".pdf"_s;
    // Plain ASCII ranges, so accented letters drop out as well: "12/345-6" gives
    // "boleto-12345-6.pdf".
    QString kept;
    for (const QChar c : nossoNumero)
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-')
            kept += c;
    return kept.isEmpty() ? u"boleto.pdf"_s : u"boleto-"_s + kept + u".pdf"_s;
}

QString pdfStartFolder(const QStringList& folders, const std::function<bool(const QString&)>& canWrite)
{
    for (const QString& folder : folders)
        if (!folder.isEmpty() && canWrite(folder))
            return folder;
    // value(0) gives an empty string for an empty list, where indexing would be out of bounds.
    return folders.value(0);
}

QString firstPdfProposal(const QString& nossoNumero)
{
    const QStringList folders = {QDir::currentPath(),
                                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                 QDir::homePath()};
    // Creating a file is the one answer that holds for every account, mount and ACL.
    const QString folder = pdfStartFolder(folders, [](const QString& candidate) {
        // The probe file is removed when the lambda returns, so testing a folder leaves nothing in
        // it.
        QTemporaryFile probe(QDir(candidate).filePath(u".tervano-XXXXXX"_s));
        return probe.open();
    });
    const bool dotHides = QFileInfo(QDir(folder).filePath(u".pdf"_s)).isHidden();
    return QDir(folder).filePath(firstPdfName(nossoNumero, dotHides));
}

} // namespace tervano::report
