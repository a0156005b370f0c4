/*
 * Runs the console commands and turns their outcome into an exit code. runCommand picks the
 * command; for fichas, runFichas parses the options, gathers the numbers, finds the table, opens
 * one output and lets makeSheets fill it. Results and help go to out, mistakes and progress to
 * err. Folders, clock, printers and standard input are reached through CliServices.
 */
#include "cli/commandline.h"

#include "cli/verification.h"
#include "common/failure.h"
#include "lookup/indexlookup.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <optional>

using namespace Qt::StringLiterals;

namespace tervano::cli {

namespace {

// Lists shorter than this end before anyone waits for them: no progress lines.
constexpr int kProgressFrom = 50;
// Reported one by one, 250 numbers give lines at 100, 200 and 250, and 60 numbers a single line at
// 60.
constexpr int kProgressEvery = 100;

// None means that no output option has been seen yet; parseFichas reports a mistake if it is still
// set at the end.
enum class Output
{
    None,
    Folder,
    File,
    Printer
};

struct FichasArguments
{
    Output output = Output::None;
    QString target; // folder, file or printer (empty: the default printer)
    std::optional<QString> listFile;
    bool replace = false;
    QStringList numbers;
};

// A number given where a printer's name may stand: digits with an optional leading sign.
bool looksLikeNumber(const QString& text)
{
    // At most one sign is skipped, so "-12" counts as a number. A lone "-" leaves nothing, and the
    // emptiness test is needed because all_of is true for an empty range.
    const QStringView digits = QStringView(text).mid(text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0);
    return !digits.isEmpty() &&
           std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
}

// Parses the arguments after "fichas"; the mistake's text when they make no sense.
std::optional<QString> parseFichas(const QStringList& args, FichasArguments& parsed)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        std::optional<QString> inlineValue;
        // Only the first "=" splits: --pasta=a=b gives the option --pasta and the value a=b.
        if (arg.startsWith(u"--"_s) && arg.contains(u'=')) {
            inlineValue = arg.mid(arg.indexOf(u'=') + 1);
            arg = arg.left(arg.indexOf(u'='));
        }
        // A value after "=" wins; otherwise the next argument is consumed, and moving i keeps the
        // loop from reading it again as a number.
        const auto value = [&]() -> std::optional<QString> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        // Returns the mistake, or nullopt when all went well. The same option given twice is
        // refused too.
        const auto setOutput = [&](Output output) -> std::optional<QString> {
            if (parsed.output != Output::None)
                return u"use só uma das opções --pasta, --arquivo e --imprimir"_s;
            parsed.output = output;
            return std::nullopt;
        };
        if (arg == u"--pasta"_s || arg == u"--arquivo"_s) {
            if (auto mistake = setOutput(arg == u"--pasta"_s ? Output::Folder : Output::File))
                return mistake;
            const auto given = value();
            if (!given || given->isEmpty())
                return u"falta o nome depois de %1"_s.arg(arg);
            parsed.target = *given;
        } else if (arg == u"--imprimir"_s) {
            if (auto mistake = setOutput(Output::Printer))
                return mistake;
            // The name is optional, so the next argument is taken only if it looks like neither an
            // option nor a number: --imprimir 123 prints number 123 on the default printer, while
            // --imprimir=123 names a printer.
            if (inlineValue)
                parsed.target = *inlineValue;
            else if (i + 1 < args.size() && !args[i + 1].startsWith(u"--"_s) && !looksLikeNumber(args[i + 1]))
                parsed.target = args[++i];
        } else if (arg == u"--lista"_s) {
            const auto given = value();
            if (!given || given->isEmpty())
                return u"falta o nome do arquivo depois de --lista"_s;
            // A second --lista replaces the first.
            parsed.listFile = *given;
        } else if (arg == u"--substituir"_s && !inlineValue) {
            // Takes no value: --substituir=x misses this branch and is reported as unknown.
            parsed.replace = true;
        } else if (arg.startsWith(u"--"_s)) {
            // args[i] still holds the text as typed, with any "=value" that arg has lost.
            return u"opção desconhecida: %1"_s.arg(args[i]);
        } else {
            // Whatever has no leading "--" lands here, even "-5" or a mistyped short option, and
            // is left to readNumbers.
            parsed.numbers.append(arg);
        }
    }
    if (parsed.output == Output::None)
        return u"diga para onde vão as fichas: --pasta, --arquivo ou --imprimir"_s;
    return std::nullopt;
}

