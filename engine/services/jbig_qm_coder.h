// The JBIG encoder's record, the output of its coded bytes and its QM arithmetic coder (T.82
// ENCODE with RENORME, BYTEOUT and FLUSH), as inline functions: the line coder (jbig_encoder.cpp)
// calls them for every pixel, so they must compile into its loops. Only the line coder includes
// this header. The functions have internal linkage, so that the compiler weighs their inlining
// in the line coder alone.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/services/jbig_qm_table.h"
#include "rastrel/imx.h"

namespace jbig_qm {

// The code register C has 64 bits, so that it keeps up to this many shifts past a byte boundary
// before its finished bytes go out: bytes leave a few at a time instead of one per boundary.
// Carries run into the finished bytes inside the register as they would into the held byte.
constexpr uint32_t kDeferredShifts = 32;
constexpr uint8_t kMarkerEscape = 0xFF;
constexpr uint8_t kMarkerStripeEnd = 0x02;  // SDNORM

// Registers of the QM coder: A (interval), C (code register), CT (T.82's shifts to the next byte
// out, plus kDeferredShifts; never below 1). While T.82's CT would be 0 or below, C holds finished
// bytes from bit 19 - CT up. The hot loops keep the registers in locals and pass them by value.
// A is held 16 bits up, T.82's bit 15 at bit 31, so that renormalising A is one shift by its count
// of leading zeros; a stripe's first A, 0x10000, is held as 0, which subtracting Qe wraps to the
// right value.
struct JbigCoderRegisters {
    uint32_t a;
    uint32_t ct;
    uint64_t c;
};

}  // namespace jbig_qm

struct ImxJBIGEncoder {
    void* argument;
    ImxJBIGOutputCallback callback;
    uint32_t maxWidth;
    bool typicalPrediction;
    bool whiteFastPath;
    // The line coder: built for the processor's bit instructions (LZCNT, BMI2) where it has them.
    void (*codeLine)(ImxJBIGEncoder& e, const uint32_t* above, const uint32_t* current);
    // How a busy group is coded: 0 each pixel in turn without branches on the symbol (halftones),
    // 1 by stretches of pixels that only take their Qe off A (text), 2 chosen group by group from
    // how often the last busy group renormalised.
    uint8_t busyRoad;
    bool stretches;  // the next busy group is coded by stretches (busyRoad 2)

    // The image: width XD, height YD, lines per stripe L0.
    uint32_t width;
    uint32_t height;
    uint32_t linesPerStripe;
    bool imageOpen;

    // Two line buffers of big-endian bit-order words, each with a zero word before the line and
    // two zero guard words after it; the current line becomes the line above after every row
    // that differs from it.
    uint32_t* lineBlocks[2];
    uint32_t* lineAbove;
    uint32_t* lineCurrent;

    uint32_t row;  // rows taken so far
    uint32_t rowsInStripe;  // rows in the open stripe
    bool aboveWhite;  // the line above has no black pixel
    bool previousTypical;  // the line above equals the line above it

    jbig_qm::JbigCoderRegisters qm;
    uint32_t stackedFF;
    uint32_t held;  // byte held back for carry propagation
    bool dropFirstByte;  // the coder's first byte of a stripe is never transmitted

    // Output buffer handed out by the callback.
    uint8_t* outStart;
    uint32_t outCapacity;
    uint8_t* out;
    uint32_t outLeft;
    bool outputFailed;  // the callback gave no buffer: bytes are lost, the image fails

    // Per context word (context << 1 | pixel value): in bit 31 whether the pixel value is the less
    // probable symbol, so that an arithmetic shift makes its mask; the pixel's Qe in bits 30 .. 16
    // (in A's scale; no Qe reaches bit 15); and in bits 10 .. 1 its state byte (state index, and
    // in bit 7 whether the pixel value is the more probable symbol) above the pixel value itself:
    // twice the index of the context's next words in kNextPairs. So coding a pixel waits on one
    // load. A context's two words are written together.
    alignas(8) uint32_t codingWords[2048];
};

