// coverprint: prints the fax cover page the sending sheet set up. Its own file name gives the
// prefix of the registry key and data files (the name less its last two characters).
#include <cstdio>
#include <cstring>

#include "frontend/coverprint/coverprint.h"
#include "platform/kernel.h"

namespace {

// The front end is below the tools, so Coverprint answers its two questions itself, in the words
// every program of the tree uses.
constexpr const char* kUsage =
    "usage: coverprint\n"
    "  Prints the fax cover page that the sending sheet stored, on the printer the driver recorded.\n"
    "  It is started as the driver starts it, under the name <prefix>CP (velmoracp for Velmora),\n"
    "  beside its template <name>.INI; it takes no arguments and leaves any it is given unread.\n"
    "  The page goes to <prefix>FAXCP.WM in the fax data folder, QUOBADAT in the temporary folder.\n"
    "  coverprint --help prints this; coverprint --version its version.\n"
    "exit status: 0 printed; 2 no printer, 3 no device context, 4 the document failed, 5 out of\n"
    "memory, 6 the data folder or receivers file refused, 7 the page file cannot be made\n";

}  // namespace

// The program's entry: its own instance gives the path the names are made from. The exit status
// tells a shell what became of the page (CoverPrintStatus).
int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WCHAR self[1024] = {};
    const DWORD length = GetModuleFileNameW(instance, self, 1024);
    if (length == 0 || length >= 1024) {
        std::fprintf(stderr, "coverprint: cannot find the program's own path\n");
        return kCoverNoPrinter;
    }
    return CoverPrintRun(std::u16string_view(self, length), stderr);
}

// The driver starts Coverprint without arguments and WinMain reads none; --help and --version,
// given alone, are answered here and print nothing.
int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return std::fputs(kUsage, stdout) < 0;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("coverprint %s\n", FAX_VERSION) < 0;
    return WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, 0);
}
