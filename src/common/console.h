#pragma once

// The console programs' side of the platform layer (platform_posix.cpp, platform_win.cpp).
namespace tervano::common::platform {

// A console program's output in UTF-8 as the console shows it: Windows' console otherwise
// reads the bytes in its OEM code page; elsewhere the terminal already takes UTF-8.
void useUtf8Console();

} // namespace tervano::common::platform
