#pragma once
// The words of `pdftotext -bbox` output, as the tests that compare where words land read them.

#include <QList>
#include <QRectF>
#include <QRegularExpression>
#include <QString>

namespace tervano::testing {

struct PdfWord
{
    QString text;
    QRectF box; // points, from the page's top-left corner
};

// Each <word> element in order. A turned page can put a box at negative coordinates.
inline QList<PdfWord> pdfWords(const QString& bboxHtml)
{
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="(-?[\d.]+)" yMin="(-?[\d.]+)" xMax="(-?[\d.]+)" yMax="(-?[\d.]+)">([^<]*)</word>)re"));
    QList<PdfWord> words;
    for (const auto& m : word.globalMatch(bboxHtml)) {
        words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

} // namespace tervano::testing
