#include "lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/kernel.h"

namespace platform {

namespace {

// The library's function as the loader would bind it, loading the library on first use; the
// loader's reason is kept when the library cannot be loaded. Says nothing.
void* Find(LazyLibrary& library, const char* name)
{
    std::call_once(library.once, [&library] {
        // Global, as a library the platform linked was: its names bind for every module alike.
        library.handle = dlopen(library.soname, RTLD_NOW | RTLD_GLOBAL);
        if (!library.handle) {
            const char* reason = dlerror();
            std::snprintf(library.loadError, sizeof library.loadError, "%s", reason ? reason : "no reason given");
        }
    });
    if (!library.handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!dlsym(library.handle, name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // Bound as the loader bound the platform's calls when it linked the library: the first
    // definition in the process's order, so a program's own definition (a wrapper that counts
    // the calls, say) still comes before the library's.
    return dlsym(RTLD_DEFAULT, name);
}

}  // namespace

void* LazyLibrarySymbol(LazyLibrary& library, const char* name)
{
    void* symbol = Find(library, name);
    if (!symbol && GetLastError() == ERROR_MOD_NOT_FOUND && !library.loadErrorSaid.exchange(true))
        std::fprintf(stderr, "libfaxplatform: cannot load %s: %s\n", library.soname, library.loadError);
    return symbol;
}

void* LazyLibrarySymbolOrExit(LazyLibrary& library, const char* name)
{
    void* symbol = Find(library, name);
    if (!symbol) {
        if (GetLastError() == ERROR_MOD_NOT_FOUND)
            std::fprintf(stderr, "libfaxplatform: cannot load %s: %s; the process cannot go on\n", library.soname,
                         library.loadError);
        else
            std::fprintf(stderr, "libfaxplatform: %s has no function %s; the process cannot go on\n", library.soname,
                         name);
        std::abort();
    }
    return symbol;
}

}  // namespace platform
