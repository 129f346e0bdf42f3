// The scan converter lists the edges yet to start by their starting row (a counting sort into the
// links of the table's edges, which are the converter's while it runs) and keeps the active edges
// in an array in x order. Each row starts the edges listed for it by one merge, writes the spans
// the fill rule gives while it steps the edges, and restores the x order by neighbour moves, which
// are few because the order changes little from one row to the next.
//
// Edges that cross one another on most rows (a random polygon's, many to a pixel of the row)
// would cost a sort a row. Once they are that many, they are kept in no order: each row adds
// their windings into a count per pixel column and writes the runs the sums give, at the cost of
// the edges and the row's width, and the x order comes back with one sort when few are left.
// While so many are active, their stepping terms are copied out of the table into packed records
// of 24 bytes, a field to an array, walked front to back: a row reads a third of the bytes it would
// through the 72-byte edges, in the order memory holds them, and steps several edges an
// instruction.
#include "engine/raster/polygon_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/common/byte_order.h"
#include "engine/common/render_heap.h"
#include "engine/raster/band_surface.h"
#include "platform/work_count.h"

void EdgeAdvance(const Edge* edge, EdgeState* state, int64_t k)
{
    if (k <= 0) return;
    // Done in 64 bits: k and the coordinates come from the page and may span the whole range.
    int64_t x = state->x + int64_t{edge->xStep} * k - state->correction;
    int64_t error = state->error;
    if (edge->dy > 0) {
        int64_t t = int64_t{edge->remainder} * k + edge->dy + error - 1;
        x += edge->xDirection * (t / edge->dy);
        error = t % edge->dy - edge->dy + 1;
    }
    state->y = static_cast<int32_t>(state->y + k);
    state->x = static_cast<int32_t>(x);
    state->correction = 0;
    state->error = static_cast<int32_t>(error);
}

namespace {

// The starting-row lists cover a window of this many rows at a time; a taller surface takes one
// more pass over the table per window.
constexpr int32_t kWindowRows = 4096;
// Active edges held on the stack; a row with more moves them into the table's own links.
constexpr size_t kStackSlots = 2048;
// New edges of one row are sorted and merged this many at a time.
constexpr size_t kJoinBatch = 256;
// Rows sorted whole, after one whose neighbour moves ran past their bound, before neighbour moves
// are tried again.
constexpr int kWholeRows = 8;
// Active edges are left unordered, and rows counted by columns, while there are at least one for
// this many pixels of the row.
constexpr size_t kColumnsPerEdge = 16;
// Packed edges ending on one row whose places are kept; a row where more end looks for them.
constexpr size_t kEndingSlots = 1024;

#ifdef FAX_WORK_COUNTERS
// Comparisons and moves spent keeping the active edges in x order, on this thread.
thread_local uint64_t tOrderWork = 0;
// Edge-rows walked through the table's edges and through packed records, on this thread.
thread_local PolygonScanRows tRows = {0, 0};
#endif

// Where the active edges stand: slot i of an array on the stack, or the link of the table's
// edge i (a table of n edges never has more than n active, and the links are the converter's).
struct StackSlots {
    Edge** at;
    Edge*& operator[](size_t i) const { return at[i]; }
};
struct TableSlots {
    Edge* at;
    Edge*& operator[](size_t i) const { return at[i].next; }
};

// One active edge while rows are counted by columns: its stepping state and terms. The sign bits
// of two fields carry the edge's x direction and winding (every edge's are +1 or -1 when rows are
// counted this way, and dy and the bottom row are not negative).
struct PackedEdge {
    int32_t x;
    int32_t error;
    int32_t xStep;
    int32_t remainder;
    int32_t dyDirection;  // dy, or ~dy for an edge running left
    int32_t bottomWinding;  // the row below the edge, or ~that row for a winding of -1
};
static_assert(sizeof(PackedEdge) == 24);

// The packed records of the active edges, a field to an array, so that a row's steps run over
// plain arrays of numbers, several edges an instruction.
struct PackedEdges {
    int32_t* x;
    int32_t* error;
    int32_t* xStep;
    int32_t* remainder;
    int32_t* dyDirection;
    int32_t* bottomWinding;

