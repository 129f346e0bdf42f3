// A dashed stroke's curves far outside the visible pixels: their points are walked for the
// pattern's phase and never made, so the visible dashes are those of the whole flattening and a
// path's memory does not grow with what lies outside.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/path/bezier.h"
#include "platform/gdi/path/dash_wrap.h"
#include "platform/gdi/path/path_draw.h"
#include "platform/gdi/path/stroke.h"

namespace {

struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint8_t* bits = nullptr;
    size_t bytes = 0;
    Surface(int width, int height)
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        void* raw = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
        bits = static_cast<uint8_t*>(raw);
        bytes = size_t(width) * 4 * size_t(height);
        std::memset(bits, 0, bytes);
        old = SelectObject(dc, bitmap);
    }
    ~Surface()
    {
        DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    size_t Lit() const
    {
        size_t n = 0;
        for (size_t i = 0; i < bytes; ++i) n += bits[i] != 0;
        return n;
    }
};

// The flattened figures as the stroker takes them, each open.
std::vector<StrokeFigure> OpenFigures(const PathFigures& figures)
{
    std::vector<StrokeFigure> parts;
    for (size_t f = 0, start = 0; f < figures.counts.size(); start += size_t(figures.counts[f++]))
        parts.push_back({std::span(figures.points).subspan(start, size_t(figures.counts[f])), false});
    return parts;
}

// Random dashed pens over random curves that run from inside the bitmap far out and back: the
// pixels are those of stroking the whole flattening (the road taken before), byte for byte.
TEST(DashFlatten, DrawsTheDashesOfTheWholeFlattening)
{
    std::mt19937 rng(48);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const DWORD caps[] = {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT};
    const DWORD joins[] = {PS_JOIN_ROUND, PS_JOIN_BEVEL, PS_JOIN_MITER};
    const DWORD styles[] = {PS_DASH, PS_DOT, PS_DASHDOT, PS_USERSTYLE, PS_USERSTYLE};
    size_t dropped = 0, drawn = 0;
    for (int round = 0; round < 300; ++round) {
        const int width = 20 + pick(100), height = 20 + pick(100);
        Surface ours(width, height), theirs(width, height);
        const DWORD style = styles[pick(5)];
        const DWORD user[] = {DWORD(1 + pick(12)), DWORD(pick(8)), DWORD(1 + pick(6)), DWORD(1 + pick(9))};
        const DWORD userCount = style == PS_USERSTYLE ? DWORD(2 + pick(3)) : 0;
        const LOGBRUSH brush{BS_SOLID, RGB(255, 255, 255), 0};
        const bool cosmetic = pick(3) == 0;
        const DWORD penStyle = cosmetic ? PS_COSMETIC | (pick(4) == 0 ? PS_ALTERNATE : style)
                                        : PS_GEOMETRIC | style | caps[pick(3)] | joins[pick(3)];
        const int background = pick(2) == 0 ? OPAQUE : TRANSPARENT;
        const DWORD penWidth = DWORD(1 + pick(pick(4) == 0 ? 40 : 8));
        const RECT clip{LONG(pick(width / 2)), LONG(pick(height / 2)), width - pick(width / 2),
                        height - pick(height / 2)};
        const bool clipped = pick(3) == 0;
        for (Surface* s : {&ours, &theirs}) {
            SelectObject(s->dc, ExtCreatePen(penStyle, cosmetic ? 1 : penWidth, &brush, userCount,
                                             userCount ? user : nullptr));
            SetBkMode(s->dc, background);
            SetBkColor(s->dc, RGB(0, 0, 255));
            if (clipped) {
                HRGN region = CreateRectRgnIndirect(&clip);
                SelectClipRgn(s->dc, region);
                DeleteObject(region);
            }
        }
        // Near points, and far ones at scales up to 2^30 pixels (those of the largest scales make
        // the full depth of subdivision, so they are rare).
        auto coordinate = [&](int size) {
            if (pick(2) == 0) return LONG(pick(size + 80) - 40);
            const int bits = pick(150) == 0 ? 30 : 6 + pick(9);
            const LONG far = LONG((int64_t{1} << bits) + pick(1 << 8));
            return pick(2) == 0 ? -far : far;
        };
        PathRecord path;
        for (int f = 0, figures = 1 + pick(3); f < figures; ++f) {
            const POINT start{LONG(pick(width)), LONG(pick(height))};
            std::vector<POINT> points;
            for (int i = 0, n = 3 * (1 + pick(5)); i < n; ++i)
                points.push_back({coordinate(width), coordinate(height)});
            if (pick(2) == 0) points.back() = {LONG(pick(width)), LONG(pick(height))};
            PathMoveTo(path);
            ASSERT_TRUE(PathAddBeziers(path, start, points));
            if (pick(3) == 0) {
                ASSERT_TRUE(PathAddLines(path, points.back(), std::vector<POINT>{start}));
            }
            if (pick(2) == 0) PathCloseFigure(path);
        }
        gdi::Dc& dc = *gdi::Get<gdi::Dc>(ours.dc);
        PathFigures bounded, whole;
        ASSERT_TRUE(gdi::FlattenForStroke(dc, path, bounded));
        ASSERT_TRUE(PathFlattenFigures(path, whole));
        ASSERT_TRUE(gdi::StrokeFigures(dc, bounded));
        ASSERT_TRUE(gdi::StrokeFigures(*gdi::Get<gdi::Dc>(theirs.dc), whole));
        dropped += whole.points.size() - bounded.points.size();
        drawn += ours.Lit() > 0;
        size_t differ = 0;
        while (differ < ours.bytes && ours.bits[differ] == theirs.bits[differ]) ++differ;
        ASSERT_EQ(differ, ours.bytes) << "round " << round << ", pen width " << penWidth << ", style " << penStyle
                                      << ", row " << differ / size_t(width * 4) << ", column "
                                      << differ % size_t(width * 4) / 4;
    }
    EXPECT_GT(dropped, 1000000u);  // the far pieces were left out
    EXPECT_GT(drawn, 200u);  // and most rounds drew dashes
}

