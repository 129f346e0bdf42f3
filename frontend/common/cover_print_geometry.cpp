#include "frontend/common/cover_print_geometry.h"

#include <algorithm>

CoverPrintGeometry CoverPrintGeometryMake(WORD orientation)
{
    // A4 in tenths of a millimetre at 392 pixels per inch, truncated.
    const int32_t across = 2100 * 392 / 254;
    const int32_t down = 2970 * 392 / 254;
    if (orientation == 1) return {across, down, 101, 130, 10, 4};
    return {down, across, 130, 101, 5, 4};
}

SIZE CoverPicturePrintSize(const CoverPrintGeometry& geometry, LONG pictureWidth, LONG pictureHeight, int scale)
{
    const int64_t width = int64_t(int64_t{scale} * pictureWidth * geometry.deviceFactor / 100.0);
    const int64_t height = int64_t(int64_t{scale} * pictureHeight * geometry.deviceFactor / 100.0);
    return SIZE{LONG(width), LONG(height)};
}

RECT CoverPicturePlace(const CoverPrintGeometry& geometry, LONG pictureWidth, LONG pictureHeight, WORD scale, WORD x,
                       WORD y)
{
    const SIZE drawn = CoverPicturePrintSize(geometry, pictureWidth, pictureHeight, std::clamp<int>(scale, 10, 400));
    const int64_t left = int64_t((geometry.width - int64_t{drawn.cx}) * int64_t{std::min<WORD>(x, 100)} / 100.0);
    const int64_t top = int64_t((geometry.height - int64_t{drawn.cy}) * int64_t{std::min<WORD>(y, 100)} / 100.0);
    return RECT{LONG(left), LONG(top), LONG(left + drawn.cx), LONG(top + drawn.cy)};
}

int CoverPicturePrintFitScale(const CoverPrintGeometry& geometry, LONG pictureWidth, LONG pictureHeight)
{
    // Asked of the very size the page is printed with, so that truncation cannot differ.
    for (int scale = 400; scale > 0; --scale) {
        const SIZE drawn = CoverPicturePrintSize(geometry, pictureWidth, pictureHeight, scale);
        if (drawn.cx <= geometry.width && drawn.cy <= geometry.height) return scale;
    }
    return 0;
}