// Returns the exit code so that a caller can report and end in one statement.
int badUse(QTextStream& err, const QString& mistake)
{
    err << u"tervano-cli: "_s << mistake << u"\nUse tervano-cli --help para ver como usar.\n"_s;
    err.flush();
    return kExitBadUse;
}

// Wrong options and an unreadable list end with kExitBadUse; a missing table, an output that
// cannot be opened or an incomplete run end with kExitIncomplete. The table is checked before the
// output is opened, so a missing table leaves no output started.
int runFichas(const QStringList& args, const CliServices& services, QTextStream& out, QTextStream& err)
{
    FichasArguments parsed;
    if (const auto mistake = parseFichas(args, parsed))
        return badUse(err, *mistake);

    // The numbers: the arguments, then the list's lines; standard input when neither.
    NumberList numbers = readNumbers(parsed.numbers);
    // Marked before the list's entries are added, so the flag tells refused arguments from refused
    // list lines.
    for (RefusedLine& refused : numbers.refused)
        refused.argument = true;
    if (parsed.listFile) {
        QFile list(*parsed.listFile);
        if (!list.open(QIODevice::ReadOnly))
            return badUse(err, u"não foi possível ler a lista %1: %2"_s.arg(
                                   QDir::toNativeSeparators(*parsed.listFile), list.errorString()));
        const NumberList listed = readNumbers(listLines(list.readAll()));
        numbers.numbers.insert(numbers.numbers.end(), listed.numbers.begin(), listed.numbers.end());
        numbers.refused.insert(numbers.refused.end(), listed.refused.begin(), listed.refused.end());
    } else if (parsed.numbers.isEmpty()) {
        // An empty list file does not lead here: standard input is read only when --lista is
        // absent as well.
        numbers = readNumbers(listLines(services.readInput()));
    }

    // The table as the window finds it at start-up.
    app::DataFileCheck check;
    try {
        // An absent table can also come back without a Failure, with found false, and is handled
        // below.
        check = app::checkDataFile(services.folders);
    } catch (const common::Failure& failure) {
        err << u"tervano-cli: "_s << failure.message() << u'\n';
        return kExitIncomplete;
    }
    if (!check.found) {
        err << u"tervano-cli: a tabela %1 não foi encontrada (chave Arrec de %2).\n"_s.arg(
            check.dataPath, QDir::toNativeSeparators(app::configurationPath(services.folders)));
        return kExitIncomplete;
    }
    lookup::CollectionTable table(u"t1"_s);
    // Relative to the working directory, as the window opens it.
    table.setTablePath(QDir(services.folders.workingDirectory).filePath(check.dataPath));
    table.setIndexFiles(lookup::splitIndexEntry(check.indexEntry));

    std::unique_ptr<SheetSink> sink;
    try {
        switch (parsed.output) {
        case Output::Folder:
            sink = folderSink(parsed.target, parsed.replace);
            break;
        case Output::File:
            sink = combinedPdfSink(parsed.target, parsed.replace, services.now());
            break;
        case Output::Printer:
        // parseFichas lets no None through; the label only completes the switch.
        case Output::None:
            sink = services.printers.openJob(parsed.target);
            break;
        }
    } catch (const common::Failure& failure) {
        err << u"tervano-cli: "_s << failure.message() << u'\n';
        return kExitIncomplete;
    }

    // Written to err, so the lines stay apart from the summary on out.
    const Progress progress = [&](int done, int total) {
        if (total >= kProgressFrom && (done % kProgressEvery == 0 || done == total)) {
            err << u"fichas: %1 de %2 números\n"_s.arg(done).arg(total);
            err.flush();
        }
    };
    const FichasSummary summary = makeSheets(table, numbers, *sink, services.now, progress);
    // Destroyed before the summary is written, so whatever the sink does on closing is done by
    // then.
    sink.reset();
    out << summaryText(summary);
    out.flush();
    return summary.complete() ? kExitDone : kExitIncomplete;
}

} // namespace