    void Set(size_t i, const PackedEdge& e) const
    {
        x[i] = e.x;
        error[i] = e.error;
        xStep[i] = e.xStep;
        remainder[i] = e.remainder;
        dyDirection[i] = e.dyDirection;
        bottomWinding[i] = e.bottomWinding;
    }
    PackedEdge Get(size_t i) const
    {
        return PackedEdge{x[i], error[i], xStep[i], remainder[i], dyDirection[i], bottomWinding[i]};
    }
};

// -1 for a field that holds ~v, else 0; the field's v; +1 or -1 from the sign.
inline int32_t SignMask(int32_t field) { return field >> 31; }
inline int32_t Unsigned(int32_t field) { return field ^ SignMask(field); }
inline int32_t Sign(int32_t field) { return SignMask(field) | 1; }

struct Scan {
    Edge* edges;
    uint32_t count;
    int32_t height;
    int32_t windowTop;  // the first row of the current window
    uint32_t waiting;  // edges listed in the window and not yet started
    uint32_t started;  // edges started so far
    uint32_t windowFirst;  // where the window's list begins
    uint32_t rowEnds[kWindowRows];  // where each row's part of the list ends
    size_t active;
    int wholeRows;  // rows still to be sorted whole without neighbour moves first
    bool inTable;  // the active edges stand in the table's links
    bool unordered;  // the active edges are in no order and rows are counted by columns
    int32_t width;
    bool winding;  // the fill rule is winding
    bool cannotCount;  // rows cannot be counted by columns in this fill (see CountColumns)
    int32_t* columns;  // width + 1 sums of windings by column, all 0 between rows; or null
    // While rows are counted by columns the active edges are the first `active` of these; the
    // last `joined` of them started on this row, were counted on it when they joined, and stand
    // already on the next row. joinedEnd is the rightmost column they were counted in.
    void* packedBlock;
    PackedEdges packed;
    size_t joined;
    int32_t joinedEnd;
    // Edges of the converter's own for the few active edges left when rows go back to x order.
    Edge* spare;
    Edge* stack[kStackSlots];
    uint32_t ending[kEndingSlots];  // where the packed edges ending on a row stand, in order
};

// Whether an edge's terms go into a packed record as they are.
bool Packable(const Edge* edge)
{
    return edge->dy >= 0 && (edge->xDirection == 1 || edge->xDirection == -1) &&
           (edge->winding == 1 || edge->winding == -1) && edge->bottom.y >= 0;
}

PackedEdge Pack(const Edge* edge, const EdgeState& at)
{
    return PackedEdge{at.x,
                      at.error,
                      edge->xStep,
                      edge->remainder,
                      edge->xDirection < 0 ? ~edge->dy : edge->dy,
                      edge->winding < 0 ? ~edge->bottom.y : edge->bottom.y};
}

// The column an x is counted in: those left of the row in column 0, those right of it in the one
// past the end.
inline int32_t ColumnOf(int32_t x, int32_t width) { return x < 0 ? 0 : (x > width ? width : x); }

bool Kept(const Edge* edge, int32_t height);

// Whether the edges are many enough for rows counted by columns, with memory for the counts, the
// packed records and the spare edges, and every edge fit for a packed record. Any of these
// missing leaves the rows in x order, which costs more but gives the same pixels.
bool CountColumns(Scan& s, size_t edges)
{
    if (edges * kColumnsPerEdge < size_t(s.width)) return false;
    if (s.columns == nullptr) {
        if (s.cannotCount) return false;
        s.cannotCount = true;  // until everything is there
        s.packedBlock = RenderAlloc(sizeof(PackedEdge) * size_t{s.count});
        if (s.packedBlock == nullptr) return false;
        int32_t* fields = static_cast<int32_t*>(s.packedBlock);
        s.packed = PackedEdges{fields,
                               fields + s.count,
                               fields + 2 * size_t{s.count},
                               fields + 3 * size_t{s.count},
                               fields + 4 * size_t{s.count},
                               fields + 5 * size_t{s.count}};
        for (uint32_t i = 0; i < s.count; ++i)
            if (Kept(&s.edges[i], s.height) && !Packable(&s.edges[i])) return false;
        // Rows go back to x order with fewer edges than one for kColumnsPerEdge pixels.
        s.spare = static_cast<Edge*>(RenderAlloc(sizeof(Edge) * (size_t(s.width) / kColumnsPerEdge + 1)));
        if (s.spare == nullptr) return false;
        s.columns = static_cast<int32_t*>(RenderAlloc(sizeof(int32_t) * (size_t(s.width) + 1)));
        if (s.columns == nullptr) return false;
        std::fill(s.columns, s.columns + s.width + 1, 0);
        s.cannotCount = false;
    }
    return true;
}

// Rows counted by columns from here: the active edges, all on this row's state with nothing to
// undo, are copied into packed records.
template <class Slots>
void PackActive(Scan& s, Slots slots)
{
    for (size_t i = 0; i < s.active; ++i) s.packed.Set(i, Pack(slots[i], slots[i]->current));
    s.joined = 0;
    s.joinedEnd = 0;
    s.inTable = false;
    s.unordered = true;
}

// The row a kept edge starts on: nothing above row 0 is written, so an edge reaching above it
// starts there, on its own stepping grid.
bool Kept(const Edge* edge, int32_t height)
{
    return edge->bottom.y > edge->top.y && edge->bottom.y > 0 && edge->top.y < height;
}
int32_t StartRow(const Edge* edge) { return std::max(edge->top.y, 0); }

// Lists the kept edges starting in the window from `top`, by starting row (each row's in table
// order), in the links of the table's edges from the first not yet started on: the edges started
// so far are at least as many as the active ones, whose links those before it may hold. Returns
// the first starting row below the window, or the surface height when there is none.
int32_t ListWindow(Scan& s, int32_t top)
{
    s.windowTop = top;
    const int32_t rows = std::min(kWindowRows, s.height - top);
    std::fill(s.rowEnds, s.rowEnds + rows, 0u);
    int32_t below = s.height;
    for (uint32_t i = 0; i < s.count; ++i) {
        const Edge* edge = &s.edges[i];
        if (!Kept(edge, s.height)) continue;
        const int32_t row = StartRow(edge) - top;
        if (row < 0) continue;
        if (row >= rows) {
            below = std::min(below, row + top);
            continue;
        }
        ++s.rowEnds[row];
    }
    // Counts to starts; placing each edge moves its row's start on, to the row's end.
    uint32_t at = s.started;
    s.windowFirst = at;
    for (int32_t row = 0; row < rows; ++row) {
        const uint32_t n = s.rowEnds[row];
        s.rowEnds[row] = at;
        at += n;
    }
    s.waiting = at - s.started;
    for (uint32_t i = 0, left = s.waiting; i < s.count && left > 0; ++i) {
        Edge* edge = &s.edges[i];
        if (!Kept(edge, s.height)) continue;
        const int32_t row = StartRow(edge) - top;
        if (row < 0 || row >= rows) continue;
        s.edges[s.rowEnds[row]++].next = edge;
        --left;
    }
    return below;
}

uint32_t RowFirst(const Scan& s, int32_t row) { return row == 0 ? s.windowFirst : s.rowEnds[row - 1]; }
bool RowStarts(const Scan& s, int32_t y) { return s.rowEnds[y - s.windowTop] != RowFirst(s, y - s.windowTop); }

void MoveToTable(Scan& s)
{
    for (size_t i = 0; i < s.active; ++i) s.edges[i].next = s.stack[i];
    s.inTable = true;
}

// Sorts slots [0, n) by x in place, without memory of its own, in n log n comparisons whatever the
// order: edges that cross one another many times a row cost a sort's worth, not a move a crossing.
template <class Slots>
void SortByX(Slots slots, size_t n)
{
    [[maybe_unused]] uint64_t work = 0;
    const auto siftDown = [&](size_t root, size_t end) {
        for (;;) {
            size_t child = 2 * root + 1;
            if (child >= end) return;
            WORK_COUNT(++work);
            if (child + 1 < end && slots[child]->current.x < slots[child + 1]->current.x) ++child;
            WORK_COUNT(++work);
            if (!(slots[root]->current.x < slots[child]->current.x)) return;
            Edge* t = slots[root];
            slots[root] = slots[child];
            slots[child] = t;
            root = child;
        }
    };
    for (size_t i = n / 2; i-- > 0;) siftDown(i, n);
    for (size_t end = n; end > 1; --end) {
        Edge* t = slots[0];
        slots[0] = slots[end - 1];
        slots[end - 1] = t;
        siftDown(0, end - 1);
    }
    WORK_COUNT(tOrderWork += work);
}

// Merges the sorted new edges into the sorted active ones from the back.
template <class Slots>
void MergeActive(Scan& s, Slots slots, Edge* const* batch, size_t k)
{
    size_t i = s.active, j = k, p = s.active + k;
    WORK_COUNT(tOrderWork += s.active + k);
    while (j > 0) {
        if (i > 0 && slots[i - 1]->current.x > batch[j - 1]->current.x) slots[--p] = slots[--i];
        else slots[--p] = batch[--j];
    }
    s.active += k;
}

void MergeBatch(Scan& s, Edge* const* batch, size_t k)
{
    if (!s.inTable && s.active + k > kStackSlots) MoveToTable(s);
    if (s.inTable) MergeActive(s, TableSlots{s.edges}, batch, k);
    else MergeActive(s, StackSlots{s.stack}, batch, k);
}

// The walk counts the rows itself; an active edge's y says instead whether its steps move it: a
// vertical side, with no correction to undo and no error to carry, keeps its state.
int32_t Moves(const Edge* edge, const EdgeState& c)
{
    return (edge->xStep | edge->remainder | c.correction) != 0 || c.error > 0;
}

// An edge starting on row y while rows are counted by columns: counted on row y at once, and
// packed on its state of the next row, where the row's walk finds it (its correction, which only
// its first step undoes, needs no room in the record).
void JoinCounted(Scan& s, const Edge* edge, int32_t y)
{
    EdgeState c = edge->top;
    if (c.y < 0) EdgeAdvance(edge, &c, -int64_t{c.y});
    const int32_t column = ColumnOf(c.x, s.width);
    s.columns[column] += s.winding ? edge->winding : 1;
    s.joinedEnd = std::max(s.joinedEnd, column);
    WORK_COUNT(++tRows.table);
    if (y + 1 >= edge->bottom.y) return;
    EdgeStep(edge, &c);
    s.packed.Set(s.active++, Pack(edge, c));
    ++s.joined;
}

// Starts the edges listed for row y, in x order among the active ones.
void JoinRow(Scan& s, int32_t y)
{
    Edge* batch[kJoinBatch];
    size_t k = 0;
    const uint32_t first = RowFirst(s, y - s.windowTop), end = s.rowEnds[y - s.windowTop];
    // A merge writes the links of the table's first edges up to the active count, which stays
    // below the links still to be read here.
    s.waiting -= end - first;
    s.started = end;
    // Many edges starting on one row (a band's first row under a path of many edges) would cost a
    // merge through every active edge a batch: they are added at the end and all sorted at once.
    const bool many = end - first > kJoinBatch;
    if (many && !s.unordered && CountColumns(s, s.active + (end - first))) {
        if (s.inTable) PackActive(s, TableSlots{s.edges});
        else PackActive(s, StackSlots{s.stack});
    }
    if (s.unordered) {
        for (uint32_t i = first; i < end; ++i) JoinCounted(s, s.edges[i].next, y);
        return;
    }
    if (many && !s.inTable && s.active + (end - first) > kStackSlots) MoveToTable(s);
    for (uint32_t i = first; i < end; ++i) {
        Edge* edge = s.edges[i].next;
        EdgeState& c = edge->current;
        c = edge->top;
        if (c.y < 0) EdgeAdvance(edge, &c, -int64_t{c.y});
        c.y = Moves(edge, c);
        if (many) {
            if (!s.inTable && s.active == kStackSlots) MoveToTable(s);
            if (s.inTable) s.edges[s.active++].next = edge;
            else s.stack[s.active++] = edge;
            continue;
        }
        // A row's edges come in table order, mostly left to right already.
        size_t at = k++;
        for (; at > 0 && batch[at - 1]->current.x > edge->current.x; --at) batch[at] = batch[at - 1];
        batch[at] = edge;
        if (k == kJoinBatch) {
            MergeBatch(s, batch, k);
            k = 0;
        }
    }
    if (k > 0) MergeBatch(s, batch, k);
    if (many) {
        if (s.inTable) SortByX(TableSlots{s.edges}, s.active);
        else SortByX(StackSlots{s.stack}, s.active);
    }
}

// Rows are big-endian 32-bit words, the first pixel in the most significant bit.
template <int Operation>
void MaskWord(uint8_t* p, uint32_t mask)
{
    const uint32_t v = LoadBE32(p);
    StoreBE32(p, Operation == SCAN_SET ? v | mask : v & ~mask);
}

// Inversion flips the span's pixels one at a time.
void InvertSpan(uint8_t* row, int32_t x0, int32_t x1)
{
    for (int32_t x = x0; x < x1; ++x) row[x >> 3] ^= static_cast<uint8_t>(0x80u >> (x & 7));
}

// Writes a row's spans [x0, x1), which come left to right and do not overlap: set and clear a
// word at a time, the first and last words of a span through masks and those between whole; a
// word holding no pixel of a span is not touched. The last word a span ends in is held back while
// the next spans land in it too, so that the small shapes of a line of text, several to a word,
// cost one read and write of each word.
template <int Operation>
struct RowWriter {
    uint8_t* row;
    int32_t width;
    int32_t word = -1;  // the word held back, -1 for none
    uint32_t bits = 0;  // its pixels in the spans so far

