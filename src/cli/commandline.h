#pragma once

#include "cli/services.h"

#include <QStringList>
#include <QTextStream>

namespace tervano::cli {

// Exit statuses: every number got its sheet (or a clerk can work), some did not, bad use.
inline constexpr int kExitDone = 0;
inline constexpr int kExitIncomplete = 1;
inline constexpr int kExitBadUse = 2;

// The text of --help, ending with a line break.
QString helpText();

// Whether the command line asks for the printers (the program then needs Qt's graphics).
bool needsPrinters(const QStringList& arguments);

// Runs `tervano-cli` with `arguments` (the program's name left out): results to `out`,
// progress and mistakes of use to `err`. Returns the exit status.
int runCommand(const QStringList& arguments, const CliServices& services, QTextStream& out, QTextStream& err);

} // namespace tervano::cli
