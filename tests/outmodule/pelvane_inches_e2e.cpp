// Pages are measured in inches. A page with a frame along its edges and a 3-inch square, written
// at fine (204 x 196) or standard (204 x 98) resolution and sent at either, on every layout (1-up,
// 2-, 4-, 6-, 8-, 9- and 12-up, a booklet, a poster of four sheets): on the decoded fax the square
// measures what the page's own arithmetic in inches says (its size times the layout's scale)
// within 2 %, and every page's frame comes out whole and once. Portrait pages, landscape pages
// whose extents are exchanged (page flag 0x1, counted across at the job's vertical resolution) and
// wide pages without the flag all keep their shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/outmodule/rendered_sides.h"

namespace {

struct Resolution {
    uint32_t x, y;
};

// The page's size in inches along its own axes, and its page flags.
struct PageKind {
    const char* name;
    double across, down;
    uint32_t flags;
};
const PageKind kKinds[] = {
    {"portrait A4", 1728.0 / 204, 2292.0 / 196, 0x0},
    {"landscape A4 with flag 0x1", 2292.0 / 196, 1728.0 / 204, 0x1},
    {"wide page without flag 0x1", 2292.0 / 204, 1728.0 / 196, 0x0},
};

struct Road {
    const char* name;
    Resolution spool, fax;
};
const Road kRoads[] = {
    {"fine", {204, 196}, {204, 196}},
    {"standard", {204, 98}, {204, 98}},
    {"a fine spool sent at standard", {204, 196}, {204, 98}},
    {"a standard spool sent at fine", {204, 98}, {204, 196}},
};

struct Layout {
    const char* name;
    uint32_t cells;  // per side
    uint32_t pages;
    bool booklet;
    uint32_t poster;  // 1: none
};
// The test's name in the list of tests.
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

constexpr double kFrame = 0.12;  // inches, the frame's bars
constexpr double kSquareAt = 0.75;  // inches from the page's top left corner
constexpr double kSquare = 3.0;  // inches
constexpr double kGap = 1.0 / 16;  // inches between cells
constexpr double kTolerance = 0.02;

// What a page is in its own units: its size, and the square's, both as drawn.
struct PageUnits {
    uint32_t width, height;  // units
    double unitsAcross, unitsDown;  // units per inch
    double across() const { return width / unitsAcross; }
    double down() const { return height / unitsDown; }
    double squareAcross = 0, squareDown = 0;  // inches
};

PageUnits UnitsOf(const PageKind& kind, Resolution spool)
{
    PageUnits u{};
    // A page whose extents are exchanged is counted across at the job's vertical resolution.
    u.unitsAcross = (kind.flags & 0x1) ? spool.y : spool.x;
    u.unitsDown = (kind.flags & 0x1) ? spool.x : spool.y;
    u.width = uint32_t(std::lround(kind.across * u.unitsAcross));
    u.height = uint32_t(std::lround(kind.down * u.unitsDown));
    u.squareAcross = std::lround(kSquare * u.unitsAcross) / u.unitsAcross;
    u.squareDown = std::lround(kSquare * u.unitsDown) / u.unitsDown;
    return u;
}

std::string Fill(long left, long top, long right, long bottom)
{
    return "cmd_rectfill left=" + std::to_string(left) + " top=" + std::to_string(top) +
           " right=" + std::to_string(right) + " bottom=" + std::to_string(bottom) + " brush=0x80000000\n";
}

std::string JobText(const Layout& layout, const PageKind& kind, Resolution spool)
{
    const PageUnits u = UnitsOf(kind, spool);
    const long w = u.width, h = u.height;
    const long fa = std::lround(kFrame * u.unitsAcross), fd = std::lround(kFrame * u.unitsDown);
    const long sl = std::lround(kSquareAt * u.unitsAcross), st = std::lround(kSquareAt * u.unitsDown);
    const long sa = std::lround(kSquare * u.unitsAcross), sd = std::lround(kSquare * u.unitsDown);
    std::string text =
        "signature\nstream_version version=2\njob_header job_flags=" + std::string(layout.booklet ? "0x3" : "0x1") +
        " copies=1 res_x=" + std::to_string(spool.x) + " res_y=" + std::to_string(spool.y) + "\n";
    const std::string size = " width=" + std::to_string(w) + " height=" + std::to_string(h);
    for (uint32_t p = 0; p < layout.pages; ++p) {
        text += "page_begin page_flags=" + std::to_string(kind.flags) + size +
                " cells=" + std::to_string(layout.cells) + " poster=" + std::to_string(layout.poster) +
                " paper_code=9 paper_name=\"A4\"\n";
        text += Fill(0, 0, w, fd) + Fill(0, h - fd, w, h) + Fill(0, 0, fa, h) + Fill(w - fa, 0, w, h);
        text += Fill(sl, st, sl + sa, st + sd);
        text += "page_end sheet_width=" + std::to_string(w) + " sheet_height=" + std::to_string(h) +
                " paper_code=9 paper_name=\"A4\"\n";
    }
    return text + "job_end\n";
}

// The n-up grid in the side's own axes: columns and rows, and whether the side is the sheet
// turned a quarter (its axes exchanged), for a portrait sheet.
struct Grid {
    uint32_t columns, rows;
    bool turned;
};
Grid GridOf(uint32_t cells)
{
    switch (cells) {
        case 2: return {2, 1, true};
        case 4: return {2, 2, false};
        case 6: return {3, 2, true};
        case 8: return {4, 2, true};
        case 9: return {3, 3, false};
        case 12: return {4, 3, true};
        default: return {1, 1, false};
    }
}

bool Near(double got, double want) { return std::fabs(got - want) <= kTolerance * want; }

// Whether a border line of the side is black from end to end.
bool RowFull(const JbigImage& side, uint32_t y, uint32_t left, uint32_t right)
{
    return SideInk(side, left, y, right, y + 1) == right - left;
}
bool ColumnFull(const JbigImage& side, uint32_t x, uint32_t top, uint32_t bottom)
{
    return SideInk(side, x, top, x + 1, bottom) == bottom - top;
}

// One side of cells (or a 1-up side): each page a closed frame of the page's size times the scale
// (across the side's x axis unless the side is turned) with a square of its own inside.
void CheckPagesSide(const JbigImage& side, Resolution fax, uint32_t pages, const PageUnits& u, double scale,
                    bool turned)
{
    const std::vector<SideComponent> parts = SideComponents(side);
    std::vector<SideBox> frames, squares;
    for (const SideComponent& c : parts) {
        const size_t area = size_t(c.box.right - c.box.left) * (c.box.bottom - c.box.top);
        (c.ink == area ? squares : frames).push_back(c.box);
    }
    ASSERT_EQ(frames.size(), pages) << "frames on the side";
    ASSERT_EQ(squares.size(), pages) << "squares on the side";
    const double frameX = (turned ? u.down() : u.across()) * scale;
    const double frameY = (turned ? u.across() : u.down()) * scale;
    const double squareX = (turned ? u.squareDown : u.squareAcross) * scale;
    const double squareY = (turned ? u.squareAcross : u.squareDown) * scale;
    for (const SideBox& f : frames) {
        const double w = double(f.right - f.left) / fax.x, h = double(f.bottom - f.top) / fax.y;
        EXPECT_TRUE(Near(w, frameX) && Near(h, frameY))
            << "a frame of " << w << " x " << h << " inches, not " << frameX << " x " << frameY;
        EXPECT_TRUE(RowFull(side, f.top, f.left, f.right) && RowFull(side, f.bottom - 1, f.left, f.right) &&
                    ColumnFull(side, f.left, f.top, f.bottom) && ColumnFull(side, f.right - 1, f.top, f.bottom))
            << "a frame is cut";
        const size_t inside = std::count_if(squares.begin(), squares.end(), [&](const SideBox& s) {
            return s.left > f.left && s.right < f.right && s.top > f.top && s.bottom < f.bottom;
        });
        EXPECT_EQ(inside, 1u) << "squares inside a frame";
    }
    for (const SideBox& s : squares) {
        const double w = double(s.right - s.left) / fax.x, h = double(s.bottom - s.top) / fax.y;
        EXPECT_TRUE(Near(w, squareX) && Near(h, squareY))
            << "a square of " << w << " x " << h << " inches, not " << squareX << " x " << squareY;
    }
}

// A poster of f x f sheets: each sheet holds a corner of the enlarged page, its frame along two
// adjacent borders from end to end at f times the bar's width, and one sheet holds the square at f
// times its size.
void CheckPoster(const std::vector<JbigImage>& sides, Resolution fax, uint32_t f, const PageUnits& u, bool turned)
{
    ASSERT_EQ(sides.size(), size_t(f) * f);
    size_t squares = 0;
    uint32_t borders = 0;
    for (size_t i = 0; i < sides.size(); ++i) {
        SCOPED_TRACE("sheet " + std::to_string(i + 1));
        const JbigImage& side = sides[i];
        const bool full[4] = {ColumnFull(side, 0, 0, side.height), RowFull(side, 0, 0, side.width),
                              ColumnFull(side, side.width - 1, 0, side.height),
                              RowFull(side, side.height - 1, 0, side.width)};
        const int count = full[0] + full[1] + full[2] + full[3];
        EXPECT_EQ(count, 2) << "borders held by the frame";
        EXPECT_FALSE((full[0] && full[2]) || (full[1] && full[3])) << "the frame on opposite borders";
        borders += uint32_t(count);
        // The bars' width, measured across the middle of each border the frame holds.
        const double bar = kFrame * f;
        const auto run = [&](uint32_t x, uint32_t y, int dx, int dy) {
            uint32_t n = 0;
            while (x < side.width && y < side.height && SidePixel(side, x, y)) {
                ++n;
                x += uint32_t(dx);
                y += uint32_t(dy);
            }
            return n;
        };
        const uint32_t midX = side.width / 2, midY = side.height / 2;
        const double bars[4] = {run(0, midY, 1, 0) / double(fax.x), run(midX, 0, 0, 1) / double(fax.y),
                                run(side.width - 1, midY, -1, 0) / double(fax.x),
                                run(midX, side.height - 1, 0, -1) / double(fax.y)};
        for (int b = 0; b < 4; ++b) {
            if (!full[b]) continue;
            EXPECT_NEAR(bars[b], bar, 1.5 / (b % 2 == 0 ? fax.x : fax.y)) << "border " << b;
        }
        for (const SideComponent& c : SideComponents(side)) {
            const size_t area = size_t(c.box.right - c.box.left) * (c.box.bottom - c.box.top);
            if (c.ink != area) continue;
            ++squares;
            const double w = double(c.box.right - c.box.left) / fax.x, h = double(c.box.bottom - c.box.top) / fax.y;
            const double wantX = (turned ? u.squareDown : u.squareAcross) * f;
            const double wantY = (turned ? u.squareAcross : u.squareDown) * f;
            EXPECT_TRUE(Near(w, wantX) && Near(h, wantY))
                << "the square is " << w << " x " << h << " inches, not " << wantX << " x " << wantY;
        }
    }
    EXPECT_EQ(squares, 1u) << "squares on the poster";
    EXPECT_EQ(borders, 4 * f) << "borders the frame reaches";
}

class PelvaneInches : public testing::TestWithParam<Layout> {};

TEST_P(PelvaneInches, ASquareKeepsItsInchesAndEveryFrameComesOutWholeAndOnce)
{
    ASSERT_TRUE(JbigkitAvailable());
    const Layout& layout = GetParam();
    for (const Road& road : kRoads) {
        for (const PageKind& kind : kKinds) {
            SCOPED_TRACE(std::string(road.name) + ", " + kind.name);
            const PageUnits u = UnitsOf(kind, road.spool);
            // The device's sheet: the page's own in inches, put portrait (the fax feeds its short
            // edge first).
            const double sheetW = std::min(u.across(), u.down()), sheetH = std::max(u.across(), u.down());
            const bool landscape = u.across() > u.down();
            const RenderedSides got =
                RenderSides(SpoolFromText(JobText(layout, kind, road.spool), road.fax.x, road.fax.y), 0,
                            FaxFeed::Seekable, uint32_t(std::lround(sheetH * road.fax.y)));
            ASSERT_EQ(got.result, 0u) << got.cause;
            for (const JbigImage& side : got.sides) {
                EXPECT_NEAR(side.width, sheetW * road.fax.x, 1.0);
                EXPECT_NEAR(side.height, sheetH * road.fax.y, 1.0);
            }
            if (layout.poster > 1) {
                CheckPoster(got.sides, road.fax, layout.poster, u, landscape);
                continue;
            }
            if (layout.cells == 1) {
                ASSERT_EQ(got.sides.size(), layout.pages);
                for (const JbigImage& side : got.sides) CheckPagesSide(side, road.fax, 1, u, 1.0, landscape);
                continue;
            }
            // Cells: the usable side is the sheet in the grid's axes, cut into cells with gaps; a
            // page fits its cell keeping its shape.
            const Grid grid = GridOf(layout.cells);
            const double sideW = grid.turned ? sheetH : sheetW, sideH = grid.turned ? sheetW : sheetH;
            const double cellW = (sideW - (grid.columns - 1) * kGap) / grid.columns;
            const double cellH = (sideH - (grid.rows - 1) * kGap) / grid.rows;
            const double scale = std::min(cellW / u.across(), cellH / u.down());
            const uint32_t sides = (layout.pages + layout.cells - 1) / layout.cells;
            ASSERT_EQ(got.sides.size(), sides);
            for (const JbigImage& side : got.sides) CheckPagesSide(side, road.fax, layout.cells, u, scale, grid.turned);
        }
    }
}

const Layout kLayouts[] = {
    {"OneUp", 1, 1, false, 1},      {"TwoUp", 2, 2, false, 1},   {"FourUp", 4, 4, false, 1},
    {"SixUp", 6, 6, false, 1},      {"EightUp", 8, 8, false, 1}, {"NineUp", 9, 9, false, 1},
    {"TwelveUp", 12, 12, false, 1}, {"Booklet", 2, 4, true, 1},  {"Poster", 1, 1, false, 2},
};

INSTANTIATE_TEST_SUITE_P(Layouts, PelvaneInches, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}  // namespace
