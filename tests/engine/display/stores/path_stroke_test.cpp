// Dashed strokes of stored paths: curves far off the page cost the first band their pieces and
// later bands almost nothing, and every band shows what stepping every piece of the whole
// flattening shows.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/common/byte_order.h"
#include "engine/common/render_heap.h"
#include "engine/display/stores/path_store.h"
#include "engine/display/stores/pen_store.h"
#include "engine/display/stores/styled_polyline.h"
#include "engine/raster/band_surface.h"
#include "engine/spool/stream.h"
#include "platform/gdi.h"
#include "platform/gdi_paths.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;

struct Sub {
    uint32_t flags;
    std::vector<POINT> points;
};

std::vector<uint8_t> PathRecord(uint32_t id, const std::vector<Sub>& subs)
{
    std::vector<uint8_t> r(32);
    StoreLE16(r.data(), 36);
    StoreLE32(r.data() + 8, id);
    StoreLE32(r.data() + 20, kWidth);
    StoreLE32(r.data() + 24, kHeight);
    StoreLE32(r.data() + 28, static_cast<uint32_t>(subs.size()));
    for (const Sub& s : subs) {
        const size_t at = r.size();
        r.resize(at + 8 + 8 * s.points.size());
        StoreLE32(r.data() + at, s.flags);
        StoreLE32(r.data() + at + 4, static_cast<uint32_t>(s.points.size()));
        for (size_t i = 0; i < s.points.size(); ++i) {
            StoreLE32(r.data() + at + 8 + 8 * i, static_cast<uint32_t>(s.points[i].x));
            StoreLE32(r.data() + at + 12 + 8 * i, static_cast<uint32_t>(s.points[i].y));
        }
    }
    StoreLE32(r.data() + 4, static_cast<uint32_t>(r.size()));
    return r;
}

// A store holding one path, looked up.
struct OnePath {
    PathStore store{};
    PathEntry* path = nullptr;
    explicit OnePath(const std::vector<Sub>& subs)
    {
        PathStoreInit(&store);
        MemoryStream memory(PathRecord(1, subs));
        Stream* stream = MemoryStreamOpen(&memory);
        const int defined = PathDefine(&store, stream);
        StreamClose(stream);
        if (defined == 1) path = PathLookup(&store, 1);
    }
    ~OnePath()
    {
        if (path != nullptr) PathRelease(&store, path, 0, nullptr);
        PathStoreDestroy(&store, nullptr);
    }
};

struct Surface {
    BandSurface* s = BandSurfaceCreate(BAND_SURFACE_MASK, SIZE{kWidth, kHeight}, nullptr, 0, 0);
    HGDIOBJ old = nullptr;
    Surface(DWORD style, int width)
    {
        const LOGBRUSH white{BS_SOLID, 0xFFFFFF, 0};
        old = SelectObject(s->drawDC, style == PS_SOLID && width == 1
                                          ? CreatePen(PS_SOLID, 1, 0xFFFFFF)
                                          : ExtCreatePen(style, DWORD(width), &white, 0, nullptr));
    }
    ~Surface()
    {
        DeleteObject(SelectObject(s->drawDC, old));
        BandSurfaceDestroy(s);
    }
    bool Bit(int x, int y) const { return (s->bits[size_t(y) * s->stride + x / 8] >> (7 - x % 8)) & 1; }
};

Pen DashedPen(std::vector<uint32_t>& dashes, uint32_t width)
{
    Pen pen{};
    pen.head.id = 9;
    pen.dashes = dashes.data();
    pen.dashCount = uint32_t(dashes.size());
    pen.width = width;
    return pen;
}

// The stroke as it was made before far parts were skipped: every piece of every curve's whole
// flattening stepped through StyledPolyline, one pattern through the path.
struct WholeStroke {
    BandSurface* surface;
    const Pen* pen;
    const RECT* clip;
    DashState state{0, 0};
    POINT current{};
    void To(POINT p)
    {
        StyledPolyline(surface, pen, &state, clip, current, p);
        current = p;
    }
};

void StrokeWhole(const PathEntry* path, BandSurface* surface, const Pen* pen, const RECT* clip)
{
    WholeStroke stroke{surface, pen, clip};
    POINT start{};
    uint32_t offset = 0;
    PathSubpath sub;
    while (PathSubpathNext(path, &offset, &sub)) {
        uint32_t i = 0;
        if (sub.count > 0 && (sub.flags & PATH_FIGURE_START)) {
            stroke.current = start = PathSubpathPoint(sub, 0);
            i = 1;
        }
        if (!(sub.flags & PATH_BEZIER)) {
            for (; i < sub.count; ++i) stroke.To(PathSubpathPoint(sub, i));
        } else {
            if (i == 0 && sub.count > 0 && (sub.count - 1) % 3 == 0) stroke.To(PathSubpathPoint(sub, i++));
            for (; i + 2 < sub.count; i += 3) {
                const POINT c[4] = {stroke.current, PathSubpathPoint(sub, i), PathSubpathPoint(sub, i + 1),
                                    PathSubpathPoint(sub, i + 2)};
                PathFlatten(
                    c,
                    [](const double* from, const double* to, void* context) {
                        auto* s = static_cast<WholeStroke*>(context);
                        const POINT a{LONG(std::trunc(from[0])), LONG(std::trunc(from[1]))};
                        const POINT b{LONG(std::trunc(to[0])), LONG(std::trunc(to[1]))};
                        StyledPolyline(s->surface, s->pen, &s->state, s->clip, a, b);
                        return 1;
                    },
                    &stroke);
                stroke.current = c[3];
            }
            if (sub.count > 0) stroke.current = PathSubpathPoint(sub, sub.count - 1);
        }
        if (sub.flags & PATH_CLOSE) stroke.To(start);
    }
}

