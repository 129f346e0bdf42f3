// The sheet's word on an OK whose receivers could not be stored: said in a message box, while the
// sheet stays open with everything the user chose, so that the cause can be mended and OK pressed
// again.
#pragma once

#include <string>

#include "frontend/sheet/sheet_state.h"

// Which file or registry value could not be written, why, and what the user can do; in Russian,
// as the sheet speaks.
std::u16string SaveFailureText(const FaxSheetSaveFailure& failure);
// The page's apply after a save: PSNRET_NOERROR when the save stored everything or waits for the
// other page; PSNRET_INVALID after a message box (owned by page) saying what failed.
LRESULT SaveAnswer(HWND page, FaxSheetSaveResult result, const FaxSheetSaveFailure& failure);
