// A page on an n-up sheet draws inside its cell only, whatever its commands ask: a wide line that
// runs off the page's top edge, the same line drawn whole (mix 0) and a thin line that runs off
// its left edge, on the fourth cell of a 4-up sheet. The cell is found independently, as the ink
// of the same page filled edge to edge; every budget and feed gives the same pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/outmodule/rendered_sides.h"

namespace {

constexpr uint32_t kHeight = 2292;

const char* const kEmptyPage =
    "page_begin width=1728 height=2292 cells=4 paper_code=9 paper_name=\"A4\"\n"
    "page_end sheet_width=1728 sheet_height=2292 paper_code=9 paper_name=\"A4\"\n";

// Three empty pages and a fourth that draws `drawing`, all on one 4-up sheet.
std::string FourthCellJob(const std::string& drawing)
{
    std::string text =
        "signature\n"
        "stream_version version=2\n"
        "job_header job_flags=0x1 copies=1 res_x=204 res_y=196\n";
    for (int i = 0; i < 3; ++i) text += kEmptyPage;
    text += "page_begin width=1728 height=2292 cells=4 paper_code=9 paper_name=\"A4\"\n";
    text += drawing;
    text += "page_end sheet_width=1728 sheet_height=2292 paper_code=9 paper_name=\"A4\"\njob_end\n";
    return text;
}

TEST(PelvaneCells, APageDrawsInsideItsCellAtEveryBudgetAndFeed)
{
    ASSERT_TRUE(JbigkitAvailable());
    const RenderedSides filled =
        RenderSides(SpoolFromText(FourthCellJob("cmd_rectfill left=0 top=0 right=1728 bottom=2292 brush=0x80000000\n")),
                    0, FaxFeed::Seekable, kHeight);
    ASSERT_EQ(filled.result, 0u) << filled.cause;
    ASSERT_EQ(filled.sides.size(), 1u);
    const SideBox cell = SideInkBox(filled.sides[0]);
    // The fourth cell of four: the lower right quarter, less its gaps.
    ASSERT_GT(cell.left, 800u);
    ASSERT_GT(cell.top, 1100u);
    ASSERT_GT(cell.right, 1600u);
    ASSERT_GT(cell.bottom, 2200u);
    ASSERT_EQ(SideInk(filled.sides[0]), size_t(cell.right - cell.left) * (cell.bottom - cell.top));

    const struct {
        const char* name;
        const char* drawing;
    } cases[] = {
        {"a wide line off the top edge",
         "pen id=5 style=0x1 width=15 brush=0x80000000\n"
         "cmd_line x1=1400 y1=600 x2=1100 y2=-300 pen=5 mix=13\n"},
        {"the same line drawn whole (mix 0)",
         "pen id=5 style=0x1 width=15 brush=0x80000000\n"
         "cmd_line x1=1400 y1=600 x2=1100 y2=-300 pen=5 mix=0\n"},
        {"a thin line off the left edge",
         "pen id=6 style=0 width=0 brush=0x80000000\n"
         "cmd_line x1=60 y1=20 x2=-14 y2=2272 pen=6 mix=13\n"},
    };
    const struct {
        uint32_t bandMemory;
        FaxFeed feed;
    } runs[] = {{45056, FaxFeed::Seekable},    {400000, FaxFeed::Seekable}, {0, FaxFeed::Seekable},
                {53248, FaxFeed::ForwardOnly}, {45056, FaxFeed::Producer},  {0, FaxFeed::Producer}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> spool = SpoolFromText(FourthCellJob(c.drawing));
        const RenderedSides reference = RenderSides(spool, 64u << 20, FaxFeed::Seekable, kHeight);
        ASSERT_EQ(reference.result, 0u) << reference.cause;
        ASSERT_EQ(reference.sides.size(), 1u);
        const JbigImage& side = reference.sides[0];
        const size_t inside = SideInk(side, cell.left, cell.top, cell.right, cell.bottom);
        EXPECT_GT(inside, 500u);
        EXPECT_EQ(SideInk(side), inside) << "ink outside the cell";
        for (const auto& run : runs) {
            SCOPED_TRACE(std::to_string(run.bandMemory) + " bytes, feed " + std::to_string(int(run.feed)));
            const RenderedSides got = RenderSides(spool, run.bandMemory, run.feed, kHeight);
            ASSERT_EQ(got.result, 0u) << got.cause;
            ASSERT_EQ(got.sides.size(), 1u);
            EXPECT_EQ(SideDifference(got.sides[0], side), "");
        }
    }
}

// A page that cannot be played on an n-up sheet leaves its cell empty and the sheet goes on, but
// not in silence: the log (which faxrender prints) names the page and why, for every kind of
// resource a record can name that was never defined. The side is the side of the same job whose
// second page draws nothing.
TEST(PelvaneCells, APageLeftOutOfItsCellIsNamedWithItsCause)
{
    ASSERT_TRUE(JbigkitAvailable());
    const auto job = [](const std::string& second) {
        std::string text =
            "signature\nstream_version version=2\njob_header job_flags=0x1 copies=1 res_x=204 res_y=196\n";
        for (int page = 0; page < 4; ++page) {
            text += "page_begin width=1728 height=2292 cells=4 paper_code=9 paper_name=\"A4\"\n";
            text += page == 1 ? second : "cmd_rectfill left=100 top=100 right=1628 bottom=2192 brush=0x80000000\n";
            text += "page_end sheet_width=1728 sheet_height=2292 paper_code=9 paper_name=\"A4\"\n";
        }
        return text + "job_end\n";
    };
    const RenderedSides empty = RenderSides(SpoolFromText(job("")), 0, FaxFeed::Seekable, kHeight);
    ASSERT_EQ(empty.result, 0u) << empty.cause;
    ASSERT_EQ(empty.sides.size(), 1u);
    const struct {
        const char* kind;
        const char* records;
    } cases[] = {
        {"brush 77", "cmd_rectfill left=10 top=10 right=500 bottom=500 brush=77\n"},
        {"pen 5", "cmd_line x1=10 y1=10 x2=500 y2=500 pen=5 mix=13\n"},
        {"bitmap 9", "cmd_copybits src_x=0 src_y=0 left=10 top=10 right=100 bottom=100 bitmap=9\n"},
        {"path 12", "cmd_path pen=0 brush=0x80000000 path=12 mix=13 background_mix=13 fill_mode=1\n"},
        {"font 44",
         "cmd_text left=0 top=0 right=1728 bottom=2292 font=44 clip=0 brush=0x80000000 count=1 flags=2 mix=13 "
         "mix2=11 data=64000000640000004100\n"},
        {"clip 31", "cmd_rect left=10 top=10 right=500 bottom=500 brush=0x80000000 pen=0 mix=13 clip=31\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const RenderedSides got = RenderSides(SpoolFromText(job(c.records)), 0, FaxFeed::Seekable, kHeight);
        ASSERT_EQ(got.result, 0u) << got.cause;
        ASSERT_EQ(got.sides.size(), 1u);
        EXPECT_EQ(SideDifference(got.sides[0], empty.sides[0]), "");
        EXPECT_NE(got.cause.find("warning BandLoopRenderForms: page 2 is left out of its cell of the 4-up side"),
                  std::string::npos)
            << got.cause;
        EXPECT_NE(got.cause.find(std::string("names ") + c.kind + ", which is not defined"), std::string::npos)
            << got.cause;
    }
    EXPECT_EQ(empty.cause, "") << "a sheet whose pages all play says nothing";
}

// A booklet's margin (the job header's u32 at byte 44, in the page's units down) widens the sheet's
// top and bottom margins, and the booklet's two cells lie within them: on the upright sheet the
// two turned pages (each filled black) stand one above the other between the margins, each in
// half of what is left less the gap between them, 1/16 inch.
TEST(PelvaneCells, ABookletsMarginKeepsItsCellsWithinIt)
{
    ASSERT_TRUE(JbigkitAvailable());
    for (const uint32_t margin : {0u, 300u, 700u}) {
        SCOPED_TRACE("booklet margin " + std::to_string(margin));
        std::string text =
            "signature\nstream_version version=2\njob_header job_flags=0x3 copies=1 res_x=204 res_y=196 "
            "booklet_margin=" +
            std::to_string(margin) + "\n";
        for (int page = 0; page < 4; ++page)
            text +=
                "page_begin width=1728 height=2292 paper_code=9 paper_name=\"A4\"\n"
                "cmd_rectfill left=0 top=0 right=1728 bottom=2292 brush=0x80000000\n"
                "page_end sheet_width=1728 sheet_height=2292 paper_code=9 paper_name=\"A4\"\n";
        text += "job_end\n";
        const RenderedSides got = RenderSides(SpoolFromText(text), 0, FaxFeed::Seekable, kHeight);
        ASSERT_EQ(got.result, 0u) << got.cause;
        ASSERT_EQ(got.sides.size(), 2u);
        // Rows of the device (196 dpi) that each page takes: the sheet less both margins and the
        // gap, halved; the pages are as wide (down the turned page) as they fit.
        const double gap = 196.0 / 16;
        const double cell = (2292.0 - 2 * margin - gap) / 2;
        for (const JbigImage& side : got.sides) {
            const SideBox box = SideInkBox(side);
            EXPECT_EQ(box.top, margin);
            EXPECT_NEAR(double(box.bottom), 2292.0 - margin, 1.0);
            // Two blocks, one above the other, with white rows between them.
            uint32_t firstBlockEnd = box.top;
            while (firstBlockEnd < box.bottom && SideInk(side, 0, firstBlockEnd, side.width, firstBlockEnd + 1) > 0)
                ++firstBlockEnd;
            EXPECT_NEAR(double(firstBlockEnd - box.top), cell, 1.5);
            EXPECT_NEAR(double(box.bottom) - firstBlockEnd, cell + gap, 1.5);
        }
    }
}

}  // namespace