// One figure of n curves, each from a point of the page out to control points `far` pixels off
// in the four directions and back to the page.
std::vector<Sub> FarCurves(int n, LONG far, uint32_t seed)
{
    std::mt19937 random(seed);
    auto onPage = [&] { return POINT{LONG(random() % kWidth), LONG(random() % kHeight)}; };
    auto off = [&] { return POINT{random() % 2 ? far : -far, random() % 2 ? far : -far}; };
    Sub sub{PATH_FIGURE_START | PATH_BEZIER, {onPage()}};
    for (int i = 0; i < n; ++i) {
        sub.points.push_back(off());
        sub.points.push_back(off());
        sub.points.push_back(onPage());
    }
    return {sub};
}

const RECT kBands[] = {{0, 0, kWidth, 20},  {0, 20, kWidth, 40},  {0, 40, kWidth, 60},
                       {0, 60, kWidth, 80}, {0, 80, kWidth, 100}, {0, 100, kWidth, 120}};

// The pieces every band after the first may step per far curve: those of its parts near the page
// (the window of a million pixels round it), none of the parts beyond.
constexpr uint64_t kPiecesPerCurve = 256;

// Curves whose control points lie far off flatten into thousands of pieces each (65,536 at a
// billion pixels). The first band steps them once; the path keeps the pattern's state across the
// parts beyond every page, so the later bands step only the few pieces near the page and the
// memory kept grows with the curves, not their pieces.
TEST(PathStrokeStyled, FarCurvesAreSteppedByTheFirstBandOnly)
{
    struct Case {
        int curves;
        LONG far;
    };
    const Case cases[] = {{4, 1000000000}, {4, 3000000}, {16, 3000000}, {64, 3000000}, {300, 3000000}};
    std::vector<uint32_t> dashes = {1, 1};
    const Pen pen = DashedPen(dashes, 1);
    Surface surface(PS_SOLID, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.curves) + " curves out to " + std::to_string(c.far));
        OnePath one(FarCurves(c.curves, c.far, 48));
        ASSERT_NE(one.path, nullptr);
        RenderAllocLargest();
        uint64_t before = PathStrokePiecesMade();
        PathStrokeStyled(one.path, surface.s, &pen, &kBands[0]);
        const uint64_t first = PathStrokePiecesMade() - before;
        EXPECT_GE(first, uint64_t(c.curves) * 1000) << "the first band steps the far parts";
        before = PathStrokePiecesMade();
        for (size_t b = 1; b < std::size(kBands); ++b) PathStrokeStyled(one.path, surface.s, &pen, &kBands[b]);
        const uint64_t later = PathStrokePiecesMade() - before;
        EXPECT_LE(later, (std::size(kBands) - 1) * kPiecesPerCurve * uint64_t(c.curves)) << first;
        EXPECT_LE(RenderAllocLargest(), size_t(c.curves) * 64 * 24 + 4096) << "the record of far parts";
    }
}

