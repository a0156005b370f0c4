// dbfdump TABLE: prints what the collection table reader sees in a dBase table, as JSON.
// dbfdump --index FILE [TAG]: an index's tags and, with TAG, that tag's entries in order.
#include "common/failure.h"
#include "lookup/indexdump.h"
#include "lookup/tabledump.h"

#include <QCoreApplication>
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
    try {
        const QJsonObject dump =
            index ? tervano::lookup::dumpIndex(args[2], args.value(3)) : tervano::lookup::dumpTable(args[1]);
        const QByteArray json = QJsonDocument(dump).toJson(QJsonDocument::Indented);
        std::fwrite(json.constData(), 1, json.size(), stdout);
        return 0;
    } catch (const tervano::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
