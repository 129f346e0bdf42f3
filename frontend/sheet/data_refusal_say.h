// The sheet's word on a refused data folder or data file, said before it opens: without them the
// address book would show empty, or nothing the user chose could be stored, so the sheet does not
// open at all.
#pragma once

#include "platform/window.h"

// True when the data folder, or one of the data files the sheet reads or writes in it, is
// refused; the user was then told so in a message box (owned by owner) naming the folder or file,
// why and what to do. module is Velmora's, whose name gives the files' prefix.
bool DataRefusalSay(HWND owner, HMODULE module);
