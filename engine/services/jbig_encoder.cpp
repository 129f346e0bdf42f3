// Streaming JBIG (T.82) encoder: sequential, one resolution layer, one bit plane, the two-line
// template with its adaptive pixel at the nominal place, optional typical prediction. Lines come
// in bands as the engine renders them; coded bytes leave through buffers the caller supplies, so
// no page is ever held whole. Everything is allocated in ImxJBIGEncoderInit. This file codes lines
// and stripes; the arithmetic coder it calls per pixel is inline in jbig_qm_coder.h.
#include "engine/services/jbig_encoder.h"

#include <cpuid.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/common/byte_order.h"
#include "engine/services/jbig_qm_coder.h"

namespace {

using namespace jbig_qm;

constexpr uint32_t kTypicalPredictionContext = 0x195;  // TPBON context of the two-line template
constexpr uint32_t kHeaderSize = 20;
constexpr uint8_t kOrderIleaveSmid = 0x03;
constexpr uint8_t kOptionLrlTwo = 0x40;
constexpr uint8_t kOptionTpbOn = 0x08;
// Pixels of one context word in a row from which they are coded as a run rather than one by one
// (a group is searched for runs only when it holds one this long).
constexpr uint32_t kRunMin = 4;
// Busy pixels in a group from which all its pixels are coded in turn, its white ones in context 0
// among them, rather than sought one by one between runs of white (which costs more a pixel in
// the busy parts of halftoned pages, where white runs are short).
constexpr int kBusyMin = 20;
// Renormalisations in a busy group of 32 up to which the next busy group is coded by stretches:
// text, whose contexts are mostly sure of their pixel, renormalises about once in six pixels; a
// halftone about once in two, where a branch on each stretch's end would be mispredicted.
constexpr uint32_t kStretchEventsMax = 8;

// The set bits of a word, inline: without the processor's own instruction in the build's target,
// std::popcount is a call into the compiler's runtime, which is a visible part of a busy page.
inline int CountOnes(uint32_t v)
{
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

void* AllocateAligned(uint64_t bytes)
{
    bytes = (bytes + 15) & ~uint64_t{15};
    if (bytes == 0 || bytes > SIZE_MAX) {
        return nullptr;
    }
    void* block = std::aligned_alloc(16, static_cast<size_t>(bytes));
    if (block != nullptr) {
        std::memset(block, 0, static_cast<size_t>(bytes));
    }
    return block;
}

// ---- Lines ----

// 32-bit words of a line of the given width (64-bit arithmetic: any u32 width fits).
uint32_t LineWords(uint32_t width) { return static_cast<uint32_t>((uint64_t{width} + 31) / 32); }

struct LoadedLine {
    bool equalsAbove;
    bool white;
};

// Loads (width + 7) / 8 bytes as big-endian words, clears the bits at and beyond the width and
// zeroes the guard words; compares with the line above on the way.
LoadedLine LoadLine(const ImxJBIGEncoder& e, const uint8_t* bytes, uint32_t* line, const uint32_t* above)
{
    const uint32_t width = e.width;
    const uint32_t words = LineWords(width);
    const uint32_t lineBytes = static_cast<uint32_t>((uint64_t{width} + 7) / 8);
    uint32_t difference = 0;
    uint32_t ink = 0;
    for (uint32_t i = 0; i + 1 < words; ++i) {
        const uint32_t word = LoadBE32(bytes + 4 * i);
        line[i] = word;
        difference |= word ^ above[i];
        ink |= word;
    }
    const uint32_t lastOffset = 4 * (words - 1);
    uint32_t last = 0;
    for (uint32_t i = 0; i < 4 && lastOffset + i < lineBytes; ++i) {
        last |= uint32_t{bytes[lastOffset + i]} << (24 - 8 * i);
    }
    if ((width & 31) != 0) {
        last &= ~uint32_t{0} << (32 - (width & 31));
    }
    line[words - 1] = last;
    difference |= last ^ above[words - 1];
    ink |= last;
    line[words] = 0;
    line[words + 1] = 0;
    return LoadedLine{difference == 0, ink == 0};
}

void ClearLine(const ImxJBIGEncoder& e, uint32_t* line) { std::fill(line, line + LineWords(e.width) + 2, 0u); }

// The context word of pixel x0 + k of a 32-pixel group: the row above from x - 3 (context bit 9)
// to x + 2 (bit 4), the current row from x - 4 (bit 3) to x - 1 (bit 0), then the pixel itself.
// In both windows pixel x0 + k sits at bit 39 - k; pixels outside the image are 0.
inline uint32_t ContextWord(uint64_t aboveWindow, uint64_t currentWindow, uint32_t k)
{
    return static_cast<uint32_t>(((aboveWindow >> (32 - k)) & 0x7E0) | ((currentWindow >> (39 - k)) & 0x1F));
}

// Codes one pixel of a group that is not busy throughout, the way the last busy group was coded:
// by stretches (text), a pixel that only takes its Qe off A is not passed to CodePixel; the
// rest, and every pixel of a halftone, is.
[[gnu::always_inline]] inline JbigCoderRegisters CodeWordBy(ImxJBIGEncoder& e, JbigCoderRegisters r, uint32_t word)
{
    if (e.stretches) {
        const uint32_t codingWord = e.codingWords[word];
        const uint64_t rest = (r.a != 0 ? r.a : uint64_t{1} << 32) - (codingWord & 0x7FFF0000);
        if (static_cast<int32_t>(codingWord) >= 0 && rest >= 0x80000000u) {
            r.a = static_cast<uint32_t>(rest);
            return r;
        }
    }
    return CodeWord(e, r, word);
}

// Codes the 32 pixels of a busy group in turn. Pixel k's row above is in bits 63 .. 58 of
// aboveShifted and its current row and itself in bits 63 .. 59 of currentShifted.
//
// By stretches: a pixel that is its context's more probable symbol and leaves A at 0x8000 or
// above only takes its Qe off A (no renormalisation, no change of state, C as it was), so such
// pixels cost a load and a subtraction; only the others go through CodePixel. A is held wide
// there, a stripe's first A (held as 0) as 0x10000 in T.82's scale. Otherwise every pixel goes
// through CodePixel, without a branch on its symbol. Either way the bytes are the same; the
// count of renormalisations chooses the next group's way.
[[gnu::always_inline]] inline JbigCoderRegisters CodeBusyGroup(ImxJBIGEncoder& e, JbigCoderRegisters r,
                                                               uint64_t aboveShifted, uint64_t currentShifted)
{
    // The registers are plain locals here, so that the compiler keeps each in a register of its own.
    uint32_t a = r.a;
    uint32_t ct = r.ct;
    uint64_t c = r.c;
    uint32_t events = 0;
    if (e.stretches) {
        uint64_t wide = a != 0 ? a : uint64_t{1} << 32;
        for (uint32_t step = 0; step < 32; ++step) {
            const uint32_t word = static_cast<uint32_t>(((aboveShifted >> 53) & 0x7E0) | (currentShifted >> 59));
            aboveShifted <<= 1;
            currentShifted <<= 1;
            const uint32_t codingWord = e.codingWords[word];
            const uint64_t rest = wide - (codingWord & 0x7FFF0000);
            if (static_cast<int32_t>(codingWord) >= 0 && rest >= 0x80000000u) [[likely]] {
                wide = rest;
                continue;
            }
            a = static_cast<uint32_t>(wide);  // 0x10000 goes back to being held as 0
            events += CodePixel(e, a, c, ct, word);
            wide = a;
        }
        a = static_cast<uint32_t>(wide);
    } else {
        for (uint32_t step = 0; step < 32; ++step) {
            const uint32_t word = static_cast<uint32_t>(((aboveShifted >> 53) & 0x7E0) | (currentShifted >> 59));
            events += CodePixel(e, a, c, ct, word);
            aboveShifted <<= 1;
            currentShifted <<= 1;
        }
    }
    if (e.busyRoad == 2) e.stretches = events <= kStretchEventsMax;
    return JbigCoderRegisters{a, ct, c};
}

// Codes the pixels of the current line. Pixels whose context word is 0 (a white pixel in a white
// neighbourhood) are gathered into runs, across groups, and coded by the white fast path; the
// others are coded one by one. A group's pixels with a non-zero word are found from its windows
// at once: a pixel is busy when any pixel of its template, or the pixel itself, is black. In a
// group of mostly busy pixels every pixel is coded in turn: coding a white pixel in context 0 on
// its own gives the bytes of coding it in a run.
[[gnu::always_inline]] inline void CodeLineWith(ImxJBIGEncoder& e, const uint32_t* above, const uint32_t* current)
{
    const uint32_t groups = LineWords(e.width);
    uint64_t pendingWhite = 0;
    JbigCoderRegisters r = e.qm;
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t count = std::min<uint32_t>(32, e.width - 32 * g);
        const uint64_t aboveWindow =
            (uint64_t{above[int64_t{g} - 1]} << 40) | (uint64_t{above[g]} << 8) | (above[g + 1] >> 24);
        const uint64_t currentWindow = (uint64_t{current[int64_t{g} - 1]} << 40) | (uint64_t{current[g]} << 8);
        if (!e.whiteFastPath) {
            for (uint32_t k = 0; k < count; ++k) {
                r = CodeWord(e, r, ContextWord(aboveWindow, currentWindow, k));
            }
            continue;
        }
        const uint64_t aboveSpread = (aboveWindow >> 3) | (aboveWindow >> 2) | (aboveWindow >> 1) | aboveWindow |
                                     (aboveWindow << 1) | (aboveWindow << 2);
        const uint64_t currentSpread =
            currentWindow | (currentWindow >> 1) | (currentWindow >> 2) | (currentWindow >> 3) | (currentWindow >> 4);
        uint32_t busy = static_cast<uint32_t>((aboveSpread | currentSpread) >> 8);  // pixel k at bit 31 - k
        if (count < 32) {
            busy &= ~uint32_t{0} << (32 - count);
        }
        // A pixel repeats its left neighbour's context word when the row above is one colour from
        // x - 4 to x + 2 and the current row one colour from x - 5 to x: no pixel of those spans
        // differs from the pixel on its left. Solid areas and rules give long runs of such pixels.
        const uint64_t aboveChange = aboveWindow ^ (aboveWindow >> 1);
        const uint64_t currentChange = currentWindow ^ (currentWindow >> 1);
        const uint64_t changeSpread = (aboveChange >> 3) | (aboveChange >> 2) | (aboveChange >> 1) | aboveChange |
                                      (aboveChange << 1) | (aboveChange << 2) | currentChange | (currentChange >> 1) |
                                      (currentChange >> 2) | (currentChange >> 3) | (currentChange >> 4);
        const uint32_t repeats = ~static_cast<uint32_t>(changeSpread >> 8) & busy;
        uint32_t k = 0;
        if ((repeats & (repeats << 1) & (repeats << 2)) == 0) {
            // No kRunMin pixels of one word in a row here (a busy area such as a halftone): each
            // pixel on its own, without looking for runs.
            if (count == 32 && CountOnes(busy) >= kBusyMin) {
                // A group busy throughout or nearly, as in halftoned areas: all its pixels in
                // turn, without the search.
                if (pendingWhite != 0) {
                    r = CodeWhite(e, r, pendingWhite);
                    pendingWhite = 0;
                }
                r = CodeBusyGroup(e, r, aboveWindow << 21, currentWindow << 20);
                continue;
            }
            while (busy != 0) {
                const uint32_t next = static_cast<uint32_t>(__builtin_clz(busy));  // busy is not 0
                pendingWhite += next - k;
                if (pendingWhite != 0) {
                    r = CodeWhite(e, r, pendingWhite);
                    pendingWhite = 0;
                }
                r = CodeWordBy(e, r, ContextWord(aboveWindow, currentWindow, next));
                busy &= ~(uint32_t{0x80000000} >> next);
                k = next + 1;
            }
            pendingWhite += count - k;
            continue;
        }
        while (busy != 0) {
            const uint32_t next = static_cast<uint32_t>(__builtin_clz(busy));  // busy is not 0
            pendingWhite += next - k;
            if (pendingWhite != 0) {
                r = CodeWhite(e, r, pendingWhite);
                pendingWhite = 0;
            }
            // The busy pixels after `next` that repeat its word, up to the group's end.
            const uint32_t run = next == 31 ? 1 : 1 + static_cast<uint32_t>(std::countl_one(repeats << (next + 1)));
            const uint32_t word = ContextWord(aboveWindow, currentWindow, next);
            if (run >= kRunMin) {
                r = CodeRun(e, r, word, run);
            } else {
                r = CodeWordBy(e, r, word);
            }
            const uint32_t taken = run >= kRunMin ? run : 1;
            busy &= ~(~uint32_t{0} << (32 - taken) >> next);
            k = next + taken;
        }
        pendingWhite += count - k;
    }
    if (pendingWhite != 0) {
        r = CodeWhiteRun(e, r, pendingWhite);
    }
    e.qm = r;
}

void CodeLinePlain(ImxJBIGEncoder& e, const uint32_t* above, const uint32_t* current)
{
    CodeLineWith(e, above, current);
}

// The same line coder built for processors with LZCNT and BMI2: the renormalisation's count of
// leading zeros is one instruction, and shifts by a count take no fixed register.
[[gnu::target("lzcnt,bmi,bmi2")]] void CodeLineBitInstructions(ImxJBIGEncoder& e, const uint32_t* above,
                                                               const uint32_t* current)
{
    CodeLineWith(e, above, current);
}

// LZCNT, BMI1 and BMI2, asked of the processor itself (not every compiler's runtime names LZCNT).
bool HaveBitInstructions()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_LZCNT) == 0) return false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & bit_BMI) != 0 && (ebx & bit_BMI2) != 0;
}