    void Flush()
    {
        if (word >= 0) MaskWord<Operation>(row + 4 * word, bits);
    }

    void Span(int32_t x0, int32_t x1)
    {
        if constexpr (Operation == SCAN_SET || Operation == SCAN_CLEAR || Operation == SCAN_INVERT) {
            if (__builtin_expect(x0 < 0 || x1 > width, 0)) {
                x0 = std::max(x0, 0);
                x1 = std::min(x1, width);
            }
            if (x0 >= x1) return;
            if constexpr (Operation == SCAN_INVERT) {
                InvertSpan(row, x0, x1);
            } else {
                const int32_t first = x0 >> 5, last = (x1 - 1) >> 5;
                const uint32_t startMask = 0xFFFFFFFFu >> (x0 & 31);
                const uint32_t endMask = 0xFFFFFFFFu << (31 - ((x1 - 1) & 31));  // the bits before x1 in its word
                if (first != word) {
                    Flush();
                    word = first;
                    bits = 0;
                }
                if (first == last) {
                    bits |= startMask & endMask;
                    return;
                }
                MaskWord<Operation>(row + 4 * first, bits | startMask);
                if (last > first + 1)
                    std::memset(row + 4 * (first + 1), Operation == SCAN_SET ? 0xFF : 0x00,
                                4 * static_cast<size_t>(last - first - 1));
                word = last;
                bits = endMask;
            }
        }
    }

