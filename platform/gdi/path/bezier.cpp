// Midpoint subdivision with 8 more fraction bits than the fill units, so the halvings do not
// pile up rounding. A cubic strays from its chord by at most 3/4 of its largest second
// difference in each coordinate, so pieces are split until that bound, taken across both
// coordinates (times the square root of 2), is within the tolerance.
#include "bezier.h"

#include "dash_wrap.h"
#include "path.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <new>
#include <unordered_map>

#include "platform/work_count.h"

namespace {

constexpr int kMaxDepth = 16;
constexpr int kExtraBits = 8;
constexpr int64_t kTolerance = BEZIER_TOLERANCE << kExtraBits;

#ifdef FAX_WORK_COUNTERS
thread_local uint64_t made = 0;
#endif

void Made(std::vector<FillPoint>& out, FillPoint p)
{
    out.push_back(p);
    WORK_COUNT(++made);
}

inline int64_t Half(int64_t v)
{
    return v >= 0 ? v / 2 : -((-v) / 2);  // symmetric, so a mirrored curve flattens mirrored
}

// 17 d <= 16 x the tolerance for the largest second difference d (3/4 * sqrt(2) < 17/16): each
// difference e within the largest whole bound of that, e + bound being unsigned within 2 x bound.
[[gnu::always_inline]] inline bool Flat(const FillPoint (&p)[4])
{
    constexpr int64_t bound = 16 * kTolerance / 17;
    auto within = [](int64_t e) { return int(uint64_t(e + bound) <= uint64_t(2 * bound)); };  // all four, no branch
    return (within(p[0].x - 2 * p[1].x + p[2].x) & within(p[0].y - 2 * p[1].y + p[2].y) &
            within(p[1].x - 2 * p[2].x + p[3].x) & within(p[1].y - 2 * p[2].y + p[3].y)) != 0;
}

FillPoint Mid(FillPoint a, FillPoint b) { return {a.x + Half(b.x - a.x), a.y + Half(b.y - a.y)}; }

// A rectangle in subdivision units.
struct Box {
    int64_t left, top, right, bottom;
};

bool Outside(const FillPoint (&p)[4], const Box* cull)
{
    if (!cull) return false;
    auto all = [&](auto test) { return test(p[0]) && test(p[1]) && test(p[2]) && test(p[3]); };
    return all([&](FillPoint q) { return q.x < cull->left; }) || all([&](FillPoint q) { return q.x > cull->right; }) ||
           all([&](FillPoint q) { return q.y < cull->top; }) || all([&](FillPoint q) { return q.y > cull->bottom; });
}

// back to fill units, rounding to nearest
FillPoint End(const FillPoint (&p)[4])
{
    constexpr int64_t half = int64_t{1} << (kExtraBits - 1);
    return {(p[3].x + half) >> kExtraBits, (p[3].y + half) >> kExtraBits};
}

[[gnu::always_inline]] inline void Split(const FillPoint (&p)[4], FillPoint (&left)[4], FillPoint (&right)[4])
{
    FillPoint ab = Mid(p[0], p[1]), bc = Mid(p[1], p[2]), cd = Mid(p[2], p[3]);
    FillPoint abc = Mid(ab, bc), bcd = Mid(bc, cd);
    FillPoint m = Mid(abc, bcd);
    left[0] = p[0], left[1] = ab, left[2] = abc, left[3] = m;
    right[0] = m, right[1] = bcd, right[2] = cd, right[3] = p[3];
}

void Subdivide(const FillPoint (&p)[4], int depth, std::vector<FillPoint>& out, const Box* cull)
{
    if (depth >= kMaxDepth || Flat(p) || Outside(p, cull)) {
        Made(out, End(p));
        return;
    }
    FillPoint left[4], right[4];
    Split(p, left, right);
    Subdivide(left, depth + 1, out, cull);
    Subdivide(right, depth + 1, out, cull);
}

// A walk over a piece is a pure function of the piece's points, its depth and the walk's state
// on entry, and every band of a page walks the same pieces from the same states (the points a
// band keeps and those it only walks are the same sequence), so the state on leaving is kept for
// the pieces that cost much: those whose subtree can hold more than a handful of points. Later
// bands then step over a far curve in a few lookups, with the very same arithmetic's result.
constexpr int kRememberedDepth = 10;  // pieces deeper hold at most 64 points: walked again
constexpr int kMeasuredInnerDepth = 5;  // inside a far piece, its parts down to this depth are kept too
constexpr size_t kRememberedPieces = size_t{1} << 16;  // at most; the whole memory is forgotten when full

struct PieceKey {
    FillPoint p[4];
    FillPoint within;  // the first point's place inside its pixel
    int depth;
    bool pixelSteps;
    double period, phase, length;
    FillPoint last;
    bool operator==(const PieceKey& o) const
    {
        for (int i = 0; i < 4; ++i)
            if (p[i].x != o.p[i].x || p[i].y != o.p[i].y) return false;
        return within.x == o.within.x && within.y == o.within.y && depth == o.depth && pixelSteps == o.pixelSteps &&
               period == o.period && phase == o.phase && length == o.length && last.x == o.last.x && last.y == o.last.y;
    }
};

struct PieceHash {
    size_t operator()(const PieceKey& k) const
    {
        uint64_t h = 1469598103934665603u;
        auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211u + (h >> 29); };
        for (const FillPoint& q : k.p) mix(uint64_t(q.x)), mix(uint64_t(q.y));
        mix(uint64_t(k.within.x)), mix(uint64_t(k.within.y));
        mix(uint64_t(k.depth));
        mix(std::bit_cast<uint64_t>(k.phase));
        mix(std::bit_cast<uint64_t>(k.length));
        mix(uint64_t(k.last.x)), mix(uint64_t(k.last.y));
        return size_t(h);
    }
};

