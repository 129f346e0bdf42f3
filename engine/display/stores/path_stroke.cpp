// Dashed strokes of stored paths: the engine steps the dash pattern along every piece so that the
// pattern runs on across subpaths and curves as one line.
//
// A curve whose control points lie millions of pixels off flattens into up to 65,536 pieces, and
// a path can hold thousands of such curves. A part of a curve whose control points all lie beyond
// kFar on one side shows in no band, so it needs no points: only the pattern's state after it
// matters. The first band that strokes the path steps its pieces (without drawing) and keeps the
// state it leaves behind with the path; every later band, which reaches that part in the same
// state, takes it from there at once. The visible dashes stay where stepping every piece puts
// them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/common/render_heap.h"
#include "engine/display/stores/path_store.h"
#include "engine/display/stores/pen_store.h"
#include "engine/display/stores/styled_polyline.h"
#include "engine/raster/band_surface.h"
#include "platform/gdi_paths.h"
#include "platform/work_count.h"

// The state a far part of a curve took the pattern from and to.
struct PathDashStep {
    uint32_t curve;  // the curve's ordinal in the path
    uint32_t node;  // the part (PathFlattenEntering's node)
    DashState before;
    DashState after;
};
static_assert(sizeof(PathDashStep) == 24);

struct PathDashMemo {
    uint32_t count;
    uint32_t capacity;
    uint32_t width;  // the pen the steps were taken with
    uint32_t dashCount;
    uint32_t* dashes;
    PathDashStep* steps;
};

namespace {

// Beyond any fax page: a part wholly beyond it on one side is far out for every band, so every
// band meets the same parts in the same order. (A part that a wide pen reaches into a band from
// there is stepped and drawn all the same.)
constexpr double kFar = double(1 << 16);

#ifdef FAX_WORK_COUNTERS
thread_local uint64_t piecesMade = 0;
#endif

bool FarOut(const double* p)
{
    auto all = [&](int axis, auto test) {
        return test(p[axis]) && test(p[2 + axis]) && test(p[4 + axis]) && test(p[6 + axis]);
    };
    for (int axis = 0; axis < 2; ++axis)
        if (all(axis, [](double v) { return v < -kFar; }) || all(axis, [](double v) { return v > kFar; })) return true;
    return false;
}

// The box of the part's control points, which holds every piece of it, in whole pixels.
RECT Box(const double* p)
{
    auto clamp = [](double v) { return LONG(std::clamp(v, -2147483648.0, 2147483647.0)); };
    const double left = std::min({p[0], p[2], p[4], p[6]}), right = std::max({p[0], p[2], p[4], p[6]});
    const double top = std::min({p[1], p[3], p[5], p[7]}), bottom = std::max({p[1], p[3], p[5], p[7]});
    return RECT{clamp(std::floor(left)), clamp(std::floor(top)), clamp(std::ceil(right)), clamp(std::ceil(bottom))};
}

bool Same(DashState a, DashState b) { return a.index == b.index && a.count == b.count; }

// The path's record of far parts for this pen: kept when the pen's pattern is the one it was
// made with, emptied for another. Null when there is no memory for it (every part is stepped).
PathDashMemo* MemoFor(PathEntry* path, const Pen* pen)
{
    PathDashMemo* memo = path->dashMemo;
    if (memo != nullptr && memo->width == pen->width && memo->dashCount == pen->dashCount &&
        std::memcmp(memo->dashes, pen->dashes, sizeof(uint32_t) * pen->dashCount) == 0)
        return memo;
    PathDashMemoFree(memo);
    path->dashMemo = nullptr;
    memo = static_cast<PathDashMemo*>(RenderAlloc(sizeof(PathDashMemo)));
    if (memo == nullptr) return nullptr;
    *memo = PathDashMemo{};
    memo->dashes = static_cast<uint32_t*>(RenderAlloc(sizeof(uint32_t) * (pen->dashCount + 1)));
    if (memo->dashes == nullptr) {
        RenderFree(memo);
        return nullptr;
    }
    std::memcpy(memo->dashes, pen->dashes, sizeof(uint32_t) * pen->dashCount);
    memo->dashCount = pen->dashCount;
    memo->width = pen->width;
    path->dashMemo = memo;
    return memo;
}

void Remember(PathDashMemo* memo, uint32_t slot, const PathDashStep& step)
{
    if (memo == nullptr || slot > memo->count) return;
    if (slot == memo->count) {
        if (memo->count == memo->capacity) {
            const uint32_t grown = memo->capacity < 16 ? 16 : memo->capacity * 2;
            if (grown <= memo->capacity) return;
            auto* steps = static_cast<PathDashStep*>(RenderRealloc(memo->steps, sizeof(PathDashStep) * grown));
            if (steps == nullptr) return;
            memo->steps = steps;
            memo->capacity = grown;
        }
        ++memo->count;
    }
    memo->steps[slot] = step;
}

struct Stroke {
    BandSurface* surface;
    const Pen* pen;
    const RECT* clip;
    PathDashMemo* memo;
    DashState state{0, 0};
    POINT current{};
    uint32_t curve = 0;  // ordinal of the curve being flattened
    uint32_t slot = 0;  // of the next far part met

