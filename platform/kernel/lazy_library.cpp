#include "lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/kernel.h"

namespace platform {

void* LazyLibrarySymbol(LazyLibrary& library, const char* name)
{
    std::call_once(library.once, [&library] {
        // Global, as a library the platform linked was: its names bind for every module alike.
        library.handle = dlopen(library.soname, RTLD_NOW | RTLD_GLOBAL);
        if (!library.handle) std::fprintf(stderr, "libfaxplatform: cannot load %s: %s\n", library.soname, dlerror());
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

void* LazyLibrarySymbolOrExit(LazyLibrary& library, const char* name)
{
    void* symbol = LazyLibrarySymbol(library, name);
    if (!symbol) {
        std::fprintf(stderr, "libfaxplatform: %s has no function %s; the process cannot go on\n", library.soname, name);
        std::abort();
    }
    return symbol;
}

}  // namespace platform
