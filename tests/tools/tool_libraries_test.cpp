// The shared objects each tool's process loads, from the loader's own account (LD_DEBUG=files):
// a JBIG coder and a job without text load none of the text, PNG and region libraries, and a job
// with text loads the text libraries when it first draws text, and still renders.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/jbig_oracle.h"
#include "tests/support/program_under_test.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::vector<const char*> kAll = {"libfreetype.so.6", "libfontconfig.so.1", "libpng16.so.16", "libpixman-1.so.0"};

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with the loader reporting every object it opens; its exit status, and the
// report (the program's error output) in `report`.
int RunReportingLoads(const std::vector<std::string>& args, std::string& report)
{
    ChildOptions options;
    options.env = {{"LD_DEBUG", "files"}};
    const SpawnResult run = RunChild(args, options);
    report = run.err;
    return ChildStatus(run);
}

bool Loaded(const std::string& report, const char* soname)
{
    return report.find(std::string("file=") + soname + " ") != std::string::npos;
}

// A program without an interpreter (linked static, as the release build links jbigenc) starts
// without the dynamic loader: it loads nothing, and there is no loader to report.
bool LinkedStatic(const std::string& program)
{
    const std::string image = FileText(program);
    Elf64_Ehdr header;
    if (image.size() < sizeof header) return false;
    std::memcpy(&header, image.data(), sizeof header);
    for (uint32_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        const uint64_t at = header.e_phoff + uint64_t{i} * header.e_phentsize;
        if (at + sizeof segment > image.size()) return false;
        std::memcpy(&segment, image.data() + at, sizeof segment);
        if (segment.p_type == PT_INTERP) return false;
    }
    return true;
}

TEST(ToolLibraries, AJobLoadsOnlyTheLibrariesItCalls)
{
    ScratchDir dir;
    // An 8 x 8 page with a few black pixels.
    JbigImage small;
    small.width = 8;
    small.height = 8;
    small.rows = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    {
        const std::vector<uint8_t> pbm = PbmWrite(small);
        std::ofstream(dir.file("small.pbm"), std::ios::binary)
            .write(reinterpret_cast<const char*>(pbm.data()), std::streamsize(pbm.size()));
    }
    std::string report;
    for (const char* job : {"fax_job_nopages", "landscape_job"}) {
        ASSERT_EQ(RunReportingLoads({SPOOLC_TOOL, "-o", dir.file(std::string(job) + ".spl"),
                                     std::string(SAMPLES_DIR) + "/" + job + ".txt"},
                                    report),
                  0)
            << report;
    }

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string output;
        std::vector<const char*> loaded;  // must be loaded
        std::vector<const char*> absent;  // must not be
    };
    const Case cases[] = {
        // The coder carries the engine's JBIG coder in itself: neither the engine's library nor
        // the platform layer is opened.
        {"jbigenc, an 8 x 8 page",
         {JBIGENC_TOOL, dir.file("small.pbm"), dir.file("small.bie")},
         dir.file("small.bie"),
         {},
         {"libfreetype.so.6", "libfontconfig.so.1", "libpng16.so.16", "libpixman-1.so.0", "librastrel.so",
          "libfaxplatform.so"}},
        {"faxrender, a job without pages",
         {FAXRENDER_TOOL, "-q", "-o", dir.file("empty.fax"), dir.file("fax_job_nopages.spl")},
         dir.file("empty.fax"),
         {"libfaxplatform.so"},
         kAll},
        {"faxrender, a page with text",
         {FAXRENDER_TOOL, "-q", "-o", dir.file("text.fax"), dir.file("landscape_job.spl")},
         dir.file("text.fax"),
         {"libfaxplatform.so", "libfreetype.so.6", "libfontconfig.so.1"},
         // FreeType brings libpng with it (for colour glyphs), and text may clip through regions.
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(RunReportingLoads(c.args, report), 0) << report;
        if (LinkedStatic(c.args[0])) {
            EXPECT_TRUE(c.loaded.empty());
            EXPECT_EQ(report.find("file="), std::string::npos) << report;
        } else {
            // The report is the loader's: it names the C library every one of these loads.
            ASSERT_TRUE(Loaded(report, "libc.so.6")) << report;
        }
        EXPECT_FALSE(FileText(c.output).empty());
        for (const char* library : c.loaded) EXPECT_TRUE(Loaded(report, library)) << library;
        for (const char* library : c.absent) EXPECT_FALSE(Loaded(report, library)) << library;
    }
    // The coder's page decodes back to the page.
    JbigImage decoded;
    const std::string bie = FileText(dir.file("small.bie"));
    ASSERT_TRUE(JbigkitDecode(std::span(reinterpret_cast<const uint8_t*>(bie.data()), bie.size()), decoded));
    EXPECT_EQ(decoded.rows, small.rows);
}

}  // namespace
