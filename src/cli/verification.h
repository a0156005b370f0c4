#pragma once

#include "cli/services.h"

#include <QTextStream>

namespace tervano::cli {

// `tervano-cli verificar`: reports in Portuguese what a clerk's desk would meet and returns
// whether a clerk can work (the table answers, reads and can be searched, and a printer
// takes the sheet's paper). Writes nothing anywhere.
bool verifyDesk(const CliServices& services, QTextStream& out);

} // namespace tervano::cli