// One path of N curves far outside a small bitmap, between two that start and end inside it:
// the points made grow by at most one a far curve (the path's own size), where flattening each
// curve whole makes 65,536.
TEST(DashFlatten, FarCurvesMakeNoPoints)
{
    const DWORD user[] = {1, 1};
    const LOGBRUSH brush{BS_SOLID, RGB(255, 255, 255), 0};
    struct Case {
        DWORD style, width;
        bool inPath;
    } cases[] = {{PS_GEOMETRIC | PS_USERSTYLE, 2, true},
                 {PS_GEOMETRIC | PS_USERSTYLE, 2, false},
                 {PS_COSMETIC | PS_USERSTYLE, 1, true},
                 {PS_COSMETIC | PS_USERSTYLE, 1, false}};
    for (const auto& [style, width, inPath] : cases) {
        std::vector<uint64_t> made;
        const int counts[] = {4, 16, 64};
        for (int n : counts) {
            Surface s(64, 64);
            SelectObject(s.dc, ExtCreatePen(style, width, &brush, style & PS_GEOMETRIC ? 2 : 1, user));
            std::vector<POINT> points = {{-1000000000, 30}, {1000000000, 40}, {1000000000, 1000000000}};
            for (int i = 0; i < n; ++i) {
                const LONG sign = i % 2 == 0 ? 1 : -1;
                points.insert(points.end(), {{-1000000000 * sign, 1000000000},
                                             {1000000000 * sign, 1000000000},
                                             {-1000000000 * sign, 1000000000}});
            }
            points.insert(points.end(), {{1000000000, 20}, {-1000000000, 50}, {40, 60}});
            const uint64_t before = BezierPointsMade();
            MoveToEx(s.dc, 10, 10, nullptr);
            if (inPath) BeginPath(s.dc);
            ASSERT_TRUE(PolyBezierTo(s.dc, points.data(), DWORD(points.size())));
            if (inPath) {
                ASSERT_TRUE(EndPath(s.dc));
                ASSERT_TRUE(StrokePath(s.dc));
            }
            made.push_back(BezierPointsMade() - before);
            EXPECT_GT(s.Lit(), 0u) << n;
        }
        for (size_t i = 1; i < made.size(); ++i)
            EXPECT_LE(made[i], made[0] + uint64_t(counts[i] - counts[0]))
                << style << (inPath ? " path" : " line") << ", " << counts[i];
        EXPECT_LT(made[0], 65536u);
    }
}

}  // namespace