// Describes by hand what parseFichas, runFichas and runCommand accept and return; a changed option
// or exit code has to be changed here too.
QString helpText()
{
    return u"Uso: tervano-cli COMANDO [OPÇÕES]\n"
           "\n"
           "Companheiro de console do Tervano. Lê o mesmo tervano.ini que o programa de janela\n"
           "ao seu lado (seção [Path], chaves Arrec e Indice) e nunca abre janelas.\n"
           "\n"
           "Comandos:\n"
           "  fichas [--pasta PASTA | --arquivo ARQUIVO.pdf | --imprimir [IMPRESSORA]]\n"
           "         [--lista ARQUIVO] [--substituir] [NÚMERO...]\n"
           "      Gera a ficha de identificação de cada nosso número, como a janela a gera.\n"
           "      Os números vêm dos argumentos e de --lista (um por linha); sem nenhum dos\n"
           "      dois, da entrada padrão. Cada um é lido como a caixa do número o lê; uma\n"
           "      linha que ela não aceitaria é recusada e informada com o seu número.\n"
           "      --pasta PASTA        um PDF por número na pasta: boleto-<número>.pdf\n"
           "      --arquivo ARQ.pdf    um só PDF, uma página por número, na ordem dada\n"
           "      --imprimir [NOME]    imprime na impressora NOME (ou na padrão), num só\n"
           "                           trabalho, cada ficha em A4 retrato como na\n"
           "                           visualização; um nome só de algarismos vai como\n"
           "                           --imprimir=NOME\n"
           "      --lista ARQUIVO      lê os números do arquivo, um por linha\n"
           "      --substituir         substitui arquivos que já existem (sem ela, um\n"
           "                           arquivo existente é mantido e o número falha)\n"
           "      Um número que está em mais de um registro usa o primeiro, como a janela.\n"
           "      Cada ficha é um relatório de uma página: o rodapé mostra \"Pág: 1/1\".\n"
           "      Ao final, escreve o resumo: fichas geradas, números não encontrados,\n"
           "      repetidos na tabela e os que falharam, com o motivo. Listas longas mostram\n"
           "      o andamento na saída de erros.\n"
           "\n"
           "  verificar\n"
           "      Verifica se um atendente pode trabalhar neste computador: o tervano.ini\n"
           "      que a janela lê e a sua codificação, a tabela (caminho, se o servidor\n"
           "      responde, tamanho, registros, formato, página de código), se a busca usa\n"
           "      um índice e, se não, por quê, o tempo de uma busca por um número que não\n"
           "      está em nenhum registro (pelo índice e lendo a tabela inteira) e as\n"
           "      impressoras, dizendo se cada uma aceita A4 retrato.\n"
           "\n"
           "  --help, -h\n"
           "      Mostra este texto.\n"
           "\n"
           "Saída: 0 quando todo número teve a sua ficha (verificar: o atendente pode\n"
           "trabalhar), 1 quando algum não teve (verificar: há um problema), 2 para uso errado.\n"_s;
}

// Looks at the raw arguments without parsing them, so it may answer true for a command line that
// parseFichas then refuses. Both spellings of --imprimir that parseFichas knows have to be covered
// here.
bool needsPrinters(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return false;
    if (arguments.first() == u"verificar"_s)
        return true;
    return arguments.first() == u"fichas"_s &&
           std::any_of(arguments.begin(), arguments.end(), [](const QString& a) {
               // The "=" keeps out longer names such as --imprimirx.
               return a == u"--imprimir"_s || a.startsWith(u"--imprimir="_s);
           });
}

int runCommand(const QStringList& arguments, const CliServices& services, QTextStream& out, QTextStream& err)
{
    if (arguments.isEmpty())
        return badUse(err, u"falta o comando (fichas ou verificar)"_s);
    const QString& command = arguments.first();
    if (command == u"--help"_s || command == u"-h"_s || command == u"ajuda"_s) {
        out << helpText();
        out.flush();
        return kExitDone;
    }
    const QStringList rest = arguments.mid(1);
    // Checked before the command's own parsing, so fichas --pasta --help shows the help instead of
    // taking --help as the folder. The command itself has not been checked yet, so an unknown one
    // followed by --help gets the help too.
    if (rest.contains(u"--help"_s) || rest.contains(u"-h"_s)) {
        out << helpText();
        out.flush();
        return kExitDone;
    }
    if (command == u"fichas"_s)
        return runFichas(rest, services, out, err);
    if (command == u"verificar"_s) {
        if (!rest.isEmpty())
            return badUse(err, u"verificar não aceita argumentos"_s);
        return verifyDesk(services, out) ? kExitDone : kExitIncomplete;
    }
    return badUse(err, u"comando desconhecido: %1"_s.arg(command));
}

} // namespace tervano::cli
