// 8-bit enlargements by byte shuffles: the plan's rows against a plain loop over the sampled
// columns, and whole wide blits against the nearest-pixel reference with sources that end at a
// guard page, so a shuffle that read past the last sampled column would fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/stretch/stretch_blt.h"
#include "engine/stretch/stretch_grow8.h"
#include "tests/engine/stretch/stretch_harness.h"

namespace {

using namespace stretch_test;

bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

TEST(StretchGrow8, PlannedRowsAreTheSampledColumns)
{
    if (!HasAvx2()) GTEST_SKIP() << "no AVX2: the rows step pixel by pixel";
    std::mt19937 rng(49);
    Grow8Plan plan;  // one plan for every case, as a kernel keeps it from clip to clip
    for (int round = 0; round < 300; ++round) {
        const int64_t sw = 1 + rng() % 1500;
        const int64_t width = sw + rng() % (3 * sw + 1);  // the whole destination extent, at least sw
        const int64_t skipped = rng() % width;  // columns of it a clip leaves out on the left
        const int64_t count = 1 + rng() % (width - skipped);
        const int64_t sourceX = rng() % 20;
        SCOPED_TRACE(testing::Message() << sw << " onto " << width << ", pixels " << skipped << " + " << count
                                        << ", source x " << sourceX);
        // The nearest source column of destination column c is floor(c * sw / width).
        std::vector<int64_t> offsets(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) offsets[size_t(i)] = sourceX + (skipped + i) * sw / width;
        std::vector<uint8_t> source(static_cast<size_t>(offsets.back() + 1));
        for (uint8_t& b : source) b = uint8_t(rng());
        Grow8PlanMake(&plan, offsets.data(), count);
        EXPECT_EQ(plan.pixels % 32, 0);
        EXPECT_LE(plan.pixels, count);
        // Groups stop where a half's sixteen bytes would pass the last sampled column: within
        // 32 pixels plus the pixels sixteen source columns make.
        const int64_t reach = 32 + 16 * ((width + sw - 1) / sw);
        if (count >= reach + 32) {
            EXPECT_GE(plan.pixels, count - reach - 32);
        }
        std::vector<uint8_t> row(static_cast<size_t>(count) + 32, 0xA5);
        Grow8Row(plan, source.data(), row.data());
        for (int64_t i = 0; i < int64_t(row.size()); ++i) {
            const uint8_t want = i < plan.pixels ? source[size_t(offsets[size_t(i)])] : 0xA5;
            ASSERT_EQ(row[size_t(i)], want) << "pixel " << i;
        }
    }
}

// Wide enlargements of every kind the kernel meets: clipped spans, bottom-up rows, taller and
// equal heights, a source extent away from column 0.
TEST(StretchGrow8, WideEnlargementsMatchTheReference)
{
    std::mt19937 rng(1728);
    for (int round = 0; round < 60; ++round) {
        const int sw = 1 + int(rng() % 900);
        const int w = sw + 1 + int(rng() % (2 * sw + 40));
        const int sh = 1 + int(rng() % 6);
        const int h = sh + int(rng() % 8);
        const int sx = int(rng() % 9), sy = int(rng() % 3);
        SourceImage source(8, sx, sy, sw, sh, int(rng() % 4), rng() % 2 == 0, rng);
        const int left = int(rng() % 40);
        DestImage dest(8, left + w + int(rng() % 30), h + 4, rng() % 2 == 0, rng);
        const RECT rect{left, 2, left + w, 2 + h};
        std::vector<RECT> clips = {rect};
        if (rng() % 2) {
            const LONG from = left + LONG(rng() % w);
            clips = {RECT{from, 2, from + 1 + LONG(rng() % (left + w - from)), 2 + h}, RECT{left, 2, left + 40, 3}};
        }
        SCOPED_TRACE(testing::Message() << sw << "x" << sh << " at " << sx << " onto " << w << "x" << h << " at "
                                        << left << ", clips " << clips.size());
        std::vector<uint8_t> expected = dest.bytes;
        BltBitmap expectedBitmap = dest.bitmap;
        expectedBitmap.bits = expected.data() + (static_cast<uint8_t*>(dest.bitmap.bits) - dest.bytes.data());
        ReferenceStretch(expectedBitmap, source.bitmap, rect, clips.data(), int(clips.size()), Rop3SrcCopy);
        RECT passed = rect;
        RasterStretchBlt(&dest.bitmap, &source.bitmap, nullptr, &passed, clips.data(), int(clips.size()), Rop3SrcCopy,
                         0);
        ASSERT_EQ(dest.bytes, expected);
    }
}

}  // namespace