// Codes one row; null bytes stand for a white row. A row equal to the row above (a typical row)
// leaves the line buffers as they are: the row above already holds it.
void CodeRow(ImxJBIGEncoder& e, const uint8_t* bytes)
{
    if (e.rowsInStripe == 0) {
        StripeBegin(e);
    }
    bool typical;
    bool white;
    if (bytes != nullptr) {
        const LoadedLine line = LoadLine(e, bytes, e.lineCurrent, e.lineAbove);
        typical = line.equalsAbove;
        white = line.white;
    } else {
        typical = e.aboveWhite;
        white = true;
        if (!typical) {
            ClearLine(e, e.lineCurrent);
        }
    }
    if (e.typicalPrediction) {
        e.qm = CodeWord(e, e.qm, (kTypicalPredictionContext << 1) | (typical == e.previousTypical ? 1u : 0u));
        e.previousTypical = typical;
    }
    if (!typical) {
        e.codeLine(e, e.lineAbove, e.lineCurrent);
        std::swap(e.lineAbove, e.lineCurrent);
        e.aboveWhite = white;
    } else if (!e.typicalPrediction) {
        e.codeLine(e, e.lineAbove, e.lineAbove);
    }
    ++e.row;
    if (++e.rowsInStripe == e.linesPerStripe) {
        StripeEnd(e);
        e.rowsInStripe = 0;
    }
}

