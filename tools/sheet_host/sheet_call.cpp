#include "tools/sheet_host/sheet_call.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "frontend/common/data_dir.h"
#include "frontend/common/driver_path.h"
#include "frontend/common/fax_names.h"
#include "frontend/common/file_all.h"
#include "frontend/common/record_rules.h"
#include "frontend/common/reg_value.h"
#include "platform/kernel.h"
#include "platform/registry.h"

namespace {

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

// The driver's record of the printer and its folder ("DriverPath", texts in code page 1251, the
// record's own encoding, which the sheet and Coverprint read).
bool DriverPathWrite(const std::u16string& key, const std::string& printer, const std::string& folder,
                     const char* program)
{
    DriverPathValue value{};
    if (!DriverPathFieldSet(value.printerName, sizeof value.printerName, SheetWide(printer))) {
        std::fprintf(stderr,
                     "%s: the printer name \"%s\" cannot be stored in \"DriverPath\": it must be written in code "
                     "page 1251 (Cyrillic and Latin letters) in at most %zu characters\n",
                     program, printer.c_str(), sizeof value.printerName - 1);
        return false;
    }
    if (!DriverPathFieldSet(value.driverFolder, sizeof value.driverFolder, SheetWide(folder))) {
        std::fprintf(stderr,
                     "%s: the driver folder \"%s\" cannot be stored in \"DriverPath\": it must be written in code "
                     "page 1251 (Cyrillic and Latin letters) in at most %zu characters\n",
                     program, folder.c_str(), sizeof value.driverFolder - 1);
        return false;
    }
    return RegValueWrite(HKEY_CURRENT_USER, key.c_str(), kValueDriverPath, &value, sizeof value);
}

// Registers the window layer's help viewer under the class the sheet looks up, when none is.
void HelpViewerRegister(const std::string& libraryFolder)
{
    const char* subKey = "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return;
    }
    const std::string viewer = libraryFolder + "libfaxplatformui.so";
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, subKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(viewer.c_str()),
                       static_cast<DWORD>(viewer.size() + 1));
        RegCloseKey(key);
    }
}

}  // namespace

std::u16string SheetWide(const std::string& text)
{
    std::u16string wide(text.size() + 1, u'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return wide;
}

std::string SheetNarrow(std::u16string_view text)
{
    std::string narrow(text.size() * 3, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                                      static_cast<int>(narrow.size()), nullptr, nullptr);
    narrow.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return narrow;
}

bool SheetLibraryFind(const std::string& given, const char* program, SheetLibrary* library)
{
    std::string path = given;
    if (path.empty()) {
        char self[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        path = (n > 0 ? Folder(std::string(self, static_cast<size_t>(n))) : std::string("./")) + "../lib/libvelmora.so";
    }
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) {
        std::fprintf(stderr, "%s: cannot find the Velmora library %s: %s\n", program, path.c_str(),
                     std::strerror(errno));
        return false;
    }
    library->path = resolved;
    library->folder = Folder(library->path);
    WCHAR prefix[32];
    FaxPrefixFromModulePath(SheetWide(library->path).c_str(), prefix);
    library->prefix = prefix;
    library->key = FaxKeyName(prefix);
    return true;
}

long SheetShow(const SheetLibrary& library, const std::string& printer, const char* program)
{
    if (!DriverPathWrite(library.key, printer, library.folder, program)) return -1;
    HelpViewerRegister(library.folder);
    HMODULE velmora = LoadLibraryA(library.path.c_str());
    if (!velmora) {
        std::fprintf(stderr, "%s: cannot load %s (error %u)\n", program, library.path.c_str(), GetLastError());
        return -1;
    }
    using Entry = INT_PTR (*)();
    auto getReceiverInfo = FaxProcCast<Entry>(GetProcAddress(velmora, "GetReciverInfo"));
    if (!getReceiverInfo) {
        std::fprintf(stderr, "%s: %s has no GetReciverInfo\n", program, library.path.c_str());
        return -1;
    }
    return static_cast<long>(getReceiverInfo());
}

void SheetStoredRead(const SheetLibrary& library, SheetStored* stored)
{
    BYTE* settingsBlock =
        RegValueRead(HKEY_CURRENT_USER, library.key.c_str(), kValueCoverPagePout, sizeof(CoverPageSettings));
    BYTE* countBlock = RegValueRead(HKEY_CURRENT_USER, library.key.c_str(), kValueCountPout, sizeof(CountValue));
    RecordFromBytes(stored->settings, {settingsBlock, sizeof stored->settings});
    RecordFromBytes(stored->count, {countBlock, sizeof stored->count});
    HeapFree(GetProcessHeap(), 0, settingsBlock);
    HeapFree(GetProcessHeap(), 0, countBlock);

    WCHAR folder[1024];
    FaxDataDirGet(folder);
    stored->receiversPath = FaxDataFilePath(folder, library.prefix, u"REC.DAT");
    BYTE* receivers = FileReadAll(stored->receiversPath.c_str());
    const WORD used = RecordCountClamp(receivers, sizeof(ContactRecord), stored->count.contactCount);
    stored->receivers.resize(used);
    if (used) std::memcpy(stored->receivers.data(), receivers, size_t(used) * sizeof(ContactRecord));
    HeapFree(GetProcessHeap(), 0, receivers);
}