namespace {

// The figure of far curves flattened for band after band of a page, the figure moved up by the
// band's height each time as the bands draw it: the first band walks the far pieces, later ones
// recall them, and every band's points and phases are those of a flattening from scratch.
TEST(DashFlatten, LaterBandsRecallTheFarPieces)
{
    for (int curves : {2, 8}) {
        SCOPED_TRACE(curves);
        std::mt19937 rng{uint32_t(curves)};
        std::vector<POINT> points = {{700, 30}};
        for (int i = 0; i < curves; ++i) {
            for (int c = 0; c < 2; ++c)
                points.push_back(
                    {LONG(rng() % 2 ? 1000000000 : -1000000000), LONG(rng() % 2 ? 1000000000 : -1000000000)});
            points.push_back({LONG(rng() % 1728), LONG(rng() % 300)});
        }
        const RECT cull{-3, -3, 1731, 11};
        uint64_t first = 0, later = 0;
        for (int band = 0; band < 6; ++band) {
            std::vector<POINT> moved = points;
            for (POINT& p : moved) p.y -= 8 * band;
            PathRecord path;
            PathMoveTo(path);
            ASSERT_TRUE(PathAddBeziers(path, moved[0], std::span(moved).subspan(1)));
            const uint64_t before = BezierPiecesMeasured();
            PathFigures figures;
            ASSERT_TRUE(PathFlattenDashed(path, figures, cull, 2, false));
            (band == 0 ? first : later) += BezierPiecesMeasured() - before;
        }
        EXPECT_GT(first, uint64_t(curves) * 10000);
        EXPECT_LT(later, first / 10);
    }
}

}  // namespace

namespace {

// Many visible dashes in one stroke: the outline held at once stays within the budget however
// many lines the path has (the stroke is painted in strips of rows), and the pixels are those of
// stroking each line alone, every line being under the budget.
TEST(DashFlatten, ManyVisibleDashesPaintInStripsOfBoundedOutline)
{
    const DWORD user[] = {1, 1};
    const LOGBRUSH brush{BS_SOLID, RGB(255, 255, 255), 0};
    struct Case {
        DWORD style, width;
    } cases[] = {{PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_ROUND, 2},
                 {PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_SQUARE, 2}};
    for (const auto& [style, width] : cases) {
        for (int lines : {20, 80}) {
            SCOPED_TRACE(testing::Message() << style << ", " << lines << " lines");
            std::mt19937 rng{uint32_t(lines)};
            std::vector<std::pair<POINT, POINT>> ends;
            for (int i = 0; i < lines; ++i)
                ends.push_back({{LONG(rng() % 40), LONG(rng() % 300)}, {LONG(360 + rng() % 40), LONG(rng() % 300)}});
            Surface whole(400, 300), alone(400, 300);
            for (Surface* s : {&whole, &alone}) SelectObject(s->dc, ExtCreatePen(style, width, &brush, 2, user));
            BeginPath(whole.dc);
            for (const auto& [from, to] : ends) {
                MoveToEx(whole.dc, from.x, from.y, nullptr);
                LineTo(whole.dc, to.x, to.y);
            }
            ASSERT_TRUE(EndPath(whole.dc));
            StrokeOutlineLargest();
            ASSERT_TRUE(StrokePath(whole.dc));
            const uint64_t held = StrokeOutlineLargest();
            EXPECT_GT(held, uint64_t(lines) * 1000);  // the stroke was outlined
            EXPECT_LE(held, STROKE_POINT_BUDGET + 2048);
            for (const auto& [from, to] : ends) {
                BeginPath(alone.dc);
                MoveToEx(alone.dc, from.x, from.y, nullptr);
                LineTo(alone.dc, to.x, to.y);
                ASSERT_TRUE(EndPath(alone.dc));
                ASSERT_TRUE(StrokePath(alone.dc));
            }
            EXPECT_GT(whole.Lit(), 10000u);
            ASSERT_EQ(std::memcmp(whole.bits, alone.bits, whole.bytes), 0);
        }
    }
}

}  // namespace

