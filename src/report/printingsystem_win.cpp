#include "report/printingsystem.h"

#include <windows.h>
#include <winspool.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace tervano::report {

// Every Windows has Arial in its fonts folder; Liberation Sans is there only where someone
// put it (a system without Arial).
QStringList arialFontFiles(bool bold)
{
    std::wstring windows(MAX_PATH, L'\0');
    const UINT length = GetWindowsDirectoryW(windows.data(), UINT(windows.size()));
    windows.resize(length < windows.size() ? length : 0);
    const QString fonts = QString::fromStdWString(windows) + u"\\Fonts\\"_s;
    if (bold)
        return {fonts + u"arialbd.ttf"_s, fonts + u"LiberationSans-Bold.ttf"_s};
    return {fonts + u"arial.ttf"_s, fonts + u"LiberationSans-Regular.ttf"_s};
}

// The driver is asked as Qt's print engine asks it: the printer's own settings with the
// paper and orientation replaced, a named paper by its code, another by its sides (the code
// then says "user-defined"). The device context it makes tells the paper it will print on;
// a driver that cannot take the paper keeps its previous one there.
std::optional<QSizeF> printerPaperMm(const QString& printerName, const PaperRequest& wanted)
{
    std::wstring name = printerName.toStdWString();
    HANDLE printer = nullptr;
    if (name.empty() || !OpenPrinterW(name.data(), &printer, nullptr))
        return std::nullopt;
    const LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
    std::vector<char> buffer(size > 0 ? size_t(size) : 0);
    auto* mode = reinterpret_cast<DEVMODEW*>(buffer.data());
    const bool read =
        size > 0 && LONG(sizeof(DEVMODEW)) <= size &&
        DocumentPropertiesW(nullptr, printer, name.data(), mode, nullptr, DM_OUT_BUFFER) == IDOK;
    ClosePrinter(printer);
    if (!read)
        return std::nullopt;

    mode->dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
    mode->dmOrientation = wanted.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    if (wanted.systemPaperCode > 0) {
        mode->dmPaperSize = short(wanted.systemPaperCode);
        mode->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
        mode->dmPaperWidth = 0;
        mode->dmPaperLength = 0;
    } else {
        // Tenths of a millimetre.
        mode->dmPaperSize = DMPAPER_USER;
        mode->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        mode->dmPaperWidth = short(std::lround(wanted.portraitMm.width() * 10));
        mode->dmPaperLength = short(std::lround(wanted.portraitMm.height() * 10));
    }
    const HDC dc = CreateDCW(nullptr, name.c_str(), nullptr, mode);
    if (!dc)
        return std::nullopt;
    const int width = GetDeviceCaps(dc, PHYSICALWIDTH);
    const int height = GetDeviceCaps(dc, PHYSICALHEIGHT);
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    DeleteDC(dc);
    if (width <= 0 || height <= 0 || dpiX <= 0 || dpiY <= 0)
        return std::nullopt;
    return QSizeF(width * 25.4 / dpiX, height * 25.4 / dpiY);
}

} // namespace tervano::report
