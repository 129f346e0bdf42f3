// The cover page's picture reader (the sheet's preview and Coverprint share it) over arbitrary
// files: a file it accepts is packed whole (header, table, rows of the stated size) and draws
// onto a page without reading past it; every picture it accepts is one the drawing takes. The
// preview's reduced reading accepts the same files and keeps a drawable picture of at most the
// size asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "frontend/common/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CoverPicture picture, reduced;
    const bool parsed = CoverPictureParse({data, size}, &picture);
    // The preview's reduced reading accepts exactly what the whole reading does.
    if (CoverPictureReduce({data, size}, 7, 5, &reduced) != parsed) std::abort();
    if (!parsed) return 0;
    const BITMAPINFOHEADER& header = picture.Info()->bmiHeader;
    const uint64_t rowBytes = BmpRowBytes(picture.width, header.biBitCount);
    const uint64_t colours = header.biClrUsed ? header.biClrUsed : uint64_t{1} << header.biBitCount;
    const uint64_t table = header.biBitCount <= 8 ? 4 * colours : header.biCompression == BI_BITFIELDS ? 12 : 0;
    if (picture.width < 1 || picture.height < 1 || header.biSize != 40 || picture.paletteBytes != table ||
        header.biSizeImage != rowBytes * uint64_t(picture.height) ||
        picture.packed.size() != 40 + picture.paletteBytes + rowBytes * uint64_t(picture.height))
        std::abort();

    static HDC dc = [] {
        HDC memory = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 48;
        info.bmiHeader.biHeight = -32;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        SelectObject(memory, CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        SetStretchBltMode(memory, COLORONCOLOR);
        return memory;
    }();
    // Whole picture into a small place and a corner of it at full size: every source row is read.
    if (StretchDIBits(dc, 0, 0, 48, 32, 0, 0, picture.width, picture.height, picture.Bits(), picture.Info(),
                      DIB_RGB_COLORS, SRCCOPY) == 0)
        std::abort();
    StretchDIBits(dc, 2, 3, 40, 20, 0, 0, picture.width < 40 ? picture.width : 40,
                  picture.height < 20 ? picture.height : 20, picture.Bits(), picture.Info(), DIB_RGB_COLORS, SRCCOPY);
    // The reduced picture: at most 7 x 5 of the file's pixels, in its format, and drawable whole.
    if (reduced.width != (picture.width < 7 ? picture.width : 7) ||
        reduced.height != (picture.height < 5 ? picture.height : 5) || reduced.fileWidth != picture.width ||
        reduced.fileHeight != picture.height || reduced.paletteBytes != picture.paletteBytes ||
        reduced.packed.size() !=
            40 + reduced.paletteBytes + BmpRowBytes(reduced.width, header.biBitCount) * uint64_t(reduced.height) ||
        StretchDIBits(dc, 0, 0, 48, 32, 0, 0, reduced.width, reduced.height, reduced.Bits(), reduced.Info(),
                      DIB_RGB_COLORS, SRCCOPY) == 0)
        std::abort();
    return 0;
}
