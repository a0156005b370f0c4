#pragma once

#include <QString>
#include <QStringList>

namespace tervano::app {

// What the environment names for Qt to open its windows on; empty variables count as unset.
struct SessionEnvironment
{
    bool platformPlugin = false; // QT_QPA_PLATFORM
    bool x11Display = false;     // DISPLAY
    bool waylandDisplay = false; // WAYLAND_DISPLAY

    static SessionEnvironment current();
};

// What goes to stderr when Qt could not start its window system: the Portuguese sentence
// for the user and, when the environment named a display or a platform (one that could not
// be opened), Qt's own lines, which tell the administrator why. Started with nothing named
// (a text console, SSH without X forwarding) Qt's lines would only repeat the sentence in
// English, and are left out. Ends with a line break.
QString windowSystemFailureText(const SessionEnvironment& environment, const QStringList& qtLines);

// Lives while the application object connects to the window system. Qt's messages are held
// meanwhile; a fatal one (no platform plugin could start, which Qt answers with abort())
// writes windowSystemFailureText to stderr and ends the process with status 1 instead.
// Once the application object exists, release() hands the held messages on to Qt's
// handler. One at a time; the program's own messages never pass through it.
class WindowSystemStart
{
public:
    WindowSystemStart();
    ~WindowSystemStart();
    WindowSystemStart(const WindowSystemStart&) = delete;
    WindowSystemStart& operator=(const WindowSystemStart&) = delete;

    void release();
};

} // namespace tervano::app
