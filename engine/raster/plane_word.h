// Word helpers shared by the plane kernels and the band plane operations: native pattern words,
// edge masks and the widening of 1-bit mask bits to a plane's depth. Plane words are big-endian,
// read and written with the byte-order header's LoadBE32 and StoreBE32.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/common/byte_order.h"
#include "engine/raster/rotate.h"

namespace plane {

inline uint32_t LoadNative(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// old where m is clear, value where m is set.
inline uint32_t Merge(uint32_t old, uint32_t value, uint32_t m) { return (old & ~m) | (value & m); }

template <uint32_t Depth>
struct Plane {
    static constexpr uint32_t kPixelsPerWord = 32 / Depth;

    // Plane bits of the pixels from x (counted within the word) to the word's end.
    static uint32_t LeftEdge(uint64_t x) { return ~0u >> ((x % kPixelsPerWord) * Depth); }
    // Plane bits of the pixels before end (counted within the word); a whole word when end falls
    // on a word boundary.
    static uint32_t RightEdge(uint64_t end)
    {
        return ~0u << (((kPixelsPerWord - end % kPixelsPerWord) % kPixelsPerWord) * Depth);
    }

    // The mask bits of plane word q (pixels q * ppw ..) of a mask row, widened to the depth.
    static uint32_t MaskBits(const uint8_t* maskRow, uint64_t q)
    {
        if constexpr (Depth == 1) {
            return LoadBE32(maskRow + 4 * q);
        } else if constexpr (Depth == 2) {
            uint32_t half = (LoadBE32(maskRow + 4 * (q / 2)) >> (q % 2 ? 0 : 16)) & 0xFFFF;
            return Bits1To2[half >> 12] << 24 | Bits1To2[(half >> 8) & 15] << 16 | Bits1To2[(half >> 4) & 15] << 8 |
                   Bits1To2[half & 15];
        } else {
            uint32_t quarter = (LoadBE32(maskRow + 4 * (q / 4)) >> (8 * (3 - q % 4))) & 0xFF;
            return Bits1To4[quarter >> 4] << 16 | Bits1To4[quarter & 15];
        }
    }
};

// The first plane word at or after q whose mask bits are not all clear, or `words`. The mask of
// a thin or slanted shape is mostly clear over its bounds, so clear bits are passed 32 bytes and
// then 8 bytes at a time; no load reaches beyond the bytes of the row's last plane word.
template <uint32_t Depth>
inline uint64_t NextMaskedWord(const uint8_t* maskRow, uint64_t q, uint64_t words)
{
    constexpr uint64_t kWordsPer8 = 2 * Depth;  // plane words whose mask bits are 8 bytes
    const auto clear = [maskRow](uint64_t at, uint32_t blocks) {
        uint64_t any = 0;
        for (uint32_t i = 0; i < blocks; ++i) {
            uint64_t v;
            std::memcpy(&v, maskRow + at * 4 / Depth + 8 * i, 8);
            any |= v;
        }
        return any == 0;
    };
    while (q + 4 * kWordsPer8 <= words && clear(q, 4)) q += 4 * kWordsPer8;
    while (q + kWordsPer8 <= words && clear(q, 1)) q += kWordsPer8;
    while (q < words && Plane<Depth>::MaskBits(maskRow, q) == 0) ++q;
    return q;
}

inline const uint8_t* RowAt(const void* bits, int32_t stride, uint64_t row)
{
    return static_cast<const uint8_t*>(bits) + static_cast<int64_t>(row) * stride;
}
inline uint8_t* RowAt(void* bits, int32_t stride, uint64_t row)
{
    return static_cast<uint8_t*>(bits) + static_cast<int64_t>(row) * stride;
}

}  // namespace plane