struct PieceEnd {
    double phase, length;
    FillPoint last;
};

thread_local std::unordered_map<PieceKey, PieceEnd, PieceHash> remembered;
#ifdef FAX_WORK_COUNTERS
thread_local uint64_t measured = 0;
#endif

// Keyed relative to the piece's first point and by where that point lies inside its pixel: a band
// of a page moves the figure by whole pixels, and the walk's arithmetic (differences of points,
// subdivision by halved differences, rounding at whole fill units and, for pixel steps, at whole
// pixels) gives the same phase and length wherever the piece stands within whole pixels. Another
// figure's piece of the same shape elsewhere inside its pixel rounds otherwise.
FillPoint Less(FillPoint a, FillPoint b) { return {a.x - b.x, a.y - b.y}; }
FillPoint More(FillPoint a, FillPoint b) { return {a.x + b.x, a.y + b.y}; }
// The walk's points are fill units, the pieces' finer: a fill-unit origin that moves with the piece.
FillPoint Coarse(FillPoint p) { return {p.x >> kExtraBits, p.y >> kExtraBits}; }

PieceKey KeyOf(const FillPoint (&p)[4], int depth, const DashWalk& walk)
{
    constexpr int64_t pixel = int64_t{1} << (FILL_SHIFT + kExtraBits);
    return {{{0, 0}, Less(p[1], p[0]), Less(p[2], p[0]), Less(p[3], p[0])},
            {p[0].x & (pixel - 1), p[0].y & (pixel - 1)},
            depth,
            walk.pixelSteps,
            walk.period,
            walk.phase,
            walk.length,
            Less(walk.last, Coarse(p[0]))};
}

bool Recall(const FillPoint (&p)[4], int depth, DashWalk& walk)
{
    if (depth > kRememberedDepth || remembered.empty()) return false;
    const auto it = remembered.find(KeyOf(p, depth, walk));
    if (it == remembered.end()) return false;
    walk.phase = it->second.phase;
    walk.length = it->second.length;
    walk.last = More(it->second.last, Coarse(p[0]));
    return true;
}

void Remember(const FillPoint& origin, const PieceKey& key, const DashWalk& walk)
{
    if (key.depth > kRememberedDepth) return;
    try {
        if (remembered.size() >= kRememberedPieces) remembered.clear();
        remembered.try_emplace(key, PieceEnd{walk.phase, walk.length, Less(walk.last, Coarse(origin))});
    } catch (const std::bad_alloc&) {
        remembered.clear();  // memory is only a shortcut here
    }
}