// A line out of the pen's reach of the clip moves the pattern as it does when the clip takes in
// everything, for lines far off in every direction, toward the page and away, straight, steep,
// shallow and diagonal.
TEST(PathStrokeStyled, LinesOutOfReachMoveThePatternAsWhenDrawn)
{
    std::vector<uint32_t> dashes = {3, 0, 2, 5};
    const Pen pen = DashedPen(dashes, 1);
    Surface surface(PS_SOLID, 1);
    const RECT page{0, 0, kWidth, kHeight}, everywhere{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
    const LONG a = 300000, b = 2000000000, c = 50;
    const POINT lines[][2] = {
        {{a, c}, {b, c}},       {{b, c}, {a, c}},       {{-a, c}, {-b, c}},   {{-b, c}, {-a, c}},
        {{c, a}, {c, b}},       {{c, -b}, {c, -a}},     {{a, a}, {b, b}},     {{b, b}, {a, a}},
        {{-b, -a}, {-a, -b}},   {{a, -a}, {b, -b + 7}}, {{b, c}, {a, a}},     {{-a, a}, {-b, a + 3}},
        {{-b, a + 3}, {-a, a}}, {{c, b}, {c + 1, a}},   {{a, b}, {a + 9, a}},
    };
    int moved = 0;
    for (const auto& line : lines)
        for (uint32_t index = 0; index < 4; ++index)
            for (uint32_t count : {0u, 1u, 2u, 7u}) {
                DashState far{index, count}, drawn{index, count};
                StyledPolyline(surface.s, &pen, &far, &page, line[0], line[1]);
                StyledPolyline(surface.s, &pen, &drawn, &everywhere, line[0], line[1]);
                EXPECT_EQ(far.index, drawn.index) << line[0].x << "," << line[0].y << " " << index << "," << count;
                EXPECT_EQ(far.count, drawn.count) << line[0].x << "," << line[0].y << " " << index << "," << count;
                moved += far.index != index || far.count != count;
            }
    EXPECT_GT(moved, 0);
}

// Random paths of lines and curves, near and far, open and closed, under random dash patterns
// and pens of every cap and join: every band, stroked in any order and after another pen's
// strokes of the same path, shows inside its clip exactly what stepping the whole flattening
// shows there.
TEST(PathStrokeStyled, EveryBandShowsWhatTheWholeFlatteningShows)
{
    const std::vector<std::vector<uint32_t>> patterns = {{1, 1},          {3, 2}, {0, 4, 6, 2}, {7, 0, 2, 5},
                                                         {36, 12, 8, 12}, {1, 3}, {5, 5},       {400, 3}};
    struct PenKind {
        DWORD style;
        int width;
    };
    const PenKind kinds[] = {{PS_SOLID, 1},
                             {PS_SOLID, 9},
                             {PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_JOIN_MITER, 13},
                             {PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_BEVEL, 7}};
    std::mt19937 random(4813);
    auto near = [&] { return POINT{LONG(random() % 400) - 120, LONG(random() % 360) - 120}; };
    bool billion = false;  // one round reaches a billion pixels off: 65,536 pieces a curve
    auto far = [&] {
        const LONG reach = billion ? 1000000000 : LONG(150000 + random() % 3000000);
        return POINT{LONG(random() % 3) - 1 == 0 ? reach : -reach, random() % 2 ? LONG(random() % 200) : -reach};
    };
    int compared = 0;
    for (int round = 0; round < 24; ++round) {
        billion = round == 7;
        std::vector<Sub> subs;
        const int figures = 1 + int(random() % 3);
        for (int f = 0; f < figures; ++f) {
            Sub sub{PATH_FIGURE_START, {near()}};
            if (random() % 3 != 0) {
                sub.flags |= PATH_BEZIER;
                const int curves = 1 + int(random() % 3);
                for (int i = 0; i < curves; ++i) {
                    const bool out = random() % 2 == 0 && round % 4 != 0;
                    sub.points.push_back(out ? far() : near());
                    sub.points.push_back(out ? far() : near());
                    sub.points.push_back(random() % 5 == 0 ? far() : near());
                }
            } else {
                for (int i = 0; i < 3; ++i) sub.points.push_back(random() % 4 == 0 ? far() : near());
            }
            if (random() % 2) sub.flags |= PATH_CLOSE | PATH_FIGURE_END;
            subs.push_back(sub);
        }
        OnePath one(subs);
        ASSERT_NE(one.path, nullptr);
        const PenKind kind = kinds[random() % std::size(kinds)];
        std::vector<uint32_t> first = patterns[random() % patterns.size()];
        std::vector<uint32_t> second = patterns[random() % patterns.size()];
        const Pen pens[2] = {DashedPen(first, uint32_t(kind.width)), DashedPen(second, uint32_t(kind.width))};
        Surface whole(kind.style, kind.width), band(kind.style, kind.width);
        // The first pen over every band top to bottom, the second over two, the first again upward.
        const int order[][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 1}, {1, 4}, {0, 5}, {0, 2}, {0, 0}};
        for (const auto& [p, b] : order) {
            const RECT& clip = kBands[b];
            BandSurfaceClear(whole.s, SIZE{kWidth, kHeight});
            BandSurfaceClear(band.s, SIZE{kWidth, kHeight});
            StrokeWhole(one.path, whole.s, &pens[p], &clip);
            PathStrokeStyled(one.path, band.s, &pens[p], &clip);
            int differ = 0, drawn = 0;
            POINT at{-1, -1};
            for (int y = clip.top; y < clip.bottom; ++y)
                for (int x = clip.left; x < clip.right; ++x) {
                    drawn += whole.Bit(x, y);
                    if (whole.Bit(x, y) != band.Bit(x, y) && differ++ == 0) at = {x, y};
                }
            EXPECT_EQ(differ, 0) << "round " << round << ", pen " << p << ", band " << b << ", first at " << at.x << ","
                                 << at.y;
            compared += drawn > 0;
        }
    }
    EXPECT_GT(compared, 60) << "bands with dashes in them were compared";
}

}  // namespace
