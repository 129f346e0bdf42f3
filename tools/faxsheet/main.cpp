// faxsheet: plays the printer driver before a fax job. It records the printer and the driver
// folder in "DriverPath", registers the help viewer when none is, calls Velmora's GetReciverInfo
// and then prints what the sheet saved: the receivers, the cover-page settings and the count.
// With --fill it also plays the user (tools/sheet_host/sheet_fill.h).
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/common/text_rules.h"
#include "tools/common/tool_cli.h"
#include "tools/sheet_host/sheet_call.h"
#include "tools/sheet_host/sheet_display.h"
#include "tools/sheet_host/sheet_fill.h"

namespace {

constexpr ToolUsage kUsage =
    {"faxsheet", "usage: faxsheet [--library PATH] [--print-only | --fill] PRINTER\n",
     "  Shows the fax sending sheet for PRINTER, then prints what it saved.\n"
     "  --library PATH  the Velmora library (default: ../lib/libvelmora.so beside this program)\n"
     "  --print-only    prints the saved state without showing the sheet\n"
     "  --fill          fills the send list (two contacts, a group, a typed receiver), writes the\n"
     "                  pages into $FAXDRIVER_UI_SNAPSHOT when it is set, and presses OK\n"
     "  --help          prints this; --version prints faxsheet's version\n"};

void Print(const SheetLibrary& library)
{
    SheetStored stored;
    SheetStoredRead(library, &stored);
    const CoverPageSettings& settings = stored.settings;
    const WORD used = static_cast<WORD>(stored.receivers.size());
    std::printf("receivers: %u (file %s)\n", stored.count.contactCount, SheetNarrow(stored.receiversPath).c_str());
    if (used < stored.count.contactCount) std::printf("  the file holds only %u of them\n", used);
    for (WORD i = 0; i < used; ++i) {
        const ContactRecord& record = stored.receivers[i];
        std::printf("  %u. %s, fax %s%s%s\n", i + 1, SheetNarrow(FieldText(record.name)).c_str(),
                    SheetNarrow(FieldText(record.fax)).c_str(), record.key[0] ? ", key " : "",
                    SheetNarrow(FieldText(record.key)).c_str());
    }

    std::printf("cover page: style %u%s, paper %u x %u (tenths of mm), orientation %s\n", settings.style,
                settings.style ? "" : " (none)", settings.paperWidth, settings.paperHeight,
                settings.orientation == 1 ? "portrait" : "landscape");
    std::printf("  subject %s: \"%s\"\n", settings.showSubject ? "shown" : "not shown",
                SheetNarrow(FieldText(settings.subject)).c_str());
    std::printf("  sender %s: %s, fax %s\n", settings.showSender ? "shown" : "not shown",
                SheetNarrow(FieldText(settings.sender.name)).c_str(),
                SheetNarrow(FieldText(settings.sender.fax)).c_str());
    std::printf("  date and time %s, receivers %s\n", settings.showDateTime ? "shown" : "not shown",
                settings.showReceivers ? "shown" : "not shown");
    std::printf("  picture %s: \"%s\" at %u%%, X %u%%, Y %u%%\n", settings.pictureOn ? "on" : "off",
                SheetNarrow(FieldText(settings.picturePath)).c_str(), settings.pictureScale, settings.pictureX,
                settings.pictureY);
    std::printf("count: %u receivers, %u groups in the address book\n", stored.count.contactCount,
                stored.count.groupCount);
}

}  // namespace

// In the sanitizer build: fontconfig's caches, made for the sheet's fonts by Qt, are never
// released, and are not ours to report.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    std::string library, printer;
    bool printOnly = false, fill = false;
    enum : int { kLibrary = kToolOptionFirst, kPrintOnly, kFill };
    const std::vector<option> options = ToolOptions({{"library", required_argument, nullptr, kLibrary},
                                                     {"print-only", no_argument, nullptr, kPrintOnly},
                                                     {"fill", no_argument, nullptr, kFill}});
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":", options.data(), nullptr)) != -1;) {
        switch (c) {
            case kLibrary: library = optarg; break;
            case kPrintOnly: printOnly = true; break;
            case kFill: fill = true; break;
            default: return ToolOptionOther(kUsage, c, argv);
        }
    }
    if (const int status = ToolArgumentsCheck(kUsage, argc, argv, 1, "the printer"); status >= 0) return status;
    printer = argv[optind];
    if (printer.empty()) return ToolUsageError(kUsage, "the printer's name is empty");
    if (printOnly && fill) return ToolUsageError(kUsage, "--print-only shows no sheet for --fill to fill");
    SheetLibrary velmora;
    if (!SheetLibraryFind(library, "faxsheet", &velmora)) return 1;
    if (!printOnly) {
        // Asked before Qt is loaded: Qt ends the whole process when its platform finds no display.
        if (std::string why; !SheetDisplayUsable(&why)) {
            std::fprintf(stderr, "faxsheet: no display for the sheet (%s)\n", why.c_str());
            return 1;
        }
        if (fill) {
            const char* snapshot = std::getenv("FAXDRIVER_UI_SNAPSHOT");
            SheetFillInstall(snapshot ? snapshot : "");
        }
        const long result = SheetShow(velmora, printer, "faxsheet");
        std::printf("sheet for \"%s\": %s (%ld)\n", printer.c_str(),
                    result > 0    ? "OK"
                    : result == 0 ? "cancelled, nothing saved"
                                  : "failed: not shown, or what was chosen could not be stored",
                    result);
        if (result < 0) return 1;
    }
    Print(velmora);
    return 0;
}