namespace {

// A plain walk of a figure's whole flattening, the oracle of the far walk: each step's length
// (std::hypot of the points in device pixels, or a cosmetic pen's pixel steps) added and taken
// modulo the period by std::fmod, point by point; the phase after each point and the length.
struct PlainWalk {
    std::vector<double> after;
    double length = 0;
};

PlainWalk WalkPlainly(std::span<const FillPoint> points, bool closed, double period, bool pixelSteps)
{
    PlainWalk walk;
    double phase = 0;
    auto step = [&](FillPoint a, FillPoint b) {
        if (a.x == b.x && a.y == b.y) return;
        double length;
        if (pixelSteps) {
            const POINT from = PathRoundToDevice(a), to = PathRoundToDevice(b);
            length = double(std::max(std::llabs(int64_t{to.x} - from.x), std::llabs(int64_t{to.y} - from.y)));
        } else {
            length = std::hypot(double(b.x) / FILL_ONE - double(a.x) / FILL_ONE,
                                double(b.y) / FILL_ONE - double(a.y) / FILL_ONE);
        }
        phase = std::fmod(phase + length, period);
        walk.length += length;
    };
    walk.after.push_back(0);
    for (size_t i = 1; i < points.size(); ++i) {
        step(points[i - 1], points[i]);
        walk.after.push_back(phase);
    }
    if (closed) step(points.back(), points.front());
    return walk;
}

// Random figures of curves out to 2^30 pixels and back, flattened for a dashed stroke of many
// periods (some whose multiples are not exact, some far finer than a pixel): the phase recorded
// after every far piece and each figure's length are those of the plain walk of the whole
// flattening, bit for bit.
TEST(DashFlatten, FarWalkCarriesThePhaseOfAPlainWalk)
{
    std::mt19937 rng(4848);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const double periods[] = {2, 2.5, 3, 24, 1.0 / 3, 7.3, 1e-3, 1e6, 0x1p-30 * 3};
    size_t checked = 0;
    for (int round = 0; round < 36; ++round) {
        const double period = periods[round % std::size(periods)];
        const bool pixelSteps = round % 4 == 3;
        auto coordinate = [&]() {
            if (pick(2) == 0) return LONG(pick(200) - 40);
            const int bits = pick(6) == 0 ? 30 : 6 + pick(14);
            const LONG far = LONG((int64_t{1} << bits) + pick(1 << 8));
            return pick(2) == 0 ? -far : far;
        };
        PathRecord path;
        for (int f = 0, figures = 1 + pick(2); f < figures; ++f) {
            std::vector<POINT> points;
            for (int i = 0, n = 3 * (1 + pick(2)); i < n; ++i) points.push_back({coordinate(), coordinate()});
            PathMoveTo(path);
            ASSERT_TRUE(PathAddBeziers(path, {LONG(pick(120)), LONG(pick(120))}, points));
            if (pick(2) == 0) PathCloseFigure(path);
        }
        PathFigures whole, dashed;
        ASSERT_TRUE(PathFlattenFigures(path, whole));
        ASSERT_TRUE(PathFlattenDashed(path, dashed, RECT{-3, -3, 123, 123}, period, pixelSteps));
        ASSERT_EQ(whole.counts.size(), dashed.counts.size());
        ASSERT_EQ(dashed.lengths.size(), dashed.counts.size());
        size_t wholeStart = 0, dashedStart = 0, phase = 0;
        for (size_t f = 0; f < whole.counts.size(); ++f) {
            const std::span<const FillPoint> all(whole.points.data() + wholeStart, size_t(whole.counts[f]));
            const PlainWalk plain = WalkPlainly(all, whole.closed[f], period, pixelSteps);
            EXPECT_EQ(std::bit_cast<uint64_t>(dashed.lengths[f]), std::bit_cast<uint64_t>(plain.length))
                << "round " << round << ", figure " << f;
            // The dashed flattening's points are the whole one's with the far pieces' inner points left out.
            size_t at = 0;
            const size_t end = dashedStart + size_t(dashed.counts[f]);
            for (; phase < dashed.phases.size() && dashed.phases[phase].first < end; ++phase) {
                const auto& [index, value] = dashed.phases[phase];
                for (size_t j = dashedStart; j <= index; ++j) {
                    while (at < all.size() && (all[at].x != dashed.points[j].x || all[at].y != dashed.points[j].y))
                        ++at;
                    ASSERT_LT(at, all.size()) << "round " << round;
                    if (j < index) ++at;
                }
                dashedStart = index;
                EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(plain.after[at]))
                    << "round " << round << ", figure " << f << ", point " << at << " of " << all.size();
                ++checked;
            }
            wholeStart += size_t(whole.counts[f]);
            dashedStart = end;
        }
    }
    EXPECT_GT(checked, 100u);
}

