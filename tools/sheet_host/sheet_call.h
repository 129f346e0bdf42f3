// The driver's steps around the sending sheet, as faxsheet and faxsend take them: find Velmora,
// record the printer for it, show the sheet, and read back what the sheet stored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/records.h"

// UTF-8 and UTF-16 through the platform's own conversion.
std::u16string SheetWide(const std::string& text);
std::string SheetNarrow(std::u16string_view text);

// Velmora as the driver loads it: its real path, the prefix its file name gives and the registry
// key that prefix names.
struct SheetLibrary {
    std::string path;
    std::string folder;  // with its trailing '/'
    std::u16string prefix;
    std::u16string key;
};
// Velmora at the given path or, when it is empty, at ../lib/libvelmora.so beside the running
// program. False, with a message naming the program, when there is no such file.
bool SheetLibraryFind(const std::string& given, const char* program, SheetLibrary* library);

// Records the printer and the driver folder in "DriverPath", registers the help viewer when none
// is, loads Velmora and calls its GetReciverInfo: positive when the user pressed OK and the sheet
// stored the receivers, 0 when the sheet was cancelled, negative when it could not be shown, could
// not store what the user confirmed (it said why in its own window) or the library could not be
// used (with a message naming the program).
long SheetShow(const SheetLibrary& library, const std::string& printer, const char* program);

// What the sheet stored: the cover-page settings, the count and the receivers the receivers file
// holds (at most the count).
struct SheetStored {
    CoverPageSettings settings;
    CountValue count;
    std::vector<ContactRecord> receivers;
    std::u16string receiversPath;
};
void SheetStoredRead(const SheetLibrary& library, SheetStored* stored);
