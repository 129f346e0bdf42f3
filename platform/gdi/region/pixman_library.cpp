// pixman, which holds the regions' rectangles, loaded when the first region is made.
#include <pixman.h>

#include "../../kernel/lazy_library.h"

namespace {
platform::LazyLibrary libpixman{"libpixman-1.so.0", {}, nullptr};
}

PLATFORM_LAZY_FORWARD(libpixman, void, pixman_region32_init, (pixman_region32_t * region), (region))
PLATFORM_LAZY_FORWARD(libpixman, void, pixman_region32_init_rect,
                      (pixman_region32_t * region, int x, int y, unsigned int width, unsigned int height),
                      (region, x, y, width, height))
PLATFORM_LAZY_FORWARD(libpixman, pixman_bool_t, pixman_region32_init_rects,
                      (pixman_region32_t * region, const pixman_box32_t* boxes, int count), (region, boxes, count))
PLATFORM_LAZY_FORWARD(libpixman, void, pixman_region32_fini, (pixman_region32_t * region), (region))
PLATFORM_LAZY_FORWARD(libpixman, void, pixman_region32_clear, (pixman_region32_t * region), (region))
PLATFORM_LAZY_FORWARD(libpixman, void, pixman_region32_translate, (pixman_region32_t * region, int x, int y),
                      (region, x, y))
PLATFORM_LAZY_FORWARD(libpixman, pixman_bool_t, pixman_region32_copy,
                      (pixman_region32_t * dest, const pixman_region32_t* source), (dest, source))
PLATFORM_LAZY_FORWARD(libpixman, pixman_bool_t, pixman_region32_intersect,
                      (pixman_region32_t * result, const pixman_region32_t* a, const pixman_region32_t* b),
                      (result, a, b))
PLATFORM_LAZY_FORWARD(libpixman, pixman_bool_t, pixman_region32_union,
                      (pixman_region32_t * result, const pixman_region32_t* a, const pixman_region32_t* b),
                      (result, a, b))
PLATFORM_LAZY_FORWARD(libpixman, pixman_bool_t, pixman_region32_subtract,
                      (pixman_region32_t * result, const pixman_region32_t* a, const pixman_region32_t* b),
                      (result, a, b))
PLATFORM_LAZY_FORWARD(libpixman, pixman_bool_t, pixman_region32_intersect_rect,
                      (pixman_region32_t * dest, const pixman_region32_t* source, int x, int y, unsigned int width,
                       unsigned int height),
                      (dest, source, x, y, width, height))
PLATFORM_LAZY_FORWARD(libpixman, pixman_bool_t, pixman_region32_contains_point,
                      (const pixman_region32_t* region, int x, int y, pixman_box32_t* box), (region, x, y, box))
PLATFORM_LAZY_FORWARD(libpixman, pixman_region_overlap_t, pixman_region32_contains_rectangle,
                      (const pixman_region32_t* region, const pixman_box32_t* rect), (region, rect))
PLATFORM_LAZY_FORWARD(libpixman, pixman_bool_t, pixman_region32_not_empty, (const pixman_region32_t* region), (region))
PLATFORM_LAZY_FORWARD(libpixman, pixman_box32_t*, pixman_region32_extents, (const pixman_region32_t* region), (region))
PLATFORM_LAZY_FORWARD(libpixman, int, pixman_region32_n_rects, (const pixman_region32_t* region), (region))
PLATFORM_LAZY_FORWARD(libpixman, pixman_box32_t*, pixman_region32_rectangles,
                      (const pixman_region32_t* region, int* count), (region, count))
PLATFORM_LAZY_FORWARD(libpixman, pixman_bool_t, pixman_region32_equal,
                      (const pixman_region32_t* a, const pixman_region32_t* b), (a, b))