    void To(POINT p)
    {
        StyledPolyline(surface, pen, &state, clip, current, p);
        current = p;
    }
};

// Curve pieces end on whole pixels cut toward zero.
int Piece(const double* from, const double* to, void* context)
{
    auto* stroke = static_cast<Stroke*>(context);
    POINT a{static_cast<LONG>(std::trunc(from[0])), static_cast<LONG>(std::trunc(from[1]))};
    POINT b{static_cast<LONG>(std::trunc(to[0])), static_cast<LONG>(std::trunc(to[1]))};
    WORK_COUNT(++piecesMade);
    StyledPolyline(stroke->surface, stroke->pen, &stroke->state, stroke->clip, a, b);
    return 1;
}

// A far part is taken from the record when the pattern reaches it as it did before; otherwise
// its pieces are stepped (StyledPolyline draws nothing of a piece out of the pen's reach) and
// what they did is recorded.
int Enter(const double* p, int depth, uint32_t node, void* context)
{
    auto* stroke = static_cast<Stroke*>(context);
    if (!FarOut(p)) return 1;
    const uint32_t slot = stroke->slot++;
    const PathDashMemo* memo = stroke->memo;
    if (memo != nullptr && slot < memo->count && !StyledPolylineNear(stroke->pen, stroke->clip, Box(p))) {
        const PathDashStep& known = memo->steps[slot];
        if (known.curve == stroke->curve && known.node == node && Same(known.before, stroke->state)) {
            stroke->state = known.after;
            return 0;
        }
    }
    const DashState before = stroke->state;
    PathFlattenPart(p, depth, Piece, stroke);
    Remember(stroke->memo, slot, PathDashStep{stroke->curve, node, before, stroke->state});
    return 0;
}

}  // namespace

void PathDashMemoFree(PathDashMemo* memo)
{
    if (memo == nullptr) return;
    RenderFree(memo->steps);
    RenderFree(memo->dashes);
    RenderFree(memo);
}

#ifdef FAX_WORK_COUNTERS
uint64_t PathStrokePiecesMade() { return piecesMade; }
#endif

void PathStrokeStyled(PathEntry* path, BandSurface* surface, const Pen* pen, const RECT* clip)
{
    if (pen == nullptr || pen->dashCount == 0) return;
    Stroke stroke{surface, pen, clip, MemoFor(path, pen)};
    POINT figureStart{};
    uint32_t offset = 0;
    PathSubpath sub;
    while (PathSubpathNext(path, &offset, &sub)) {
        uint32_t i = 0;
        if (sub.count > 0 && (sub.flags & PATH_FIGURE_START)) {
            stroke.current = figureStart = PathSubpathPoint(sub, 0);
            i = 1;
        }
        if (!(sub.flags & PATH_BEZIER)) {
            for (; i < sub.count; ++i) stroke.To(PathSubpathPoint(sub, i));
        } else {
            // As realisation does: a subpath of 3k + 1 points without a figure start begins with a
            // line to its first point.
            if (i == 0 && sub.count > 0 && (sub.count - 1) % 3 == 0) stroke.To(PathSubpathPoint(sub, i++));
            for (; i + 2 < sub.count; i += 3) {
                const POINT controls[4] = {stroke.current, PathSubpathPoint(sub, i), PathSubpathPoint(sub, i + 1),
                                           PathSubpathPoint(sub, i + 2)};
                PathFlattenEntering(controls, Piece, Enter, &stroke);
                ++stroke.curve;
                stroke.current = controls[3];
            }
            if (sub.count > 0) stroke.current = PathSubpathPoint(sub, sub.count - 1);
        }
        if (sub.flags & PATH_CLOSE) stroke.To(figureStart);
    }
}
