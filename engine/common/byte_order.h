// Little-endian loads and stores for wire records (spool records, the fax block, halftone files),
// from rastrel/little_endian.h since hosts write such records too; big-endian ones for ICC and
// TrueType data and for 1-bit rows (32-bit words, the first pixel in the most significant bit).
// All hold whatever the host's byte order and alignment; the 32-bit big-endian pair is a copy and
// one swap under the byte-order check, so that the raster kernels that call it per word get a
// single bswap or movbe.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "rastrel/little_endian.h"

// The value whose bytes, in memory order, are v's most significant first (a swap on a
// little-endian host, v itself on a big-endian one). Applied twice it gives v back, so it also
// turns a word read from memory as it lies into the number it means.
constexpr uint32_t BigEndian32(uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(v);
    return v;
}

inline uint16_t LoadBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t LoadBE32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return BigEndian32(v);
}
inline void StoreBE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void StoreBE32(uint8_t* p, uint32_t v)
{
    v = BigEndian32(v);
    std::memcpy(p, &v, 4);
}
