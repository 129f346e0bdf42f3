// The printed cover page's geometry and where its picture lands on it. Coverprint prints by it,
// and the sheet's preview offers no picture scale that would print past the page.
#pragma once

#include "platform/gdi.h"

struct CoverPrintGeometry {
    int32_t width;  // device pixels at 392 per inch
    int32_t height;
    int32_t widthDivisor;
    int32_t heightDivisor;
    int32_t receiverLimit;
    int32_t deviceFactor;  // device pixels per picture pixel at 100 %, half the line pen
};
// Always from the orientation: 1 portrait A4, anything else landscape A4.
CoverPrintGeometry CoverPrintGeometryMake(WORD orientation);

// The picture's printed size at a scale in percent: trunc(scale x pixels x device factor / 100.0)
// each way, with 64-bit products.
SIZE CoverPicturePrintSize(const CoverPrintGeometry& geometry, LONG pictureWidth, LONG pictureHeight, int scale);
// The picture's place on the page: scale clamped to 10..400, X and Y to 100.
RECT CoverPicturePlace(const CoverPrintGeometry& geometry, LONG pictureWidth, LONG pictureHeight, WORD scale, WORD x,
                       WORD y);
// The largest scale, at most 400, at which the picture prints whole inside the page; 0 when it
// does not even at 1 %.
int CoverPicturePrintFitScale(const CoverPrintGeometry& geometry, LONG pictureWidth, LONG pictureHeight);
