// The IT guide explains every message a clerk can meet: each sentence built in src/ (the
// literal texts of two words or more, joined where the code splits them over lines) must
// appear in docs/guia-ti.md, piece by piece between its %1-style placeholders.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Folders and files whose texts no clerk reads: tools, the console companion (IT's, its own
// --help explains it), the index pages' own faults (an index that fails falls back to the
// scan), the sheet's printed content, paper names, the code page diagnostics of the table
// dump.
const QStringList kNotMessages = {
    u"src/devkit/"_s,
    u"src/cli/"_s,
    u"src/cli_gui/"_s,
    u"src/index/"_s,
    u"src/report/sheettemplate.cpp"_s,
    u"src/report/papersizes.cpp"_s,
    u"src/dbf/codepage.cpp"_s,
};

// Texts of two words or more that are labels, titles, font names or styles, not messages.
const QStringList kLabels = {
    u"Nosso Número:"_s,
    u"Dt. Venc.:"_s,
    u"Dt. Emiss.:"_s,
    u"MS Sans Serif"_s,
    u"Microsoft Sans Serif"_s,
    u"Liberation Sans"_s,
    u"Dados de identificação"_s,
    u"Largura da página"_s,
    u"Página inteira"_s,
    u"Configurar página"_s,
    u"Aplicar em todas as páginas"_s,
    u"Exportar para PDF"_s,
    u"Intervalo de páginas"_s,
    u"Página &atual"_s,
    u"Informe números de página e/ou intervalos separados por vírgulas. Ex.: 1,3,5-12"_s,
    u"&Incorporar fontes"_s,
    u"&Otimizado para impressão"_s,
    u"E&strutura de tópicos"_s,
    u"Abrir após e&xportar"_s,
    u"color: #b00000"_s,
    u"Imprimir (Ctrl+P)"_s,
    u"Aumentar zoom"_s,
    u"Diminuir zoom"_s,
    u"Tela cheia"_s,
    u"Página %1 de %2"_s,
    u"Salvar como"_s,
    u"Arquivo PDF (*.pdf)"_s,
    u"%1 × %2 mm"_s,
    u"Imprimindo página %1"_s,
    u"Exportando página %1"_s,
    u"B5 (JIS)"_s,
    u"Ofício (Legal)"_s,
    u"[Date] - [Time]"_s,
    u"Tervano sheet engine"_s,
};

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString unescaped(const QString& literal)
{
    QString text = literal;
    text.replace(u"\\\""_s, u"\""_s).replace(u"\\n"_s, u"\n"_s).replace(u"\\r"_s, u"\r"_s);
    return text.replace(u"\\\\"_s, u"\\"_s);
}

QString collapsed(const QString& text)
{
    return text.simplified();
}

} // namespace

class TestGuide : public QObject
{
    Q_OBJECT

private slots:
    void everyMessageIsInTheGuide();
};

void TestGuide::everyMessageIsInTheGuide()
{
    const QString root = QStringLiteral(TERVANO_SOURCE_DIR);
    const QString guide = collapsed(readText(root + u"/docs/guia-ti.md"_s));
    QVERIFY2(!guide.isEmpty(), "docs/guia-ti.md is missing or empty");

    const QString literal = uR"re((?:u|QStringLiteral\()"((?:[^"\\]|\\.)*)")re"_s;
    const QRegularExpression joined(u"%1(?:\\s*%1)*"_s.arg(literal));
    const QRegularExpression piece(literal);
    const QRegularExpression placeholder(uR"re(%\d+|[\r\n])re"_s);
    QStringList missing;
    int messages = 0;
    QDirIterator files(root + u"/src"_s, {u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (std::any_of(kNotMessages.begin(), kNotMessages.end(),
                        [&](const QString& skip) { return relative.startsWith(skip); }))
            continue;
        const QString source = readText(path);
        for (auto m = joined.globalMatch(source); m.hasNext();) {
            QString text;
            for (auto p = piece.globalMatch(m.next().captured(0)); p.hasNext();)
                text += unescaped(p.next().captured(1));
            if (text.split(u' ', Qt::SkipEmptyParts).size() < 2 || kLabels.contains(text))
                continue;
            ++messages;
            for (const QString& part : text.split(placeholder)) {
                const QString wanted = collapsed(part);
                if (wanted.contains(QRegularExpression(u"\\w"_s)) && !guide.contains(wanted))
                    missing << u"%1: \"%2\""_s.arg(relative, wanted);
            }
        }
    }
    QVERIFY2(messages > 0, "no message found under src/");
    missing.removeDuplicates();
    QVERIFY2(missing.isEmpty(), qPrintable(u"not explained in docs/guia-ti.md:\n"_s + missing.join(u'\n')));
}

QTEST_MAIN(TestGuide)
#include "tst_guide.moc"
