// The cover page: Coverprint, run as the driver runs it, prints what the sheet stored through
// the printer DC, which writes the page as a PNG into the user's fax data folder.
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/common/data_dir.h"
#include "frontend/common/data_refusal.h"
#include "platform/kernel.h"
#include "platform/print.h"
#include "tools/common/child_spawn.h"
#include "tools/cups/faxsend.h"

namespace {

std::string Lower(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c) : '_';
    return out;
}

// Coverprint opens the printer the sheet named; a queue the platform has no record of yet gets
// one, as the driver's installation would have made.
bool PrinterEnsure(const std::u16string& printer)
{
    HANDLE handle = nullptr;
    if (OpenPrinterW(printer.c_str(), &handle, nullptr)) {
        ClosePrinter(handle);
        return true;
    }
    return platform::PrinterInstall(printer.c_str(), u"FAX:", nullptr);
}

}  // namespace

bool FaxSendCoverPrint(const std::string& programFolder, const std::u16string& prefix, const std::string& printer,
                       std::string* page, std::string* error)
{
    std::u16string printerWide(printer.size() + 1, u'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, printer.c_str(), -1, printerWide.data(), int(printerWide.size()));
    printerWide.resize(n > 0 ? size_t(n - 1) : 0);
    if (!PrinterEnsure(printerWide)) {
        *error = "cannot record the printer \"" + printer + "\" for Coverprint";
        return false;
    }
    // Coverprint writes the page into the user's own data folder, under the name it forms there.
    WCHAR folder[1024] = {};
    std::u16string named;
    if (const DataFolderVerdict verdict = FaxDataDirCheck(folder, &named); verdict != kDataFolderPrivate) {
        *error = NarrowPath(DataRefusalText(verdict, named).c_str());
        return false;
    }
    *page = NarrowPath(CoverPageFilePath(folder, prefix).c_str());
    // The page of an earlier run must not pass for this one's.
    ::unlink(page->c_str());

    const std::string program = programFolder + Lower(prefix) + "cp";
    SpawnCommand command;
    command.args = {program};
    const SpawnResult run = SpawnRun(command);
    if (!run.started) {
        *error = "Coverprint: " + run.error;
        return false;
    }
    if (!SpawnSucceeded(run)) {
        *error = "Coverprint (" + program + ") " + SpawnResultText(run) + "; its message says why";
        return false;
    }
    struct stat st;
    if (::stat(page->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        *error = "Coverprint left no page at \"" + *page + "\"";
        return false;
    }
    return true;
}