// The length of the step from `a` to `b` as the stroker measures it (see DashWalk).
template <bool kPixelSteps>
double DashStep(FillPoint a, FillPoint b)
{
    if constexpr (kPixelSteps) {
        // whole numbers, so the sums are exact
        const POINT from = PathRoundToDevice(a), to = PathRoundToDevice(b);
        return double(std::max(std::llabs(int64_t{to.x} - from.x), std::llabs(int64_t{to.y} - from.y)));
    } else {
        // As the stroker measures: each point in device pixels, then the difference.
        const double dx = double(b.x) / FILL_ONE - double(a.x) / FILL_ONE;
        const double dy = double(b.y) / FILL_ONE - double(a.y) / FILL_ONE;
        return std::hypot(dx, dy);
    }
}

// The points an uncut subdivision of the piece would make, walked in their order and not kept:
// the pieces waiting are on a stack of the subdivision's depth, the last levels are unrolled, and
// the walk's state stays in locals, so a far curve's 65,536 pieces cost their arithmetic alone.
// Every step is DashWalkTo's, operation for operation.
template <bool kPixelSteps>
struct FarWalk {
    // The ends are gathered a few dozen at a time and their steps measured together before the
    // phase is carried over them: the measures do not wait on one another, only the phase's sums do.
    static constexpr size_t kGathered = 64;
    explicit FarWalk(const DashWalk& walk)
        : wrap(DashWrapOf(walk.period)), phase(walk.phase), length(walk.length), last(walk.last), tail(walk.last)
    {}
    DashWrap wrap;
    double phase, length;
    FillPoint last, tail;  // the last point walked, and the last gathered
    size_t gathered = 0;
    uint64_t pieces = 0;
    FillPoint ends[kGathered];
    double steps[kGathered];
    DashWrapStep multiples[kGathered];

    [[gnu::noinline]] void Carry()
    {
        for (size_t i = 0; i < gathered; ++i) {
            steps[i] = DashStep<kPixelSteps>(last, ends[i]);
            last = ends[i];
        }
        for (size_t i = 0; i < gathered; ++i) multiples[i] = DashWrapStepOf(wrap, steps[i]);
        for (size_t i = 0; i < gathered; ++i) {
            phase = DashWrapAfter(wrap, phase, steps[i], multiples[i]);
            length += steps[i];
        }
        gathered = 0;
    }

    [[gnu::always_inline]] void Piece(const FillPoint (&p)[4])
    {
        ++pieces;
        const FillPoint end = End(p);
        if (end.x == tail.x && end.y == tail.y) return;  // the stroker drops repeated points
        ends[gathered++] = end;
        tail = end;
        if (gathered == kGathered) Carry();
    }

    // A piece `levels` above the deepest, its subdivision unrolled.
    template <int kLevels>
    [[gnu::always_inline]] void Bottom(const FillPoint (&p)[4])
    {
        if constexpr (kLevels == 0) {
            Piece(p);
        } else {
            if (Flat(p)) {
                Piece(p);
                return;
            }
            FillPoint left[4], right[4];
            Split(p, left, right);
            Bottom<kLevels - 1>(left);
            Bottom<kLevels - 1>(right);
        }
    }
};

constexpr int kUnrolledLevels = 3;

template <bool kPixelSteps>
void WalkPieces(const FillPoint (&p)[4], int depth, DashWalk& walk)
{
    FarWalk<kPixelSteps> w(walk);
    struct Waiting {
        FillPoint p[4];
        int depth;
    };
    Waiting stack[kMaxDepth + 1];
    size_t waiting = 0;
    FillPoint piece[4] = {p[0], p[1], p[2], p[3]};
    for (;;) {
        const int levels = kMaxDepth - depth;
        const bool whole = levels <= kUnrolledLevels || Flat(piece);
        if (whole) {
            static_assert(kUnrolledLevels == 3);
            if (levels <= 0) w.template Bottom<0>(piece);
            else if (levels == 1) w.template Bottom<1>(piece);
            else if (levels == 2) w.template Bottom<2>(piece);
            else if (levels == 3) w.template Bottom<3>(piece);
            else w.Piece(piece);  // flat
            if (waiting == 0) break;
            const Waiting& next = stack[--waiting];
            std::copy(next.p, next.p + 4, piece);
            depth = next.depth;
            continue;
        }
        Waiting& right = stack[waiting++];
        FillPoint left[4];
        Split(piece, left, right.p);
        right.depth = ++depth;
        std::copy(left, left + 4, piece);
    }
    w.Carry();
    walk.phase = w.phase;
    walk.length = w.length;
    walk.last = w.last;
    WORK_COUNT(measured += w.pieces);
}

