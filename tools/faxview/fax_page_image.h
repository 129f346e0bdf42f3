// Decoding a page's JBIG image entities with jbigkit, and writing the pixels as PBM or PNG.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// One bi-level image: rows of (width + 7) / 8 bytes, most significant bit first, 1 = black.
struct FaxBitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rows;
};

// An image's rows where they lie, in the decoder or in a FaxBitmap.
struct FaxBitmapView {
    uint32_t width = 0;
    uint32_t height = 0;
    std::span<const uint8_t> rows;
    FaxBitmapView() = default;
    FaxBitmapView(uint32_t w, uint32_t h, std::span<const uint8_t> r) : width(w), height(h), rows(r) {}
    FaxBitmapView(const FaxBitmap& image) : width(image.width), height(image.height), rows(image.rows) {}
};

// Decodes BIEs standing one after another in `data` (an image whose last chunk was full runs
// straight into the next one). False with *error when jbigkit rejects the data, the data ends
// inside an image, or an image's header says it is larger than maxWidth x maxHeight.
bool FaxBieDecode(std::span<const uint8_t> data, std::vector<FaxBitmap>* images, std::string* error,
                  uint32_t maxWidth = 16384, uint32_t maxHeight = 32768);
// The same, handing each image to `each` straight from the decoder, before the next is decoded,
// so that no copy of it is made: a viewer holds one decoded image at a time. `each` returns false
// to stop (the call then returns false with *error as it left it).
bool FaxBieDecodeEach(std::span<const uint8_t> data, const std::function<bool(const FaxBitmapView&)>& each,
                      std::string* error, uint32_t maxWidth = 16384, uint32_t maxHeight = 32768);

struct ToolOutput;
// Writes the image to path; an output that is the file inputFd reads (-1: none) is refused. With
// `pending` the finished file is closed but not yet placed and is added there, for the caller to
// commit or discard with the rest of its run.
bool FaxWritePbm(const FaxBitmapView& image, const std::string& path, std::string* error, int inputFd = -1,
                 std::vector<ToolOutput>* pending = nullptr);
bool FaxWritePng(const FaxBitmapView& image, const std::string& path, std::string* error, int inputFd = -1,
                 std::vector<ToolOutput>* pending = nullptr);
