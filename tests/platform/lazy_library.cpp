// The platform's loading of a system library on first use: a present library gives its
// functions, bound as the loader binds them (the program's own definition first), a missing
// library or function fails with the loader's error codes and says which, and a function
// without a way to fail stops the process, naming what is missing in one message.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel.h"
#include "platform/kernel/lazy_library.h"

// The program's own cbrt, exported (see the test's link options), as a program that counts a
// library's calls defines it: it passes the call on to libm's.
int ownCbrtCalls = 0;
extern "C" __attribute__((visibility("default"))) double cbrt(double x) noexcept
{
    static const auto next = reinterpret_cast<double (*)(double)>(dlsym(RTLD_NEXT, "cbrt"));
    ++ownCbrtCalls;
    return next(x);
}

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

// A function the program defines itself is the one the platform calls, as when the platform was
// linked with the library: not the library's own, which only the library's handle would give.
TEST(LazyLibrary, BindsAProgramsOwnDefinitionBeforeTheLibrarys)
{
    platform::LazyLibrary library{"libm.so.6", {}, nullptr};
    const auto symbol = reinterpret_cast<double (*)(double)>(platform::LazyLibrarySymbol(library, "cbrt"));
    ASSERT_NE(symbol, nullptr);
    void* handle = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(reinterpret_cast<void*>(symbol), dlsym(handle, "cbrt")) << "libm's own cbrt, not the program's";
    dlclose(handle);
    const int before = ownCbrtCalls;
    EXPECT_DOUBLE_EQ(symbol(27.0), 3.0);
    EXPECT_EQ(ownCbrtCalls, before + 1);
}

TEST(LazyLibraryDeathTest, AFunctionThatCannotFailStopsTheProcessNamingWhatIsMissing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static platform::LazyLibrary present{"libm.so.6", {}, nullptr};
    static platform::LazyLibrary missing{"libno-such-library-here.so.9", {}, nullptr};
    EXPECT_DEATH(platform::LazyLibrarySymbolOrExit(present, "no_such_function_anywhere"),
                 "libm.so.6 has no function no_such_function_anywhere");
    // A missing library is said once, as missing: not as one that lacks the function too.
    EXPECT_DEATH(platform::LazyLibrarySymbolOrExit(missing, "cos"),
                 testing::AllOf(testing::HasSubstr("cannot load libno-such-library-here.so.9"),
                                testing::HasSubstr("the process cannot go on"),
                                testing::Not(testing::HasSubstr("has no function"))));
    EXPECT_NE(platform::LazyLibrarySymbolOrExit(present, "cos"), nullptr);
}

}  // namespace
