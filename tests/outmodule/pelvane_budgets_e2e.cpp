// The band budgets README states, measured through the render host: a budget is rounded up to
// whole 4,096-byte pages and must hold an 8-line band of the side. An A4 side at 204 dpi upright
// needs more than 40,960 bytes; mirrored (job flag 0x20) or turned half-way (the back of a sheet
// of page flag 0x8, which Pelvane's rotated duplex turns) its bands are reversed through buffers
// of their own and it needs more than 86,016; turned a quarter (2-up) more than 90,112. One step
// below each fails with lack of memory (8) and says why; the budget itself renders, at fine and at
// standard resolution alike.
#include <gtest/gtest.h>

#include <string>

#include "tests/outmodule/rendered_sides.h"

namespace {

std::string Job(uint32_t jobFlags, uint32_t pageFlags, uint32_t cells, uint32_t pages)
{
    std::string text = "signature\nstream_version version=2\njob_header job_flags=" + std::to_string(jobFlags) +
                       " copies=1 res_x=204 res_y=196\n";
    for (uint32_t page = 0; page < pages; ++page)
        text += "page_begin page_flags=" + std::to_string(pageFlags) + " cells=" + std::to_string(cells) +
                " width=1728 height=2292 paper_code=9 paper_name=\"A4\"\n"
                "cmd_rectfill left=762 top=1048 right=966 bottom=1244 brush=0x80000000\n"
                "page_end sheet_width=1728 sheet_height=2292 paper_code=9 paper_name=\"A4\"\n";
    return text + "job_end\n";
}

TEST(PelvaneBudgets, EachKindOfSideRendersAtItsSmallestBudgetAndFailsOneStepBelow)
{
    ASSERT_TRUE(JbigkitAvailable());
    const struct {
        const char* side;
        std::string job;
        uint32_t smallest;  // bytes that render; a byte less fails
    } cases[] = {
        {"upright", Job(0x1, 0x0, 1, 1), 40961},
        {"mirrored", Job(0x21, 0x0, 1, 1), 86017},
        {"the back of a two-sided sheet", Job(0x1, 0x8, 1, 2), 86017},
        {"two-up, turned a quarter", Job(0x1, 0x0, 2, 2), 90113},
    };
    for (const auto& c : cases)
        for (const int dpiY : {196, 98}) {
            SCOPED_TRACE(std::string(c.side) + " at 204 x " + std::to_string(dpiY));
            const std::vector<uint8_t> spool = SpoolFromText(c.job, 204, dpiY);
            const RenderedSides fits = RenderSides(spool, c.smallest, FaxFeed::Seekable, 1);
            EXPECT_EQ(fits.result, 0u) << fits.cause;
            const RenderedSides short_ = RenderSides(spool, c.smallest - 1, FaxFeed::Seekable, 1);
            EXPECT_EQ(short_.result, 8u);
            EXPECT_NE(short_.cause.find("a band needs at least 8"), std::string::npos) << short_.cause;
        }
}

}  // namespace