void WriteHeader(ImxJBIGEncoder& e)
{
    uint8_t header[kHeaderSize] = {0, 0, 1, 0};
    StoreBE32(header + 4, e.width);
    StoreBE32(header + 8, e.height);
    StoreBE32(header + 12, e.linesPerStripe);
    header[16] = 0;  // MX
    header[17] = 0;  // MY
    header[18] = kOrderIleaveSmid;
    header[19] = e.typicalPrediction ? (kOptionLrlTwo | kOptionTpbOn) : kOptionLrlTwo;
    for (uint8_t byte : header) {
        WriteByte(e, byte);
    }
    if (e.outLeft == 0 && !e.outputFailed) {
        NextBuffer(e);  // a buffer the header fills exactly goes over at once
    }
}

ImxStatus Result(const ImxJBIGEncoder& e) { return e.outputFailed ? IMX_ERR_WRITE : IMX_OK; }

}  // namespace

RASTREL_API ImxJBIGEncoder* ImxJBIGEncoderInit(uint32_t maxWidth, uint32_t options, ImxJBIGOutputCallback callback,
                                               void* argument)
{
    if (callback == nullptr) {
        return nullptr;
    }
    auto* e = static_cast<ImxJBIGEncoder*>(AllocateAligned(sizeof(ImxJBIGEncoder)));
    if (e == nullptr) {
        return nullptr;
    }
    e->argument = argument;
    e->callback = callback;
    e->maxWidth = maxWidth;
    e->typicalPrediction = (options & IMX_JBIG_NO_TYPICAL_PREDICTION) == 0;
    e->whiteFastPath = true;
    e->codeLine = HaveBitInstructions() ? CodeLineBitInstructions : CodeLinePlain;
    e->busyRoad = 2;

    // One leading zero word, the line, two guard words, rounded to whole 16 bytes.
    const uint64_t lineWords = ((1 + uint64_t{LineWords(maxWidth)} + 2) + 3) & ~uint64_t{3};
    e->lineBlocks[0] = static_cast<uint32_t*>(AllocateAligned(lineWords * 4));
    e->lineBlocks[1] = static_cast<uint32_t*>(AllocateAligned(lineWords * 4));
    if (e->lineBlocks[0] == nullptr || e->lineBlocks[1] == nullptr) {
        ImxJBIGEncoderDeinit(e);
        return nullptr;
    }
    e->lineAbove = e->lineBlocks[0] + 1;
    e->lineCurrent = e->lineBlocks[1] + 1;
    return e;
}

