// Whether the sending sheet can open a window here, asked before Qt is loaded: a Qt platform
// plugin that finds no display ends the whole process, so a program that would show the sheet
// finds out first and says so.
#pragma once

#include <string>

// True when one of the platforms Qt would try, in Qt's order, can open a window: those that
// QT_QPA_PLATFORM lists, else Wayland (when WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is
// "wayland") and then X. X is asked by connecting as Qt does (libxcb, loaded only for this),
// Wayland by connecting to its socket; a platform whose Qt plugin is missing is passed over, as Qt
// does; a platform with nothing to connect to (offscreen, minimal, a framebuffer) is taken as it
// is. False with why: what each platform lacked ("the X display \":99\" does not answer").
bool SheetDisplayUsable(std::string* why);
