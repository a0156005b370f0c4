/*
 * Breaks a list's bytes into lines and sorts lines into accepted numbers, in normal form, and
 * refused ones with a reason. A refused line does not stop the reading, so both results come from
 * one pass.
 */
#include "cli/numberlist.h"

#include "app/numberentry.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tervano::cli {

NumberList readNumbers(const QStringList& lines, int firstLine)
{
    NumberList list;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int line = firstLine + int(i);
        const QString text = lines[i].trimmed();
        if (text.isEmpty())
            continue;
        if (app::numberentry::filterText(text) != text) {
            list.refused.push_back(
                {line, false, text, u"a caixa do número aceita só algarismos e um sinal no início"_s});
            continue;
        }
        const QString normal = app::numberentry::normalForm(text);
        // The box turns a sign alone or a number out of range into "0": that is not what was typed.
        const QStringView digits = QStringView(text).mid(text.at(0).isDigit() ? 0 : 1);
        // "-000" leaves "000", three zeros in three digits, and is accepted as a typed zero.
        const bool typedZero = !digits.isEmpty() && digits.count(u'0') == digits.size();
        if (normal == u"0"_s && !typedZero) {
            list.refused.push_back({line, false, text,
                                    digits.isEmpty() ? u"um sinal sem algarismos não é um número"_s
                                                     : u"número grande demais para a caixa do número"_s});
            continue;
        }
        list.numbers.push_back({line, normal});
    }
    return list;
}

QStringList listLines(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    static const QRegularExpression lineEnd(u"\r\n|\r|\n"_s);
    QStringList lines = QString::fromUtf8(view).split(lineEnd);
    // A final line break leaves an empty piece: "1\n2\n" splits into "1", "2" and "". Only that
    // last piece is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace tervano::cli
