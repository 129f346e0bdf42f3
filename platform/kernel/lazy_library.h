// The system libraries that only some jobs call (FreeType and fontconfig for text, libpng for
// printed pages, pixman for regions) are loaded when the platform first calls them, not when a
// program starts: a JBIG coder or a job without text then never pays for loading and relocating
// them. The platform keeps calling them by their own names; each name is defined in the
// platform by a forwarder that loads the library once and calls its function.
#pragma once

#include <atomic>
#include <mutex>
#include <type_traits>

namespace platform {

struct LazyLibrary {
    const char* soname;  // the library's ABI name, as the program would have needed it
    std::once_flag once;
    void* handle;
    char loadError[256] = {};  // the loader's reason, when the library cannot be loaded
    std::atomic<bool> loadErrorSaid = false;  // that reason is on stderr
};

// The address of a function of the library, loading the library on first use, as the loader
// would bind a call of the platform to it (a program's own definition comes first). nullptr with
// last error ERROR_MOD_NOT_FOUND when the library cannot be loaded (said once on stderr, with the
// loader's reason), or ERROR_PROC_NOT_FOUND when it lacks the function.
void* LazyLibrarySymbol(LazyLibrary& library, const char* name);

// The same for a function that has no way to report a failure: the installation is broken, as
// it was when a program that needed the library could not start, so the process stops, saying
// what is missing: the library, or its function, in one message.
void* LazyLibrarySymbolOrExit(LazyLibrary& library, const char* name);

}  // namespace platform

// Defines a function declared by a library's header, forwarding to the library's own. It is the
// platform's own, hidden (some headers give their functions default visibility, which would make
// the platform export them and the library's other users call through it), under the library's
// name; its parameters are restated here, and a type that differs from the header's does not
// compile.
#define PLATFORM_LAZY_DECLARE(ret, name, params)                                                    \
    extern "C" __attribute__((visibility("hidden"))) ret PlatformLazy_##name params __asm__(#name); \
    static_assert(std::is_same_v<decltype(&PlatformLazy_##name), decltype(&name)>, "not as declared");

#define PLATFORM_LAZY_FORWARD(library, ret, name, params, args)                                   \
    PLATFORM_LAZY_DECLARE(ret, name, params)                                                      \
    extern "C" ret PlatformLazy_##name params                                                     \
    {                                                                                             \
        static const auto forward =                                                               \
            reinterpret_cast<decltype(&name)>(platform::LazyLibrarySymbolOrExit(library, #name)); \
        return forward args;                                                                      \
    }

// The same for a function through which the platform first reaches the library and whose
// failure its callers handle: when the library cannot be loaded it returns `failed`.
#define PLATFORM_LAZY_FORWARD_OR(library, failed, ret, name, params, args)                                          \
    PLATFORM_LAZY_DECLARE(ret, name, params)                                                                        \
    extern "C" ret PlatformLazy_##name params                                                                       \
    {                                                                                                               \
        static const auto forward = reinterpret_cast<decltype(&name)>(platform::LazyLibrarySymbol(library, #name)); \
        if (!forward) return failed;                                                                                \
        return forward args;                                                                                        \
    }
