#include "frontend/common/picture.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/kernel.h"

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr int64_t kSideLimit = 32767;
constexpr LONGLONG kLargestFile = LONGLONG{256} << 20;

uint32_t U32(const BYTE* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }

bool HeaderSizeKnown(uint32_t size) { return size == 40 || size == 52 || size == 56 || size == 108 || size == 124; }

// Three masks the drawing can take apart: each one run of ones, none overlapping, inside the depth.
bool MasksValid(const BYTE* at, int bits)
{
    uint32_t all = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t mask = U32(at + 4 * i);
        if (mask == 0 || (all & mask) != 0) return false;
        const uint32_t run = mask >> std::countr_zero(mask);
        if ((run & (run + 1)) != 0) return false;
        all |= mask;
    }
    return bits == 32 || (all >> bits) == 0;
}

// Everything the header tells of where the picture's parts lie, checked against the file's size.
struct PictureLayout {
    int64_t width = 0;
    int64_t height = 0;  // the file's sign: positive rows run bottom-up
    uint16_t bits = 0;
    uint32_t compression = 0;
    uint32_t colours = 0;  // a palette picture's colour count
    uint64_t pixelOffset = 0;
    uint64_t rowBytes = 0;
    uint64_t rows = 0;
    uint64_t tableAt = 0;  // the colour table's (or masks') offset in the file
    uint64_t tableBytes = 0;
};

// The file's largest header, colour table and bit fields fit in this many leading bytes.
constexpr size_t kHeadBytes = 2048;

// head holds the file's first bytes: all of it, or at least its first kHeadBytes.
bool LayoutRead(std::span<const BYTE> head, uint64_t fileSize, PictureLayout* layout)
{
    if (head.size() < kFileHeader + kInfoHeader || head[0] != 'B' || head[1] != 'M') return false;
    const BYTE* info = head.data() + kFileHeader;
    const uint64_t pixelOffset = U32(head.data() + 10);
    const uint32_t headerSize = U32(info);
    const int64_t width = int32_t(U32(info + 4));
    const int64_t height = int32_t(U32(info + 8));
    const uint16_t planes = U16(info + 12);
    const uint16_t bits = U16(info + 14);
    const uint32_t compression = U32(info + 16);
    const uint32_t coloursUsed = U32(info + 32);
    if (!HeaderSizeKnown(headerSize) || kFileHeader + headerSize > pixelOffset || pixelOffset > fileSize) return false;
    if (width < 1 || width > kSideLimit || height == 0 || height < -kSideLimit || height > kSideLimit || planes != 1)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    const bool fields = compression == BI_BITFIELDS;
    if (compression != BI_RGB && !(fields && (bits == 16 || bits == 32))) return false;

    const uint64_t rows = uint64_t(height < 0 ? -height : height);
    const uint64_t rowBytes = BmpRowBytes(int32_t(width), bits);
    if (rowBytes * rows > fileSize - pixelOffset) return false;

    // What lies between the header and the rows: the colour table, or the masks of a bit-field
    // bitmap whose header does not hold them itself (version 2 and later headers do).
    const uint64_t between = pixelOffset - kFileHeader - headerSize;
    uint64_t tableAt = kFileHeader + headerSize;
    uint64_t tableBytes = 0;
    uint32_t colours = 0;
    if (bits <= 8) {
        const uint32_t full = 1u << bits;
        colours = coloursUsed ? coloursUsed : full;
        if (colours > full || between < uint64_t{4} * colours) return false;
        tableBytes = uint64_t{4} * colours;
    } else if (fields) {
        if (headerSize >= 52) tableAt = kFileHeader + kInfoHeader;
        else if (between < 12) return false;
        tableBytes = 12;
    }
    if (tableAt + tableBytes > head.size()) return false;
    if (fields && !MasksValid(head.data() + tableAt, bits)) return false;
    *layout = {width, height, bits, compression, colours, pixelOffset, rowBytes, rows, tableAt, tableBytes};
    return true;
}

