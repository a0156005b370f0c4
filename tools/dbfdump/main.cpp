// dbfdump TABLE: prints what the collection table reader sees in a dBase table, as JSON,
// streamed record by record.
#include "common/failure.h"
#include "lookup/tabledump.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fputs("usage: dbfdump TABLE.dbf\n", stderr);
        return 2;
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly)) {
        std::fputs("dbfdump: cannot write to the standard output\n", stderr);
        return 1;
    }
    try {
        tervano::lookup::writeTableDump(args[1], out);
        out.flush();
        return 0;
    } catch (const tervano::Failure& failure) {
        out.flush();
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
