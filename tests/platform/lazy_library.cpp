// The platform's loading of a system library on first use: a present library gives its
// functions, a missing library or function fails with the loader's error codes and says which,
// and a function without a way to fail stops the process, naming what is missing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel.h"
#include "platform/kernel/lazy_library.h"

namespace {

struct Case {
    const char* soname;
    const char* function;
    DWORD error;  // ERROR_SUCCESS: found
};

TEST(LazyLibrary, GivesTheLibrarysOwnFunctionOrTheLoadersError)
{
    const Case cases[] = {
        {"libm.so.6", "cos", ERROR_SUCCESS},
        {"libm.so.6", "no_such_function_anywhere", ERROR_PROC_NOT_FOUND},
        {"libno-such-library-here.so.9", "cos", ERROR_MOD_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.soname) + " " + c.function);
        platform::LazyLibrary library{c.soname, {}, nullptr};
        SetLastError(ERROR_SUCCESS);
        testing::internal::CaptureStderr();
        void* symbol = platform::LazyLibrarySymbol(library, c.function);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(GetLastError(), c.error);
        if (c.error == ERROR_SUCCESS) {
            // The very function the library exports, not a stand-in.
            void* handle = dlopen(c.soname, RTLD_NOW | RTLD_NOLOAD);
            ASSERT_NE(handle, nullptr) << "the library is not loaded after its function was asked for";
            EXPECT_EQ(symbol, dlsym(handle, c.function));
            dlclose(handle);
        } else {
            EXPECT_EQ(symbol, nullptr);
        }
        if (c.error == ERROR_MOD_NOT_FOUND) {
            EXPECT_NE(said.find(c.soname), std::string::npos) << said;
        }
        // A second call answers alike without loading again.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(platform::LazyLibrarySymbol(library, c.function), symbol);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(LazyLibraryDeathTest, AFunctionThatCannotFailStopsTheProcessNamingWhatIsMissing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static platform::LazyLibrary present{"libm.so.6", {}, nullptr};
    static platform::LazyLibrary missing{"libno-such-library-here.so.9", {}, nullptr};
    EXPECT_DEATH(platform::LazyLibrarySymbolOrExit(present, "no_such_function_anywhere"),
                 "libm.so.6 has no function no_such_function_anywhere");
    EXPECT_DEATH(platform::LazyLibrarySymbolOrExit(missing, "cos"), "cannot load libno-such-library-here.so.9");
    EXPECT_NE(platform::LazyLibrarySymbolOrExit(present, "cos"), nullptr);
}

}  // namespace