// The packed header and colour table for width x rows pixels of the layout's format, with room
// for the rows behind them.
void PackedStart(const PictureLayout& layout, std::span<const BYTE> head, int64_t width, uint64_t rows,
                 CoverPicture* picture)
{
    const uint64_t rowBytes = BmpRowBytes(int32_t(width), layout.bits);
    picture->paletteBytes = static_cast<DWORD>(layout.tableBytes);
    picture->width = static_cast<LONG>(width);
    picture->height = static_cast<LONG>(rows);
    picture->fileWidth = static_cast<LONG>(layout.width);
    picture->fileHeight = static_cast<LONG>(layout.rows);
    picture->packed.assign(size_t(kInfoHeader + layout.tableBytes + rowBytes * rows), 0);
    BITMAPINFOHEADER header{};
    header.biSize = kInfoHeader;
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = static_cast<LONG>(layout.height < 0 ? -int64_t(rows) : int64_t(rows));
    header.biPlanes = 1;
    header.biBitCount = layout.bits;
    header.biCompression = layout.compression;
    header.biSizeImage = static_cast<DWORD>(rowBytes * rows);
    header.biClrUsed = layout.bits <= 8 && layout.colours < (1u << layout.bits) ? layout.colours : 0;
    std::memcpy(picture->packed.data(), &header, kInfoHeader);
    std::memcpy(picture->packed.data() + kInfoHeader, head.data() + layout.tableAt, size_t(layout.tableBytes));
}

// Pixel x of a row into place u of another, in the rows' own format (palette indices of 1, 4 or
// 8 bits are packed from the high bits down).
void PixelCopy(const BYTE* from, uint64_t x, BYTE* to, uint64_t u, int bits)
{
    if (bits >= 8) {
        std::memcpy(to + u * uint64_t(bits / 8), from + x * uint64_t(bits / 8), size_t(bits / 8));
        return;
    }
    const uint64_t perByte = uint64_t(8 / bits);
    const unsigned mask = (1u << bits) - 1;
    const unsigned value = (from[x / perByte] >> (8 - bits * int(x % perByte + 1))) & mask;
    to[u / perByte] = BYTE(to[u / perByte] | value << (8 - bits * int(u % perByte + 1)));
}

// The reduced picture from the head and the rows that fetch reads (file offset, bytes, out).
template <typename Fetch>
bool Reduce(std::span<const BYTE> head, uint64_t fileSize, LONG maxWidth, LONG maxHeight, const Fetch& fetch,
            CoverPicture* picture)
{
    *picture = CoverPicture{};
    PictureLayout layout;
    if (maxWidth < 1 || maxHeight < 1 || !LayoutRead(head, fileSize, &layout)) return false;
    const int64_t width = std::min<int64_t>(layout.width, maxWidth);
    const uint64_t rows = std::min<uint64_t>(layout.rows, uint64_t(maxHeight));
    PackedStart(layout, head, width, rows, picture);
    const uint64_t keptRowBytes = BmpRowBytes(int32_t(width), layout.bits);
    BYTE* kept = picture->packed.data() + kInfoHeader + layout.tableBytes;
    std::vector<BYTE> row(size_t(layout.rowBytes));
    // Each kept pixel is the file's pixel nearest the middle of its share of the picture.
    for (uint64_t v = 0; v < rows; ++v) {
        const uint64_t y = (2 * v + 1) * layout.rows / (2 * rows);
        if (!fetch(layout.pixelOffset + y * layout.rowBytes, row.data(), row.size())) {
            *picture = CoverPicture{};
            return false;
        }
        BYTE* out = kept + v * keptRowBytes;
        for (uint64_t u = 0; u < uint64_t(width); ++u)
            PixelCopy(row.data(), (2 * u + 1) * uint64_t(layout.width) / (2 * uint64_t(width)), out, u, layout.bits);
    }
    return true;
}

