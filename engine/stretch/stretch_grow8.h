// 8-bit rows enlarged by byte shuffles. When every destination column samples the source column of
// the one before it or the next (an enlargement), sixteen destination pixels read at most sixteen
// neighbouring source bytes: one load from the first of them and one shuffle put all sixteen in
// place. A plan holds, for each group of 32 destination pixels of a clip's span, where each half's
// sixteen bytes start and the shuffle, so every row of the clip is loads, shuffles and stores.
#pragma once

#include <cstdint>
#include <memory>

struct Grow8Group {
    int64_t start[2];  // byte offsets in the source row of each half's first byte
    uint8_t shuffle[32];  // per destination pixel, its byte among its half's sixteen
};

struct Grow8Plan {
    std::unique_ptr<Grow8Group[]> groups;
    int64_t capacity = 0;  // groups allocated
    int64_t pixels = 0;  // destination pixels the plan covers from the span's start, 32 a group
};

// Plans the span whose pixel i samples the source byte at offsets[i] (count pixels). A group is
// planned only when its pixels' offsets lie within sixteen of their half's first and each half's
// sixteen bytes end at or before the span's last sampled byte, so no byte outside the sampled
// columns is read; the plan ends at the first group that fails (its pixels and those after are
// the caller's). No plan (0 pixels) without AVX2 or when memory is short.
void Grow8PlanMake(Grow8Plan* plan, const int64_t* offsets, int64_t count);

// The plan's pixels of one row: dest[i] = sourceRow[offsets[i]] for i below plan.pixels.
void Grow8Row(const Grow8Plan& plan, const uint8_t* sourceRow, uint8_t* dest);