// The dash phase's wrap, fmod's remainder by a quotient estimated from the period's inverse: the
// very bits of std::fmod for sums of every size, multiples of the period, periods whose
// multiples are not exact, and values that are not numbers.
TEST(DashFlatten, DashWrapIsFmodBitForBit)
{
    std::mt19937_64 rng(48);
    auto uniform = [&] { return double(rng() >> 11) * 0x1p-53; };
    const double periods[] = {2, 3, 0.1, 1.0 / 3, 7.000000000000001, 1e-300, 4.9e-324, 1e300, 24, 0x1.fffffffffffffp0};
    auto same = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
    };
    for (double period : periods) {
        SCOPED_TRACE(period);
        const DashWrap wrap = DashWrapOf(period);
        std::vector<double> sums = {0.0, period, 2 * period, 3 * period, 1e15 * period, INFINITY, NAN, 1e308};
        for (int i = 0; i < 4000; ++i) sums.push_back(std::ldexp(uniform(), int(rng() % 80) - 20) * period);
        for (double sum : sums) ASSERT_TRUE(same(DashWrapSum(wrap, sum), std::fmod(sum, period))) << sum;
        for (int i = 0; i < 4000; ++i) {
            const double phase = std::fmod(uniform() * period, period);
            const double step =
                i % 5 == 0 ? std::floor(uniform() * 8) * period : std::ldexp(uniform(), int(rng() % 60) - 10);
            ASSERT_TRUE(
                same(DashWrapAfter(wrap, phase, step, DashWrapStepOf(wrap, step)), std::fmod(phase + step, period)))
                << phase << " + " << step;
        }
    }
}

// A page of thousands of visible dashes painted in strips: the strips settle on a height after
// the few that overflow the budget on the way down to it, so the outline's pieces over all of
// them stay within twice those of one outline of the whole stroke; halving every strip that
// overflowed made over four times as many here.
TEST(DashFlatten, StripsSettleOnAHeightWithoutOutliningTwiceOver)
{
    const DWORD user[] = {1, 1};
    const LOGBRUSH brush{BS_SOLID, RGB(255, 255, 255), 0};
    const int width = 1000, height = 1600;
    Surface s(width, height);
    SelectObject(s.dc, ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_ROUND, 2, &brush, 2, user));
    std::mt19937 rng{48};
    PathRecord path;
    for (int i = 0; i < 200; ++i) {
        const POINT from{LONG(rng() % 40), LONG(rng() % unsigned(height))};
        PathMoveTo(path);
        ASSERT_TRUE(
            PathAddLines(path, from, std::vector<POINT>{{LONG(960 + rng() % 40), LONG(rng() % unsigned(height))}}));
    }
    gdi::Dc& dc = *gdi::Get<gdi::Dc>(s.dc);
    PathFigures figures;
    ASSERT_TRUE(gdi::FlattenForStroke(dc, path, figures));

    const std::vector<StrokeFigure> parts = OpenFigures(figures);
    const double dashes[] = {1, 1};
    const RECT clip{0, 0, width, height};
    const StrokeStyle style{2, STROKE_CAP_ROUND, STROKE_JOIN_ROUND, 10, dashes, &clip};
    FillPolygonSet outline;
    uint64_t before = StrokeOutlinePiecesMade();
    ASSERT_TRUE(StrokeOutline(parts, style, outline));
    const uint64_t once = StrokeOutlinePiecesMade() - before;
    ASSERT_GT(outline.points.size(), 8 * STROKE_POINT_BUDGET);  // many strips
    outline = {};

    StrokeOutlineLargest();
    before = StrokeOutlinePiecesMade();
    ASSERT_TRUE(gdi::StrokeFigures(dc, figures));
    const uint64_t strips = StrokeOutlinePiecesMade() - before;
    EXPECT_LE(StrokeOutlineLargest(), STROKE_POINT_BUDGET + 2048);
    EXPECT_GE(strips, once);
    EXPECT_LE(strips, 2 * once);
    EXPECT_GT(s.Lit(), 100000u);
}

}  // namespace