RASTREL_API ImxStatus ImxJBIGImageBegin(ImxJBIGEncoder* e, const uint32_t size[2], uint32_t linesPerStripe)
{
    if (e == nullptr || size == nullptr || size[0] == 0 || size[1] == 0 || linesPerStripe == 0 ||
        size[0] > e->maxWidth) {
        return IMX_ERR_ARGUMENT;
    }
    e->width = size[0];
    e->height = size[1];
    e->linesPerStripe = linesPerStripe;
    // Rows above row 0 are white. Only the words this width reaches are ever read: the leading
    // zero word, the line and its two guard words.
    const uint32_t usedWords = 1 + LineWords(size[0]) + 2;
    std::fill(e->lineBlocks[0], e->lineBlocks[0] + usedWords, 0u);
    std::fill(e->lineBlocks[1], e->lineBlocks[1] + usedWords, 0u);
    e->row = 0;
    e->rowsInStripe = 0;
    e->aboveWhite = true;
    e->previousTypical = false;
    e->outStart = nullptr;
    e->outCapacity = 0;
    e->out = nullptr;
    e->outLeft = 0;
    e->outputFailed = false;
    e->dropFirstByte = false;
    e->stretches = e->busyRoad == 1;
    e->imageOpen = true;
    WriteHeader(*e);
    // Every context starts in state 0 with the more probable symbol 0.
    const uint64_t initialPair = CodingWordPair(0, 0);
    for (size_t i = 0; i < std::size(e->codingWords); i += 2) {
        std::memcpy(&e->codingWords[i], &initialPair, 8);
    }
    return Result(*e);
}