    void Finish()
    {
        if constexpr (Operation == SCAN_SET || Operation == SCAN_CLEAR) Flush();
    }
};

// Few are left: back to x order, the edges' states and terms in the spare edges.
void Unpack(Scan& s)
{
    const bool inTable = s.active > kStackSlots;
    for (size_t i = 0; i < s.active; ++i) {
        const PackedEdge p = s.packed.Get(i);
        Edge& e = s.spare[i];
        e = Edge{};
        e.xStep = p.xStep;
        e.remainder = p.remainder;
        e.dy = Unsigned(p.dyDirection);
        e.xDirection = static_cast<int8_t>(Sign(p.dyDirection));
        e.winding = static_cast<int8_t>(Sign(p.bottomWinding));
        e.bottom.y = Unsigned(p.bottomWinding);
        e.current = EdgeState{p.x, 0, 0, p.error};
        e.current.y = Moves(&e, e.current);
        if (inTable) s.edges[i].next = &e;
        else s.stack[i] = &e;
    }
    s.inTable = inTable;
    s.unordered = false;
    if (inTable) SortByX(TableSlots{s.edges}, s.active);
    else SortByX(StackSlots{s.stack}, s.active);
}

// One row: the spans of the active edges under the fill rule (alternate: first to second, third
// to fourth, ...; winding: from each edge after which the running sum is not 0 to the next edge),
// written while the edges step to the next row and those ending here leave; then the x order.
// An edge left without a partner (an open outline) draws nothing.
// The same for unordered edges: each edge's winding (under alternate, 1) is added to the count of
// its column (those left of the row to column 0, those right of it to the one past the end), and
// a pixel is inside when the sum of the counts up to its column says so: the edges at or left of
// it are those before it in x order. Nothing is inside from the rightmost edge on.
template <bool Winding, int Operation>
void ScanRowByColumns(Scan& s, int32_t y, uint8_t* row, int32_t width)
{
    PackedEdges packed = s.packed;
    const size_t joined = s.joined, counted = s.active - joined;
    const int32_t nextRow = y + 1;
    int32_t* columns = s.columns;
    int32_t end = s.joinedEnd;  // the rightmost edge's column
    size_t ending = 0;
    for (size_t i = 0; i < counted; ++i) {
        const int32_t column = ColumnOf(packed.x[i], width);
        columns[column] += Winding ? Sign(packed.bottomWinding[i]) : 1;
        end = std::max(end, column);
        if (__builtin_expect(nextRow >= Unsigned(packed.bottomWinding[i]), 0)) {
            if (ending < kEndingSlots) s.ending[ending] = uint32_t(i);
            ++ending;
        }
    }
    // The step of EdgeStep, without branches on the error (its carry is as likely as not), on
    // every edge, also those that end here and leave below; in unsigned numbers, which give the
    // same bits and cannot overflow.
    {
        uint32_t* __restrict x = reinterpret_cast<uint32_t*>(packed.x);
        int32_t* __restrict errors = packed.error;
        const int32_t* __restrict xStep = packed.xStep;
        const int32_t* __restrict remainder = packed.remainder;
        const int32_t* __restrict dyDirection = packed.dyDirection;
        for (size_t i = 0; i < counted; ++i) {
            const uint32_t error = uint32_t(errors[i]) + uint32_t(remainder[i]);
            const uint32_t carry = -uint32_t(int32_t(error) > 0);
            x[i] += uint32_t(xStep[i]) + (uint32_t(Sign(dyDirection[i])) & carry);
            errors[i] = int32_t(error - (uint32_t(Unsigned(dyDirection[i])) & carry));
        }
    }
    // The order of the records means nothing here: an edge that ends takes the last one's place,
    // and the edges that joined on this row fill the places left at the end. Taken from the back,
    // the last record is never one that ends.
    size_t n = counted;
    if (ending <= kEndingSlots) {
        for (size_t k = ending; k-- > 0;) {
            const size_t i = s.ending[k];
            if (i != --n) packed.Set(i, packed.Get(n));
        }
        ending = 0;
    }
    for (size_t i = 0; ending > 0 && i < n;) {
        if (nextRow < Unsigned(packed.bottomWinding[i])) {
            ++i;
            continue;
        }
        packed.Set(i, packed.Get(--n));
        --ending;
    }
    for (size_t k = 0, moved = std::min(counted - n, joined); k < moved; ++k)
        packed.Set(n + k, packed.Get(counted + joined - 1 - k));
    const size_t kept = n + joined;
    s.joined = 0;
    s.joinedEnd = 0;
    RowWriter<Operation> writer{row, width};
    int32_t sum = 0, from = -1;
    for (int32_t x = 0; x < width; ++x) {
        sum += columns[x];
        columns[x] = 0;
        const bool inside = x < end && (Winding ? sum != 0 : (sum & 1) != 0);
        if (inside && from < 0) from = x;
        else if (!inside && from >= 0) {
            if constexpr (Operation != 0) writer.Span(from, x);
            from = -1;
        }
    }
    if constexpr (Operation != 0)
        if (from >= 0) writer.Span(from, width);
    columns[width] = 0;
    writer.Finish();
    WORK_COUNT(tOrderWork += counted + joined + size_t(width));
    WORK_COUNT(tRows.packed += counted);
    s.active = kept;
    if (kept * kColumnsPerEdge < size_t(width)) Unpack(s);
}

template <bool Winding, int Operation, class Slots>
void ScanRow(Scan& s, Slots slots, int32_t y, uint8_t* row, int32_t width)
{
    const size_t n = s.active;
    const int32_t nextRow = y + 1;
    size_t kept = 0;
    int sum = 0;  // the winding sum, or under alternate the count's parity: inside when not 0
    int32_t from = 0, previous = INT32_MIN;
    uint32_t unordered = 0;
    RowWriter<Operation> writer{row, width};
    for (size_t i = 0; i < n; ++i) {
        Edge* e = slots[i];
        EdgeState& c = e->current;
        const int32_t x = c.x;
        if (sum != 0) writer.Span(from, x);
        if constexpr (Winding) sum += e->winding;
        else sum ^= 1;
        from = x;
        if (nextRow < e->bottom.y) {
            // The step of EdgeStep; the row number is the loop's.
            int32_t next = x;
            // A vertical side keeps its x and error from row to row (see JoinRow).
            if (c.y != 0) {
                next += e->xStep - c.correction;
                c.correction = 0;
                int32_t error = c.error + e->remainder;
                if (error > 0) {
                    next += e->xDirection;
                    error -= e->dy;
                }
                c.error = error;
                c.x = next;
            }
            unordered |= static_cast<uint32_t>(next < previous);
            previous = next;
            slots[kept++] = e;
        }
    }
    writer.Finish();
    WORK_COUNT(tRows.table += n);
    s.active = kept;
    if (unordered == 0) return;
    // Neighbour moves are as many as the crossings since the last row: bounded by what a sort
    // costs, and past that the row is sorted whole (and the next few rows at once), or, with edges
    // enough to the row's width, not at all.
    if (s.wholeRows > 0 && CountColumns(s, kept)) {
        PackActive(s, slots);
        return;
    }
    if (s.wholeRows > 0) {
        --s.wholeRows;
        SortByX(slots, kept);
        return;
    }
    const uint64_t bound = uint64_t(kept) * (std::bit_width(kept) + 1);
    uint64_t moves = 0;
    for (size_t i = 1; i < kept; ++i) {
        Edge* e = slots[i];
        size_t at = i;
        for (; at > 0 && slots[at - 1]->current.x > e->current.x; --at) slots[at] = slots[at - 1];
        slots[at] = e;
        moves += i - at + 1;
        if (moves > bound) {
            WORK_COUNT(tOrderWork += moves);
            s.wholeRows = kWholeRows;
            if (CountColumns(s, kept)) {
                PackActive(s, slots);
                return;
            }
            SortByX(slots, kept);
            return;
        }
    }
    WORK_COUNT(tOrderWork += moves);
}

// The row function of each fill rule (alternate, winding) and operation (0 none, set, clear, invert).
template <class Slots>
using RowFunction = void (*)(Scan&, Slots, int32_t, uint8_t*, int32_t);
template <class Slots>
constexpr RowFunction<Slots> kRows[2][4] = {
    {ScanRow<false, 0, Slots>, ScanRow<false, SCAN_SET, Slots>, ScanRow<false, SCAN_CLEAR, Slots>,
     ScanRow<false, SCAN_INVERT, Slots>},
    {ScanRow<true, 0, Slots>, ScanRow<true, SCAN_SET, Slots>, ScanRow<true, SCAN_CLEAR, Slots>,
     ScanRow<true, SCAN_INVERT, Slots>},
};
using CountedRowFunction = void (*)(Scan&, int32_t, uint8_t*, int32_t);
constexpr CountedRowFunction kCountedRows[2][4] = {
    {ScanRowByColumns<false, 0>, ScanRowByColumns<false, SCAN_SET>, ScanRowByColumns<false, SCAN_CLEAR>,
     ScanRowByColumns<false, SCAN_INVERT>},
    {ScanRowByColumns<true, 0>, ScanRowByColumns<true, SCAN_SET>, ScanRowByColumns<true, SCAN_CLEAR>,
     ScanRowByColumns<true, SCAN_INVERT>},
};

}  // namespace

