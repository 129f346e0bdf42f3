// The byte-shuffle rows of 8-bit enlargements (stretch_grow8.h), through AVX2 where the processor
// has it: each half of a 256-bit register shuffles its own sixteen source bytes.
#include "engine/stretch/stretch_grow8.h"

#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__) || defined(__i386__)

#define FAX_AVX2 __attribute__((target("avx2")))

FAX_AVX2 void ShuffleRow(const Grow8Group* groups, int64_t count, const uint8_t* sourceRow, uint8_t* dest)
{
    for (int64_t g = 0; g < count; ++g, dest += 32) {
        const Grow8Group& group = groups[g];
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sourceRow + group.start[0]));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sourceRow + group.start[1]));
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        const __m256i shuffle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.shuffle));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), _mm256_shuffle_epi8(bytes, shuffle));
    }
}

bool Avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#else

void ShuffleRow(const Grow8Group*, int64_t, const uint8_t*, uint8_t*) {}
bool Avx2() { return false; }

#endif

// Fills the group of pixels first .. first + 31; false when one of its halves cannot be shuffled.
bool GroupMake(Grow8Group* group, const int64_t* offsets, int64_t first, int64_t last)
{
    for (int half = 0; half < 2; ++half) {
        const int64_t start = offsets[first + 16 * half];
        if (start + 16 > last + 1) return false;
        for (int k = 0; k < 16; ++k) {
            const int64_t at = offsets[first + 16 * half + k] - start;
            if (at < 0 || at > 15) return false;
            group->shuffle[16 * half + k] = static_cast<uint8_t>(at);
        }
        group->start[half] = start;
    }
    return true;
}

}  // namespace

void Grow8PlanMake(Grow8Plan* plan, const int64_t* offsets, int64_t count)
{
    static const bool avx2 = Avx2();
    plan->pixels = 0;
    if (!avx2 || count < 32) return;
    const int64_t groups = count / 32;
    if (groups > plan->capacity) {
        plan->groups.reset(new (std::nothrow) Grow8Group[size_t(groups)]);
        plan->capacity = plan->groups ? groups : 0;
        if (!plan->groups) return;
    }
    int64_t last = offsets[0];
    for (int64_t i = 1; i < count; ++i) last = offsets[i] > last ? offsets[i] : last;
    int64_t made = 0;
    while (made < groups && GroupMake(&plan->groups[made], offsets, 32 * made, last)) ++made;
    plan->pixels = 32 * made;
}

void Grow8Row(const Grow8Plan& plan, const uint8_t* sourceRow, uint8_t* dest)
{
    ShuffleRow(plan.groups.get(), plan.pixels / 32, sourceRow, dest);
}