// A picture file opened read-only (others may read it too), no larger than pictures may be.
struct PictureFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    LONGLONG size = 0;
    explicit PictureFile(LPCWSTR path)
    {
        handle =
            CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE && (!GetFileSizeEx(handle, &size) || size <= 0 || size > kLargestFile)) {
            CloseHandle(handle);
            handle = INVALID_HANDLE_VALUE;
        }
    }
    ~PictureFile()
    {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;
    bool Read(uint64_t offset, BYTE* out, size_t bytes) const
    {
        DWORD read = 0;
        return handle != INVALID_HANDLE_VALUE && SetFilePointerEx(handle, LONGLONG(offset), nullptr, FILE_BEGIN) &&
               ReadFile(handle, out, DWORD(bytes), &read, nullptr) && read == bytes;
    }
};

std::vector<BYTE> FileBytes(LPCWSTR path)
{
    std::vector<BYTE> bytes;
    const PictureFile file(path);
    if (file.handle == INVALID_HANDLE_VALUE) return bytes;
    bytes.resize(static_cast<size_t>(file.size));
    if (!file.Read(0, bytes.data(), bytes.size())) bytes.clear();
    return bytes;
}

BYTE* HeapCopy(const CoverPicture& picture, int32_t* paletteBytes)
{
    auto* block = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, picture.packed.size()));
    if (!block) return nullptr;
    std::memcpy(block, picture.packed.data(), picture.packed.size());
    *paletteBytes = static_cast<int32_t>(picture.paletteBytes);
    return block;
}

}  // namespace

uint64_t BmpRowBytes(int32_t width, int bits)
{
    return (static_cast<uint64_t>(bits) * static_cast<uint64_t>(width) + 31) / 32 * 4;
}

bool CoverPictureParse(std::span<const BYTE> file, CoverPicture* picture)
{
    *picture = CoverPicture{};
    PictureLayout layout;
    if (!LayoutRead(file, file.size(), &layout)) return false;
    PackedStart(layout, file, layout.width, layout.rows, picture);
    const uint64_t bytes = layout.rowBytes * layout.rows;
    std::memcpy(picture->packed.data() + kInfoHeader + layout.tableBytes, file.data() + layout.pixelOffset,
                size_t(bytes));
    return true;
}

bool CoverPictureRead(LPCWSTR path, CoverPicture* picture) { return CoverPictureParse(FileBytes(path), picture); }

bool CoverPictureReduce(std::span<const BYTE> file, LONG maxWidth, LONG maxHeight, CoverPicture* picture)
{
    return Reduce(
        file, file.size(), maxWidth, maxHeight,
        [&](uint64_t offset, BYTE* out, size_t bytes) {
            if (offset > file.size() || bytes > file.size() - offset) return false;
            std::memcpy(out, file.data() + offset, bytes);
            return true;
        },
        picture);
}

bool CoverPictureReadReduced(LPCWSTR path, LONG maxWidth, LONG maxHeight, CoverPicture* picture)
{
    *picture = CoverPicture{};
    const PictureFile file(path);
    if (file.handle == INVALID_HANDLE_VALUE) return false;
    std::vector<BYTE> head(static_cast<size_t>(std::min<LONGLONG>(file.size, kHeadBytes)));
    if (!file.Read(0, head.data(), head.size())) return false;
    return Reduce(
        head, uint64_t(file.size), maxWidth, maxHeight,
        [&](uint64_t offset, BYTE* out, size_t bytes) { return file.Read(offset, out, bytes); }, picture);
}

BYTE* BmpFileRead(LPCWSTR path, int32_t* paletteBytes)
{
    *paletteBytes = 0;
    CoverPicture picture;
    if (!CoverPictureRead(path, &picture)) return nullptr;
    return HeapCopy(picture, paletteBytes);
}

BYTE* BmpFileReadReduced(LPCWSTR path, LONG maxWidth, LONG maxHeight, int32_t* paletteBytes, SIZE* fileSize)
{
    *paletteBytes = 0;
    *fileSize = {0, 0};
    CoverPicture picture;
    if (!CoverPictureReadReduced(path, maxWidth, maxHeight, &picture)) return nullptr;
    BYTE* block = HeapCopy(picture, paletteBytes);
    if (block) *fileSize = {picture.fileWidth, picture.fileHeight};
    return block;
}