RASTREL_API ImxStatus ImxJBIGImageBandAdd(ImxJBIGEncoder* e, const uint8_t* bytes, uint32_t lineCount, uint32_t stride)
{
    if (e == nullptr || !e->imageOpen) {
        return IMX_ERR_ARGUMENT;
    }
    // Lines beyond the image's height are ignored.
    const uint32_t take = std::min(lineCount, e->height - e->row);
    for (uint32_t i = 0; i < take; ++i) {
        CodeRow(*e, bytes != nullptr ? bytes + size_t{i} * stride : nullptr);
    }
    return Result(*e);
}

RASTREL_API ImxStatus ImxJBIGImageEnd(ImxJBIGEncoder* e)
{
    if (e == nullptr || !e->imageOpen) {
        return IMX_ERR_ARGUMENT;
    }
    // Rows the caller never added are coded white, so the data always holds YD rows.
    while (e->row < e->height) {
        CodeRow(*e, nullptr);
    }
    if (e->rowsInStripe != 0) {
        StripeEnd(*e);
        e->rowsInStripe = 0;
    }
    const ImxStatus status = Result(*e);
    HandOverLastBuffer(*e);
    e->imageOpen = false;
    return status;
}

RASTREL_API void ImxJBIGEncoderDeinit(ImxJBIGEncoder* e)
{
    if (e == nullptr) {
        return;
    }
    std::free(e->lineBlocks[0]);
    std::free(e->lineBlocks[1]);
    std::free(e);
}

void JbigEncoderWhiteFastPathSet(ImxJBIGEncoder* encoder, bool enabled)
{
    if (encoder != nullptr) {
        encoder->whiteFastPath = enabled;
    }
}

void JbigEncoderRoadsSet(ImxJBIGEncoder* encoder, bool bitInstructions, JbigBusyRoad busy)
{
    if (encoder == nullptr) {
        return;
    }
    encoder->codeLine = bitInstructions && HaveBitInstructions() ? CodeLineBitInstructions : CodeLinePlain;
    encoder->busyRoad = static_cast<uint8_t>(busy);
}
