// libpng, which writes printed pages, loaded when the first page is written.
#include <png.h>

#include "../kernel/lazy_library.h"

namespace {
platform::LazyLibrary libpng{"libpng16.so.16", {}, nullptr};
}

PLATFORM_LAZY_FORWARD_OR(libpng, nullptr, png_structp, png_create_write_struct,
                         (png_const_charp version, png_voidp errorData, png_error_ptr onError, png_error_ptr onWarning),
                         (version, errorData, onError, onWarning))
PLATFORM_LAZY_FORWARD(libpng, png_infop, png_create_info_struct, (png_const_structrp png), (png))
PLATFORM_LAZY_FORWARD(libpng, jmp_buf*, png_set_longjmp_fn,
                      (png_structrp png, png_longjmp_ptr jump, size_t jumpBufferSize), (png, jump, jumpBufferSize))
PLATFORM_LAZY_FORWARD(libpng, void, png_init_io, (png_structrp png, png_FILE_p file), (png, file))
PLATFORM_LAZY_FORWARD(libpng, void, png_set_compression_level, (png_structrp png, int level), (png, level))
PLATFORM_LAZY_FORWARD(libpng, void, png_set_IHDR,
                      (png_const_structrp png, png_inforp info, png_uint_32 width, png_uint_32 height, int bitDepth,
                       int colorType, int interlace, int compression, int filter),
                      (png, info, width, height, bitDepth, colorType, interlace, compression, filter))
PLATFORM_LAZY_FORWARD(libpng, void, png_write_info, (png_structrp png, png_const_inforp info), (png, info))
PLATFORM_LAZY_FORWARD(libpng, void, png_write_row, (png_structrp png, png_const_bytep row), (png, row))
PLATFORM_LAZY_FORWARD(libpng, void, png_write_end, (png_structrp png, png_inforp info), (png, info))
PLATFORM_LAZY_FORWARD(libpng, void, png_destroy_write_struct, (png_structpp png, png_infopp info), (png, info))
