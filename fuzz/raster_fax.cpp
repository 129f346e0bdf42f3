// The fax queue's filter on raster bytes the fuzzer chooses: the filter's raster reader takes them
// as CUPS raster of any version, its checks take or refuse each page, and the pages taken go
// through the raster-to-spool step and the whole render call with the real fax module into a
// discarded job.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/cups/cups_raster_fax.h"
#include "tools/cups/raster_fax.h"

// The module carries coverage counters that libFuzzer reads after every run: once the render call
// unloads it they would be unmapped, so a reference is held here for the whole process.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return dlopen(PELVANE_LIBRARY, RTLD_NOW | RTLD_NODELETE) != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const volatile sig_atomic_t notCancelled = 0;
    const int fd = memfd_create("raster", MFD_CLOEXEC);
    if (fd < 0) return 0;
    for (size_t done = 0; done < size;) {
        const ssize_t put = write(fd, data + done, size - done);
        if (put <= 0) {
            close(fd);
            return 0;
        }
        done += static_cast<size_t>(put);
    }
    lseek(fd, 0, SEEK_SET);
    RasterFaxOptions options;
    options.numbers = {"5550100"};
    options.moduleFileName = PELVANE_LIBRARY;
    options.sink = [](const uint8_t*, uint32_t) { return true; };
    std::string error;
    RasterFaxJob* job = RasterFaxJobCreate(options, &error);
    if (job != nullptr) {
        CupsRasterInput input;
        input.fd = fd;
        input.cancelled = &notCancelled;
        RasterFaxFromCups(
            &input, job, [](const char*, const std::string&) {}, [] { return std::string(); });
        RasterFaxJobDestroy(job);
    }
    close(fd);
    return 0;
}