namespace jbig_qm {

// ---- Output ----

static void NextBuffer(ImxJBIGEncoder& e)
{
    uint8_t* buffer = e.outStart;
    uint32_t size = e.outCapacity;
    e.callback(e.argument, &buffer, &size);
    if (buffer == nullptr || size == 0) {
        e.outputFailed = true;
        buffer = nullptr;
        size = 0;
    }
    e.outStart = buffer;
    e.outCapacity = size;
    e.out = buffer;
    e.outLeft = size;
}

// A full buffer goes over and the next one comes; false when there is none.
[[gnu::noinline]] static bool RefillOutput(ImxJBIGEncoder& e)
{
    if (e.outputFailed) {
        return false;
    }
    NextBuffer(e);
    return !e.outputFailed;
}

static inline void WriteByte(ImxJBIGEncoder& e, uint8_t value)
{
    if (e.outLeft == 0 && !RefillOutput(e)) [[unlikely]] {
        return;
    }
    *e.out++ = value;
    --e.outLeft;
}

// A byte of coded data: the first of each stripe is dropped, and 0xFF is followed by a stuffed 0x00.
static void EmitByte(ImxJBIGEncoder& e, uint32_t value)
{
    if (e.dropFirstByte) {
        e.dropFirstByte = false;
        return;
    }
    WriteByte(e, static_cast<uint8_t>(value));
    if (value == 0xFF) {
        WriteByte(e, 0x00);
    }
}

static void HandOverLastBuffer(ImxJBIGEncoder& e)
{
    if (e.outStart != nullptr) {
        uint8_t* buffer = e.outStart;
        uint32_t filled = e.outCapacity - e.outLeft;
        e.callback(e.argument, &buffer, &filled);
    }
    e.outStart = nullptr;
    e.outCapacity = 0;
    e.out = nullptr;
    e.outLeft = 0;
}

// ---- QM arithmetic coder ----

// One finished byte of C with the carry above it (temp of T.82 BYTEOUT, at most 0x1FF).
static void ByteOut(ImxJBIGEncoder& e, uint32_t temp)
{
    if (temp > 0xFF) {
        // A carry: it runs into the held byte, and the stacked 0xFF bytes become 0x00.
        EmitByte(e, e.held + 1);
        for (; e.stackedFF != 0; --e.stackedFF) {
            EmitByte(e, 0x00);
        }
        e.held = temp & 0xFF;
    } else if (temp == 0xFF) {
        ++e.stackedFF;
    } else {
        EmitByte(e, e.held);
        for (; e.stackedFF != 0; --e.stackedFF) {
            EmitByte(e, 0xFF);
        }
        e.held = temp;
    }
}

// Takes the finished bytes out of C, oldest first, and leaves CT at 1 .. 8 (plus the deferred
// shifts): C is then as T.82's coder has it after the same shifts.
static JbigCoderRegisters FlushFinishedBytes(ImxJBIGEncoder& e, JbigCoderRegisters r)
{
    int32_t ct = static_cast<int32_t>(r.ct) - static_cast<int32_t>(kDeferredShifts);
    while (ct <= 0) {
        const uint32_t low = static_cast<uint32_t>(19 - ct);  // the byte's lowest bit
        const uint32_t temp = static_cast<uint32_t>(r.c >> low);
        r.c &= (uint64_t{1} << low) - 1;
        ct += 8;
        if (temp < 0xFF && e.stackedFF == 0 && !e.dropFirstByte && e.outLeft >= 2) [[likely]] {
            // The usual byte: the held byte goes out (stuffed when 0xFF) and this one is held.
            *e.out++ = static_cast<uint8_t>(e.held);
            --e.outLeft;
            if (e.held == 0xFF) {
                *e.out++ = 0x00;
                --e.outLeft;
            }
            e.held = temp;
        } else {
            ByteOut(e, temp);
        }
    }
    r.ct = static_cast<uint32_t>(ct) + kDeferredShifts;
    return r;
}

// C and CT without A, so that the compiler keeps A apart from CT in a register of its own.
struct CodeBits {
    uint64_t c;
    uint32_t ct;
};

// A renormalisation that would take C past its room: the finished bytes go out first, which
// leaves room for any shift.
[[gnu::noinline]] static CodeBits ShiftOutBytes(ImxJBIGEncoder& e, uint64_t c, uint32_t ct)
{
    const JbigCoderRegisters r = FlushFinishedBytes(e, JbigCoderRegisters{0, ct, c});
    return CodeBits{r.c, r.ct};
}

// A context's two coding words (pixel value 0 and 1) as one 64-bit value in memory order, for
// the state `state` whose more probable symbol is `mps`.
constexpr uint64_t CodingWordPair(uint32_t mps, uint32_t state)
{
    const uint64_t qe = uint64_t{kJbigQmStates[state].qe} << 16;
    const uint64_t word0 = qe | (mps == 0 ? (0x80 | state) << 2 : 0x80000000u | state << 2);
    const uint64_t word1 = qe | (mps != 0 ? (0x80 | state) << 2 : 0x80000000u | state << 2) | 2;
    return std::endian::native == std::endian::little ? word0 | (word1 << 32) : (word0 << 32) | word1;
}

// The context's pair of coding words after a symbol, by the symbol's state byte, its pixel value
// and whether it kept A at 0x8000 or above (index (stateByte << 1 | pixel) << 1 | kept, kept being
// the top bit of A's part): the pair as it was when the symbol did not renormalise, the pair of
// the next state when it did. The index waits on the part alone, not on its leading zeros. The
// coder thus never reads the pair it writes.
constexpr std::array<uint64_t, 1024> MakeNextPairs()
{
    std::array<uint64_t, 1024> next{};
    for (uint32_t stateByte = 0; stateByte < 256; ++stateByte) {
        const uint32_t index = stateByte & 0x7F;
        if (index >= JBIG_QM_STATE_COUNT) {
            continue;
        }
        const JbigQmState& q = kJbigQmStates[index];
        for (uint32_t pixel = 0; pixel < 2; ++pixel) {
            const uint32_t at = (stateByte << 1 | pixel) << 1;
            if (stateByte & 0x80) {
                next[at | 1] = CodingWordPair(pixel, index);
                next[at] = CodingWordPair(pixel, q.nextMps);
            } else {
                next[at | 1] = CodingWordPair(pixel ^ 1, index);
                next[at] = CodingWordPair(q.switchMps ? pixel : pixel ^ 1, q.nextLps);
            }
        }
    }
    return next;
}

constexpr std::array<uint64_t, 1024> kNextPairs = MakeNextPairs();

// Codes one pixel given as its context word (context << 1 | pixel value): T.82 ENCODE with
// CODEMPS, CODELPS and RENORME. Written without branches on the symbol, whose outcomes a
// processor cannot predict in busy areas; only reaching a byte boundary branches. Each pixel waits
// on the one before through A alone: a subtraction, the compare and move that pick its part,
// and the shift by the count of leading zeros that renormalises it (held 16 bits up, so no other
// shift is needed).
// Returns 1 when the symbol renormalised, else 0.
static inline uint32_t CodePixel(ImxJBIGEncoder& e, uint32_t& a, uint64_t& c, uint32_t& ct, uint32_t word)
{
    const uint32_t codingWord = e.codingWords[word];
    const uint32_t qe = codingWord & 0x7FFF0000;
    const uint32_t lower = a - qe;  // a stripe's first A, held as 0, wraps to 0x10000 - Qe
    // The MPS takes the lower part of the interval and the LPS the upper one, exchanged when the
    // MPS's part would be the smaller: the upper part is taken when lower < Qe for the MPS and
    // when lower >= Qe for the LPS, so the borrow of lower - Qe, inverted for the LPS (flip is
    // all ones), decides, and one move picks A's part.
    const uint32_t flip = static_cast<uint32_t>(static_cast<int32_t>(codingWord) >> 31);
    const uint32_t upperMask = (0u - static_cast<uint32_t>(lower < qe)) ^ flip;
    c += (lower >> 16) & upperMask;
    const uint32_t part = upperMask != 0 ? qe : lower;
    // part is never 0; its leading zeros are the renormalisation's shift, and every LPS and every
    // MPS that leaves A below 0x8000 (part's top bit clear) renormalises and moves the state.
    const uint32_t shift = static_cast<uint32_t>(__builtin_clz(part));
    const uint32_t kept = part >> 31;  // 1 when the symbol did not renormalise
    const uint64_t nextPair = kNextPairs[(codingWord & 0x7FE) | kept];
    std::memcpy(&e.codingWords[word & ~1u], &nextPair, 8);
    a = part << shift;
    if (shift >= ct) [[unlikely]] {
        const CodeBits bits = ShiftOutBytes(e, c, ct);
        c = bits.c;
        ct = bits.ct;
    }
    c <<= shift;
    ct -= shift;
    return kept ^ 1;
}

// CodePixel on the registers as one record.
[[nodiscard]] static inline JbigCoderRegisters CodeWord(ImxJBIGEncoder& e, JbigCoderRegisters r, uint32_t word)
{
    CodePixel(e, r.a, r.c, r.ct, word);
    return r;
}

// Codes `count` pixels that share one context word (context << 1 | pixel value). While the pixel
// is its context's more probable symbol, every symbol that leaves A at 0x8000 or above only
// subtracts Qe, so such a run is charged at once; a symbol that renormalises is coded on its own.
// The bytes equal coding one by one.
[[nodiscard]] static JbigCoderRegisters CodeRun(ImxJBIGEncoder& e, JbigCoderRegisters r, uint32_t word, uint64_t count)
{
    while (count != 0) {
        const uint32_t codingWord = e.codingWords[word];
        if (static_cast<int32_t>(codingWord) >= 0) {  // the pixel is its context's more probable symbol
            const uint64_t qe = (codingWord >> 16) & 0x7FFF;
            const uint64_t room = (r.a - 0x80000000u) >> 16;  // A - 0x8000, also for the first A
            if (count * qe <= room) {
                r.a -= static_cast<uint32_t>(count * qe) << 16;
                return r;
            }
            const uint64_t quiet = room / qe;
            r.a -= static_cast<uint32_t>(quiet * qe) << 16;
            count -= quiet;
        }
        r = CodeWord(e, r, word);
        --count;
    }
    return r;
}

// Codes `count` white pixels in the all-white context 0.
[[nodiscard]] static JbigCoderRegisters CodeWhiteRun(ImxJBIGEncoder& e, JbigCoderRegisters r, uint64_t count)
{
    return CodeRun(e, r, 0, count);
}

// A run of white pixels in context 0: while 0 is the more probable symbol and the run leaves A
// at 0x8000 or above, the run only subtracts its Qe's, at once and without a call; otherwise
// CodeWhiteRun.
[[nodiscard]] static inline JbigCoderRegisters CodeWhite(ImxJBIGEncoder& e, JbigCoderRegisters r, uint64_t count)
{
    const uint32_t codingWord = e.codingWords[0];
    if (static_cast<int32_t>(codingWord) >= 0) {
        const uint64_t charge = count * ((codingWord >> 16) & 0x7FFF);
        if (charge <= (r.a - 0x80000000u) >> 16) {
            r.a -= static_cast<uint32_t>(charge) << 16;
            return r;
        }
    }
    return CodeWhiteRun(e, r, count);
}

static void StripeBegin(ImxJBIGEncoder& e)
{
    e.qm = JbigCoderRegisters{0, 11 + kDeferredShifts, 0};  // A = 0x10000, held as 0
    e.stackedFF = 0;
    e.held = 0;
    e.dropFirstByte = true;
}

// T.82 FLUSH, then the stripe's end marker.
static void StripeEnd(ImxJBIGEncoder& e)
{
    e.qm = FlushFinishedBytes(e, e.qm);
    const uint32_t qmC = static_cast<uint32_t>(e.qm.c);  // below 2^27 once the finished bytes are out
    const uint32_t a = ((e.qm.a - 1) >> 16) + 1;  // T.82's A, 0x10000 where it is held as 0
    uint32_t temp = (a - 1 + qmC) & 0xFFFF0000;
    if (temp < qmC) {
        temp += 0x8000;
    }
    const uint32_t c = temp << (e.qm.ct - kDeferredShifts);
    const bool moreFollows = (c & 0x7FFF800) != 0;
    if (c < 0x8000000) {
        EmitByte(e, e.held);
        for (; e.stackedFF != 0; --e.stackedFF) {
            EmitByte(e, 0xFF);
        }
    } else {
        EmitByte(e, e.held + 1);
        if (moreFollows) {
            for (; e.stackedFF != 0; --e.stackedFF) {
                EmitByte(e, 0x00);
            }
        }
        e.stackedFF = 0;
    }
    if (moreFollows) {
        EmitByte(e, (c >> 19) & 0xFF);
        if ((c & 0x7F800) != 0) {
            EmitByte(e, (c >> 11) & 0xFF);
        }
    }
    e.dropFirstByte = false;
    WriteByte(e, kMarkerEscape);
    WriteByte(e, kMarkerStripeEnd);
}

}  // namespace jbig_qm
