// The inverted gray of 3-byte pixels under the neutral tone curve, 32 pixels a round through AVX2.
// With brightness and contrast at their middle, each gray table is its weight times the value, so
// the sum 74 r + 155 g + 27 b is computed rather than looked up: at most 65,280, it is exact in 16
// bits. The pixels' bytes are sorted into blue, green and red by byte shuffles within each half of
// the register (16 pixels, 48 bytes, a half).
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "outmodule/pelvane_job.h"

#if defined(__x86_64__) || defined(__i386__)

#define FAX_AVX2 __attribute__((target("avx2")))

namespace {

// For one channel (0 blue, 1 green, 2 red): where each of 16 pixels' bytes lies in the first,
// second and third 16 bytes of the pixels; -1 (zero) where it lies in another.
struct ChannelShuffle {
    __m256i part[3];
};

FAX_AVX2 ChannelShuffle ShuffleOf(int channel)
{
    ChannelShuffle s;
    for (int part = 0; part < 3; ++part) {
        alignas(16) int8_t bytes[16];
        for (int pixel = 0; pixel < 16; ++pixel) {
            const int at = 3 * pixel + channel - 16 * part;
            bytes[pixel] = at >= 0 && at < 16 ? static_cast<int8_t>(at) : int8_t{-1};
        }
        s.part[part] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
    }
    return s;
}

FAX_AVX2 inline __m256i Gather(const __m256i v[3], const ChannelShuffle& s)
{
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v[0], s.part[0]), _mm256_shuffle_epi8(v[1], s.part[1])),
                           _mm256_shuffle_epi8(v[2], s.part[2]));
}

FAX_AVX2 inline __m256i Load2(const uint8_t* low, const uint8_t* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Sixteen 16-bit sums, shifted down to gray.
FAX_AVX2 inline __m256i Sum(__m256i b, __m256i g, __m256i r)
{
    const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(r, _mm256_set1_epi16(74)),
                                                          _mm256_mullo_epi16(g, _mm256_set1_epi16(155))),
                                         _mm256_mullo_epi16(b, _mm256_set1_epi16(27)));
    return _mm256_srli_epi16(sum, 8);
}

FAX_AVX2 uint32_t NeutralRow(const uint8_t* in, uint8_t* out, uint32_t width)
{
    const ChannelShuffle blue = ShuffleOf(0), green = ShuffleOf(1), red = ShuffleOf(2);
    const __m256i zero = _mm256_setzero_si256();
    uint32_t x = 0;
    for (; x + 32 <= width; x += 32, in += 96) {
        // Half 0 holds pixels x .. x + 15, half 1 pixels x + 16 .. x + 31.
        const __m256i v[3] = {Load2(in, in + 48), Load2(in + 16, in + 64), Load2(in + 32, in + 80)};
        const __m256i b = Gather(v, blue), g = Gather(v, green), r = Gather(v, red);
        const __m256i low =
            Sum(_mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(g, zero), _mm256_unpacklo_epi8(r, zero));
        const __m256i high =
            Sum(_mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(g, zero), _mm256_unpackhi_epi8(r, zero));
        // The packs keep each half's pixels in its half, in order.
        const __m256i gray = _mm256_xor_si256(_mm256_packus_epi16(low, high), _mm256_set1_epi8(-1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), gray);
    }
    return x;
}

bool Avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace

uint32_t ImoGrayNeutralRow24(const uint8_t* in, uint8_t* out, uint32_t width)
{
    static const bool avx2 = Avx2();
    return avx2 ? NeutralRow(in, out, width) : 0;
}

#else

uint32_t ImoGrayNeutralRow24(const uint8_t*, uint8_t*, uint32_t) { return 0; }

#endif
