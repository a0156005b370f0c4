#pragma once

#include "cli/services.h"

namespace tervano::cli {

// The installed printers through Qt: names, default, the sheet's paper asked of each, and
// print jobs drawn page by page as the preview prints them.
PrinterSeam systemPrinters();

} // namespace tervano::cli