// The same, pieces near the top of a far curve being remembered for later bands.
void Measure(const FillPoint (&p)[4], int depth, DashWalk& walk, bool keep)
{
    if (!keep) {
        if (walk.pixelSteps) WalkPieces<true>(p, depth, walk);
        else WalkPieces<false>(p, depth, walk);
        return;
    }
    if (Recall(p, depth, walk)) return;
    if (depth >= kMaxDepth || Flat(p)) {
        WORK_COUNT(++measured);
        DashWalkTo(walk, End(p));
        return;
    }
    const bool kept = keep && depth <= kRememberedDepth;
    PieceKey key{};
    if (kept) key = KeyOf(p, depth, walk);
    FillPoint left[4], right[4];
    Split(p, left, right);
    const bool inner = depth < kMeasuredInnerDepth;
    Measure(left, depth + 1, walk, inner);
    Measure(right, depth + 1, walk, inner);
    if (kept) Remember(p[0], key, walk);
}

void SubdivideDashed(const FillPoint (&p)[4], int depth, std::vector<FillPoint>& out, const Box& cull, DashWalk& walk,
                     std::vector<std::pair<size_t, double>>& phases)
{
    if (depth >= kMaxDepth || Flat(p)) {
        Made(out, End(p));
        DashWalkTo(walk, out.back());
        return;
    }
    if (Outside(p, &cull)) {
        // Every point inside lies beyond the cull on the same side, so no segment between them
        // shows and only the pattern's phase at the end matters.
        Measure(p, depth, walk, true);
        Made(out, End(p));
        phases.push_back({out.size() - 1, walk.phase});
        return;
    }
    const bool kept = depth <= kRememberedDepth;
    PieceKey key{};
    if (kept) key = KeyOf(p, depth, walk);
    FillPoint left[4], right[4];
    Split(p, left, right);
    SubdivideDashed(left, depth + 1, out, cull, walk, phases);
    SubdivideDashed(right, depth + 1, out, cull, walk, phases);
    if (kept) Remember(p[0], key, walk);  // another band may find the whole piece outside
}

FillPoint Fine(FillPoint p) { return {p.x << kExtraBits, p.y << kExtraBits}; }

Box CullBox(const RECT& cull)
{
    // One pixel of margin, so that rounding never moves a kept piece's neighbour inside.
    constexpr int64_t unit = int64_t{1} << (FILL_SHIFT + kExtraBits);
    return {(int64_t(cull.left) - 1) * unit, (int64_t(cull.top) - 1) * unit, (int64_t(cull.right) + 1) * unit,
            (int64_t(cull.bottom) + 1) * unit};
}

}  // namespace

#ifdef FAX_WORK_COUNTERS
uint64_t BezierPointsMade() { return made; }

uint64_t BezierPiecesMeasured() { return measured; }
#endif

void DashWalkTo(DashWalk& walk, FillPoint p)
{
    if (p.x == walk.last.x && p.y == walk.last.y) return;  // the stroker drops repeated points
    const double length = walk.pixelSteps ? DashStep<true>(walk.last, p) : DashStep<false>(walk.last, p);
    walk.phase = DashWrapSum(DashWrapOf(walk.period), walk.phase + length);
    walk.length += length;
    walk.last = p;
}

bool BezierFlatten(const FillPoint (&p)[4], std::vector<FillPoint>& out, const RECT* cull)
{
    try {
        Box box{};
        if (cull) box = CullBox(*cull);
        const FillPoint fine[4] = {Fine(p[0]), Fine(p[1]), Fine(p[2]), Fine(p[3])};
        Subdivide(fine, 0, out, cull ? &box : nullptr);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool BezierFlattenDashed(const FillPoint (&p)[4], std::vector<FillPoint>& out, const RECT& cull, DashWalk& walk,
                         std::vector<std::pair<size_t, double>>& phases)
{
    try {
        const Box box = CullBox(cull);
        const FillPoint fine[4] = {Fine(p[0]), Fine(p[1]), Fine(p[2]), Fine(p[3])};
        SubdivideDashed(fine, 0, out, box, walk, phases);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
