#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QStyle;

// The look the window's layout was drawn for, on whatever desktop it runs.
namespace tervano::app {

// The window font: "MS Sans Serif" 8 pt where installed, else the installed proportional
// sans-serif face whose average character width at 8 pt comes closest to it, so that the
// labels keep their drawn sizes as nearly as a substitute can.
QFont windowFont(bool bold = false);

// The window font's text height on this screen over its height at 96 dots per inch:
// with the original face that is the measured height over 13.
double measuredLayoutScale(const QFont& font);

// Disabled controls keep their normal look: the disabled colours are the active ones.
void keepLookWhenDisabled(QPalette& palette);

void setColorInAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& color);

// The classic Windows look: etched group frame through its caption, sunken edit borders.
// Shared by the window's controls for the whole run; message boxes and other windows keep
// the desktop's style.
QStyle* classicStyle();

} // namespace tervano::app
