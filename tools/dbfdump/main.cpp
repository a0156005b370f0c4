// dbfdump TABLE: prints what the collection table reader sees in a dBase table, as JSON,
// streamed record by record.
// dbfdump --index FILE [TAG]: an index's tags and, with TAG, that tag's entries in order.
#include "common/failure.h"
#include "devkit/indexdump.h"
#include "devkit/tabledump.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool index = args.size() >= 3 && args.size() <= 4 && args[1] == QLatin1String("--index");
    if (!index && args.size() != 2) {
        std::fputs("usage: dbfdump TABLE.dbf\n       dbfdump --index INDEX.cdx|INDEX.ntx [TAG]\n", stderr);
        return 2;
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly)) {
        std::fputs("dbfdump: cannot write to the standard output\n", stderr);
        return 1;
    }
    try {
        if (index) {
            const QByteArray json = QJsonDocument(tervano::devkit::dumpIndex(args[2], args.value(3)))
                                        .toJson(QJsonDocument::Indented);
            out.write(json);
        } else {
            tervano::devkit::writeTableDump(args[1], out);
        }
        out.flush();
        return 0;
    } catch (const tervano::common::Failure& failure) {
        out.flush();
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