namespace {

// A far curve walked and remembered, then the same shape a sixteenth of a pixel aside (as a
// world transform can place another figure): its pixel steps round at other places, so its
// pattern must end where walking its own whole flattening leaves it, not where the first one's did.
TEST(DashFlatten, AShapeRememberedInOnePlaceIsWalkedAfreshInsideAnotherPixel)
{
    const RECT cull{-3, -3, 123, 123};
    int differing = 0;
    for (int64_t shift = 1; shift < FILL_ONE; ++shift) {
        for (const bool pixelSteps : {true, false}) {
            const FillPoint far[4] = {{-(int64_t{1} << 34), 7 * FILL_ONE},
                                      {int64_t{1} << 34, int64_t{1} << 33},
                                      {-(int64_t{1} << 33), -(int64_t{1} << 34)},
                                      {int64_t{1} << 34, 5 * FILL_ONE}};
            double ends[2][2] = {};
            for (int place = 0; place < 2; ++place) {
                FillPoint curve[4];
                for (int i = 0; i < 4; ++i) curve[i] = {far[i].x + place * shift, far[i].y};
                std::vector<FillPoint> flat, made;
                std::vector<std::pair<size_t, double>> phases;
                ASSERT_TRUE(BezierFlatten(curve, flat));
                DashWalk whole{3.0, 0, 0, curve[0], pixelSteps}, bounded = whole;
                for (FillPoint q : flat) DashWalkTo(whole, q);
                ASSERT_TRUE(BezierFlattenDashed(curve, made, cull, bounded, phases));
                EXPECT_EQ(std::bit_cast<uint64_t>(bounded.phase), std::bit_cast<uint64_t>(whole.phase))
                    << "shift " << shift << (pixelSteps ? ", pixel steps" : "") << ", place " << place;
                EXPECT_EQ(std::bit_cast<uint64_t>(bounded.length), std::bit_cast<uint64_t>(whole.length))
                    << "shift " << shift << (pixelSteps ? ", pixel steps" : "") << ", place " << place;
                ends[place][0] = whole.length;
            }
            differing += ends[0][0] != ends[1][0];
        }
    }
    // The shapes do round otherwise: a record keyed by shape alone would give some of them wrong ends.
    EXPECT_GT(differing, 0);
}

}  // namespace

namespace {

// A pen far wider than its dashes along many curves of one path: every curve crosses the rows a
// strip of a few pen widths holds, so that strip alone once outlined every dash of the path at
// once (about 2 MB a curve). It is outlined in parts of the budget instead, each filled into the
// strip's rows as it is made, and the pixels are those of stroking each curve alone.
TEST(DashFlatten, AWidePenAlongManyCurvesHoldsTheBudgetNotThePath)
{
    const DWORD user[] = {1, 1};
    const LOGBRUSH brush{BS_SOLID, RGB(255, 255, 255), 0};
    const int width = 700, height = 600;  // under 4 pen widths: one strip
    for (const DWORD style : {PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_ROUND,
                              PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER}) {
        SCOPED_TRACE(style);
        std::mt19937 rng{58};
        auto at = [&] { return POINT{LONG(rng() % unsigned(width)), LONG(rng() % unsigned(height))}; };
        std::vector<std::array<POINT, 4>> curves(150);
        for (auto& c : curves) c = {at(), at(), at(), at()};
        Surface whole(width, height), alone(width, height);
        for (Surface* s : {&whole, &alone}) SelectObject(s->dc, ExtCreatePen(style, 200, &brush, 2, user));

        // The whole outline, as one strip held it (a round cap waiting for its filter as a point).
        PathRecord path;
        for (const auto& c : curves) {
            PathMoveTo(path);
            ASSERT_TRUE(PathAddBeziers(path, c[0], std::span(c).subspan(1)));
        }
        gdi::Dc& dc = *gdi::Get<gdi::Dc>(whole.dc);
        PathFigures figures;
        ASSERT_TRUE(gdi::FlattenForStroke(dc, path, figures));
        const std::vector<StrokeFigure> parts = OpenFigures(figures);
        const double dashes[] = {1, 1};
        const RECT clip{0, 0, width, height};
        const StrokeStyle outlined{200, style & PS_ENDCAP_MASK, style & PS_JOIN_MASK, 10, dashes, &clip};
        FillPolygonSet outline;
        StrokeOutlineLargest();
        ASSERT_TRUE(StrokeOutline(parts, outlined, outline));
        ASSERT_GT(StrokeOutlineLargest(), STROKE_POINT_BUDGET + STROKE_POINT_BUDGET / 4);
        outline = {};

        StrokeOutlineLargest();
        ASSERT_TRUE(gdi::StrokeFigures(dc, figures));
        EXPECT_LE(StrokeOutlineLargest(), STROKE_POINT_BUDGET + 2048);
        for (const auto& c : curves) {
            BeginPath(alone.dc);
            MoveToEx(alone.dc, c[0].x, c[0].y, nullptr);
            PolyBezierTo(alone.dc, &c[1], 3);
            ASSERT_TRUE(EndPath(alone.dc));
            ASSERT_TRUE(StrokePath(alone.dc));
        }
        EXPECT_GT(whole.Lit(), size_t(width) * height);  // most of it: 4 bytes a pixel
        ASSERT_EQ(std::memcmp(whole.bits, alone.bits, whole.bytes), 0);
    }
}

}  // namespace