void PolygonScanFill(BandSurface* surface, Edge* edges, uint32_t count, int monotone, int fillRule, int operation)
{
    // Joining and ordering are the same whatever the monotone promise says, so that a path that
    // breaks the promise is filled correctly rather than partly; a row of two edges costs one
    // comparison either way.
    (void)monotone;
    const bool writes = operation == SCAN_SET || operation == SCAN_CLEAR || operation == SCAN_INVERT;
    const int rule = fillRule == POLY_FILL_WINDING ? 1 : 0;
    const RowFunction<StackSlots> stackRow = kRows<StackSlots>[rule][writes ? operation : 0];
    const RowFunction<TableSlots> tableRow = kRows<TableSlots>[rule][writes ? operation : 0];
    const CountedRowFunction countedRow = kCountedRows[rule][writes ? operation : 0];
    const int32_t width = static_cast<int32_t>(surface->width);
    const int32_t height = static_cast<int32_t>(surface->height);
    if (count == 0 || height <= 0) return;

    Scan s;
    s.edges = edges;
    s.count = count;
    s.height = height;
    s.active = 0;
    s.wholeRows = 0;
    s.inTable = false;
    s.unordered = false;
    s.width = width;
    s.winding = rule == 1;
    s.cannotCount = false;
    s.columns = nullptr;
    s.packedBlock = nullptr;
    s.packed = PackedEdges{};
    s.joined = 0;
    s.joinedEnd = 0;
    s.spare = nullptr;
    s.started = 0;
    // Work is bounded by the surface's rows whatever the coordinates: rows without edges are
    // passed over, a window at a time when nothing is active.
    int32_t below = ListWindow(s, 0);
    for (int32_t y = 0; y < height;) {
        const int32_t windowEnd = s.windowTop + std::min(kWindowRows, height - s.windowTop);
        if (s.active == 0) {
            // Rows between figures: on to the next starting row.
            while (y < windowEnd && !RowStarts(s, y) && s.waiting > 0) ++y;
            if (s.waiting == 0 || y == windowEnd) {
                if (below >= height) break;
                y = below;
                below = ListWindow(s, y);
                continue;
            }
        }
        if (y == windowEnd) {
            below = ListWindow(s, y);
            continue;
        }
        if (RowStarts(s, y)) JoinRow(s, y);
        uint8_t* row = surface->bits + static_cast<size_t>(surface->stride) * static_cast<size_t>(y);
        if (s.unordered) countedRow(s, y, row, width);
        else if (s.inTable) tableRow(s, TableSlots{edges}, y, row, width);
        else stackRow(s, StackSlots{s.stack}, y, row, width);
        ++y;
    }
    RenderFree(s.columns);
    RenderFree(s.packedBlock);
    RenderFree(s.spare);
}

#ifdef FAX_WORK_COUNTERS
uint64_t PolygonScanOrderWork() { return tOrderWork; }
PolygonScanRows PolygonScanRowsWalked() { return tRows; }
#endif
