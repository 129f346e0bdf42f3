#include "frontend/sheet/data_refusal_say.h"

#include <string>

#include "frontend/common/data_refusal.h"
#include "frontend/common/fax_names.h"

namespace {

void Say(HWND owner, const std::u16string& text) { MessageBoxW(owner, text.c_str(), u"Ошибка", MB_OK | MB_ICONERROR); }

}  // namespace

bool DataRefusalSay(HWND owner, HMODULE module)
{
    WCHAR folder[1024];
    std::u16string named;
    const DataFolderVerdict verdict = FaxDataDirCheck(folder, &named);
    if (verdict != kDataFolderPrivate) {
        Say(owner, DataRefusalText(verdict, named));
        return true;
    }
    WCHAR modulePath[257] = {};
    WCHAR prefix[32] = {};
    GetModuleFileNameW(module, modulePath, 256);
    FaxPrefixFromModulePath(modulePath, prefix);
    for (const char16_t* name : {u"USER.DAT", u"GROUP.DAT", u"REC.DAT"}) {
        const std::u16string path = FaxDataFilePath(folder, prefix, name);
        if (const DataFileVerdict file = FaxDataFileCheck(path.c_str()); file != kDataFileUsable) {
            Say(owner, DataFileRefusalText(file, path));
            return true;
        }
    }
    return false;
}
