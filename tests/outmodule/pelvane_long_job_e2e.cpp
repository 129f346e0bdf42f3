// A long job whose every page defines its five fonts opens each font file once, not once a page:
// the faces FreeType opens from files are counted (FT_New_Face is taken here and passed on) while
// a 100-page text letter renders through the engine and Pelvane, at the default band budget and at
// a small one. And it makes as many fonts a page as a short one: the GDI fonts the engine creates
// are counted (CreateFontIndirectA is taken here too) for the 100-page letter against the 20-page
// one, so a page's fonts trimmed and made again once the job is long are seen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gdi_text.h"
#include "tests/outmodule/rendered_sides.h"

namespace {

std::atomic<uint64_t> faceOpens{0};
std::atomic<uint64_t> fontsMade{0};

}  // namespace

// The engine's fonts land here (the program exports its symbol, which comes first) and go on to the platform layer.
__attribute__((visibility("default"))) HFONT CreateFontIndirectA(const LOGFONTA* log)
{
    using Fn = HFONT (*)(const LOGFONTA*);
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "_Z19CreateFontIndirectAPK8LOGFONTA"));
    ++fontsMade;
    return next(log);
}

// The platform layer's calls land here (the program exports its symbol, which comes first) and go
// on to FreeType.
extern "C" __attribute__((visibility("default"))) int FT_New_Face(void* library, const char* path, long index,
                                                                  void** face)
{
    using Fn = int (*)(void*, const char*, long, void**);
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "FT_New_Face"));
    ++faceOpens;
    return next(library, path, index, face);
}

namespace {

std::string TextRecord(int font, int x, int y, const std::string& s)
{
    std::string hex;
    char byte[3];
    const auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            std::snprintf(byte, sizeof byte, "%02x", (v >> (8 * i)) & 0xFF);
            hex += byte;
        }
    };
    for (size_t i = 0; i < s.size(); ++i) {
        put32(uint32_t(x + 30 * int(i)));
        put32(uint32_t(y));
    }
    for (char c : s) {
        std::snprintf(byte, sizeof byte, "%02x", uint8_t(c));
        hex += byte;
        hex += "00";
    }
    return "cmd_text left=0 top=0 right=1728 bottom=2292 font=" + std::to_string(font) +
           " clip=0 brush=0x80000000 count=" + std::to_string(s.size()) + " flags=2 mix=13 mix2=11 data=" + hex + "\n";
}

// Pages that each define the same five fonts and write a line in each, `rounds` times over: with
// more rounds the fonts take turns down the page, so each is drawn again after the others.
std::string Letter(int pages, int rounds = 1)
{
    const char* faces[5][2] = {{"Liberation Sans", "400"},
                               {"Liberation Sans", "700"},
                               {"Liberation Serif", "400"},
                               {"DejaVu Sans Mono", "400"},
                               {"DejaVu Sans", "400"}};
    std::string text = "signature\nstream_version version=2\njob_header job_flags=0x1 copies=1 res_x=204 res_y=196\n";
    for (int p = 0; p < pages; ++p) {
        text += "page_begin width=1728 height=2292 paper_code=9 paper_name=\"A4\"\n";
        for (int f = 0; f < 5; ++f)
            text += "font_log id=" + std::to_string(201 + f) + " height=-40 weight=" + faces[f][1] +
                    " italic=0 face=\"" + faces[f][0] + "\"\n";
        for (int line = 0; line < 5 * rounds; ++line)
            text += TextRecord(201 + line % 5, 200, 300 + 200 / rounds * line, "Page " + std::to_string(p + 1));
        text += "page_end sheet_width=1728 sheet_height=2292 paper_code=9 paper_name=\"A4\"\n";
    }
    return text + "job_end\n";
}

TEST(PelvaneLongJob, EveryFontFileIsOpenedOnceForAHundredPages)
{
    ASSERT_TRUE(JbigkitAvailable());
    const std::vector<uint8_t> spool = SpoolFromText(Letter(100));
    ASSERT_FALSE(spool.empty());
    for (const uint32_t bandMemory : {0u, 262144u}) {
        SCOPED_TRACE(std::to_string(bandMemory) + " bytes");
        const uint64_t before = faceOpens.load();
        const RenderedSides got = RenderSides(spool, bandMemory, FaxFeed::Seekable, 2292);
        const uint64_t opened = faceOpens.load() - before;
        ASSERT_EQ(got.result, 0u) << got.cause;
        ASSERT_EQ(got.sides.size(), 100u);
        for (const JbigImage& side : got.sides) ASSERT_GT(SideInk(side), 1000u);
        // Five font files; the first render of the program also opens its default face.
        EXPECT_LE(opened, 6u);
        if (bandMemory == 0) {
            EXPECT_GT(opened, 0u) << "no face was opened through FT_New_Face";
        }
    }
}

// The pages of the fax job a spool renders to (-1 when it fails); the pages are not decoded, as
// what is counted here is the fonts made on the way.
int PagesRendered(const std::vector<uint8_t>& spool, uint32_t bandMemory, std::string* cause)
{
    std::vector<uint8_t> written;
    FaxRenderSettings settings;
    settings.moduleFileName = PELVANE_LIBRARY;
    settings.configuration = "pelvane";
    settings.options.bandMemory = bandMemory;
    settings.sink = [&written](const uint8_t* bytes, uint32_t length) {
        written.insert(written.end(), bytes, bytes + length);
        return true;
    };
    if (FaxRender(spool, settings, cause) != 0) return -1;
    FaxJob job;
    if (!FaxJobParse(written, &job, cause)) return -1;
    for (const FaxJobPage& page : job.pages)
        if (page.images.empty() || page.images[0].bie.empty()) return -1;
    return int(job.pages.size());
}

// Each page's five fonts are made once on that page, however long the job and whatever the band
// budget: a page's fonts that went back to the budget uncounted would, after some fifty pages,
// make every font the engine makes trim another, and bands would make them again and again.
TEST(PelvaneLongJob, AHundredPagesMakeAsManyFontsAPageAsTwenty)
{
    const std::vector<uint8_t> shortJob = SpoolFromText(Letter(20, 3));
    const std::vector<uint8_t> longJob = SpoolFromText(Letter(100, 3));
    ASSERT_FALSE(shortJob.empty());
    ASSERT_FALSE(longJob.empty());
    for (const uint32_t bandMemory : {0u, 262144u}) {
        SCOPED_TRACE(std::to_string(bandMemory) + " bytes");
        uint64_t made[2] = {};
        const int pages[2] = {20, 100};
        for (int i = 0; i < 2; ++i) {
            const uint64_t before = fontsMade.load();
            std::string cause;
            ASSERT_EQ(PagesRendered(i == 0 ? shortJob : longJob, bandMemory, &cause), pages[i]) << cause;
            made[i] = fontsMade.load() - before;
        }
        EXPECT_EQ(made[0], 5u * 20) << "the fonts the engine makes were not counted, or not once a page";
        EXPECT_EQ(made[1], 5u * 100) << "the 20-page letter made " << made[0];
    }
}

}  // namespace
