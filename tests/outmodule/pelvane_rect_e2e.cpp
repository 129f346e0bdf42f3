// A Rect with neither pen nor brush paints nothing, whatever clip it carries: its empty brush is
// built in with the solid flag, and taken as a colour it filled the clip's rectangles black. On
// every layout and band budget the page is the page without the Rect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/outmodule/rendered_sides.h"

namespace {

std::string Job(uint32_t cells, const std::string& rect)
{
    std::string text = "signature\nstream_version version=2\njob_header job_flags=0x1 copies=1 res_x=204 res_y=196\n";
    for (uint32_t page = 0; page < cells; ++page) {
        text += "page_begin width=1728 height=2292 cells=" + std::to_string(cells) +
                " paper_code=9 paper_name=\"A4\"\n"
                // Two rectangles: (100, 100)-(300, 300) and (400, 400)-(600, 700).
                "clip_rects id=30 left=100 top=100 right=600 bottom=700 count=2 "
                "data=64000000640000002c0100002c010000900100009001000058020000bc020000\n";
        text += rect;
        text += "cmd_rectfill left=1500 top=2000 right=1600 bottom=2100 brush=0x80000000\n";  // the page is drawn
        text += "page_end sheet_width=1728 sheet_height=2292 paper_code=9 paper_name=\"A4\"\n";
    }
    return text + "job_end\n";
}

TEST(PelvaneRect, ARectWithNeitherPenNorBrushDrawsNothingUnderAClip)
{
    ASSERT_TRUE(JbigkitAvailable());
    const char* const rects[] = {
        "cmd_rect left=100 top=100 right=500 bottom=500 brush=0 pen=0 mix=13 clip=30\n",
        "cmd_rect left=100 top=100 right=500 bottom=500 brush=0 pen=0 mix=13\n",
    };
    for (const uint32_t cells : {1u, 2u, 4u}) {
        const RenderedSides without = RenderSides(SpoolFromText(Job(cells, "")), 0, FaxFeed::Seekable, 2292);
        ASSERT_EQ(without.result, 0u) << without.cause;
        ASSERT_EQ(without.sides.size(), 1u);
        ASSERT_GT(SideInk(without.sides[0]), 0u);
        for (const char* rect : rects)
            for (const uint32_t bandMemory : {100000u, 0u}) {
                SCOPED_TRACE(std::to_string(cells) + "-up, " + std::to_string(bandMemory) + " bytes: " + rect);
                const RenderedSides got =
                    RenderSides(SpoolFromText(Job(cells, rect)), bandMemory, FaxFeed::Seekable, 2292);
                ASSERT_EQ(got.result, 0u) << got.cause;
                ASSERT_EQ(got.sides.size(), 1u);
                EXPECT_EQ(SideDifference(got.sides[0], without.sides[0]), "");
            }
    }
}

}  // namespace
