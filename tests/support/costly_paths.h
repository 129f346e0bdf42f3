// Spool jobs (spoolc text) of one path that cost much for its few bytes: a dashed stroke of
// curves whose control points lie a billion pixels off, a pen far wider than its dashes along
// many curves, and a fill of a random polygon of many points over a fax page. Tests render them through faxrender at sizes the sanitizers allow;
// bench/render_page.cpp at full size.
#pragma once

#include <cstdint>
#include <string>

namespace costly_paths {

inline constexpr int kPageWidth = 1728, kPageHeight = 2292;

// A little generator of its own, so that every build makes the same jobs.
struct Random {
    uint64_t state;
    uint32_t Next()
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return uint32_t(state >> 33);
    }
};

inline void AppendPoint(std::string* hex, int32_t x, int32_t y)
{
    static const char digits[] = "0123456789abcdef";
    for (int32_t v : {x, y})
        for (int i = 0; i < 4; ++i) {
            const uint32_t byte = (uint32_t(v) >> (8 * i)) & 0xFF;
            *hex += digits[byte >> 4];
            *hex += digits[byte & 15];
        }
}

inline std::string JobText(const std::string& records)
{
    return "signature\nstream_version\njob_header job_flags=0x1 copies=1 res_x=204 res_y=196\n"
           "page_begin width=1728 height=2292 paper_code=9 paper_name=\"A4\"\n" +
           records + "page_end sheet_width=1728 sheet_height=2292 paper_code=9 paper_name=\"A4\"\njob_end\n";
}

// One figure of `curves` Bezier curves, each from a point of the page out to two control points
// a billion pixels off and back to the page, stroked with a pen of dashes {1, 1}: a geometric
// pen of width 2, or a cosmetic one.
inline std::string FarDashedCurvesJob(int curves, bool geometric)
{
    Random random{48};
    std::string data;
    AppendPoint(&data, 5, curves * 3 + 1);  // flags: a figure start of Bezier curves; the count
    std::string points;
    const int32_t far = 1000000000;
    AppendPoint(&points, int32_t(random.Next() % kPageWidth), int32_t(random.Next() % kPageHeight));
    for (int i = 0; i < curves; ++i) {
        for (int c = 0; c < 2; ++c)
            AppendPoint(&points, random.Next() % 2 ? far : -far, random.Next() % 2 ? far : -far);
        AppendPoint(&points, int32_t(random.Next() % kPageWidth), int32_t(random.Next() % kPageHeight));
    }
    return JobText(std::string("pen id=7 style=") + (geometric ? "1 width=2" : "0 width=1") +
                   " dash_count=2 data=0100000001000000\n"
                   "path id=5 left=-1000000000 top=-1000000000 right=1000000000 bottom=1000000000 subpaths=1 data=" +
                   data + points + "\ncmd_path pen=7 brush=0 path=5 mix=13 background_mix=13 fill_mode=2\n");
}

// One figure of `curves` Bezier curves whose points all lie on the page, stroked with a geometric
// pen 200 pixels wide of dashes {1, 1}: every band is crossed by many curves, each bringing
// hundreds of dashes that reach it.
inline std::string WideDashedCurvesJob(int curves)
{
    Random random{58};
    std::string data;
    AppendPoint(&data, 5, curves * 3 + 1);  // flags: a figure start of Bezier curves; the count
    for (int i = 0; i < curves * 3 + 1; ++i)
        AppendPoint(&data, int32_t(random.Next() % kPageWidth), int32_t(random.Next() % kPageHeight));
    return JobText(
        "pen id=7 style=1 width=200 dash_count=2 data=0100000001000000\n"
        "path id=5 left=0 top=0 right=1727 bottom=2291 subpaths=1 data=" +
        data + "\ncmd_path pen=7 brush=0 path=5 mix=13 background_mix=13 fill_mode=2\n");
}

// One closed figure of `points` random points of the page, filled black under the winding rule.
inline std::string RandomFilledPolygonJob(int points)
{
    Random random{320};
    std::string data;
    AppendPoint(&data, 1 | 8, points);  // flags: a figure start, closed; the count
    for (int i = 0; i < points; ++i)
        AppendPoint(&data, int32_t(random.Next() % kPageWidth), int32_t(random.Next() % kPageHeight));
    return JobText("path id=5 left=0 top=0 right=1727 bottom=2291 subpaths=1 data=" + data +
                   "\ncmd_path pen=0 brush=0x80000000 path=5 mix=13 background_mix=13 fill_mode=2\n");
}

}  // namespace costly_paths
