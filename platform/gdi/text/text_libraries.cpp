// FreeType and fontconfig, which find, read and render the faces, loaded when the process first
// makes a font or asks for a face.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H

#include "../../kernel/lazy_library.h"

namespace {
platform::LazyLibrary libfreetype{"libfreetype.so.6", {}, nullptr};
platform::LazyLibrary libfontconfig{"libfontconfig.so.1", {}, nullptr};
}  // namespace

PLATFORM_LAZY_FORWARD_OR(libfreetype, FT_Err_Cannot_Open_Resource, FT_Error, FT_Init_FreeType, (FT_Library * library),
                         (library))
PLATFORM_LAZY_FORWARD(libfreetype, FT_Error, FT_New_Face,
                      (FT_Library library, const char* path, FT_Long index, FT_Face* face),
                      (library, path, index, face))
PLATFORM_LAZY_FORWARD(libfreetype, FT_Error, FT_New_Memory_Face,
                      (FT_Library library, const FT_Byte* bytes, FT_Long size, FT_Long index, FT_Face* face),
                      (library, bytes, size, index, face))
PLATFORM_LAZY_FORWARD(libfreetype, FT_Error, FT_Done_Face, (FT_Face face), (face))
PLATFORM_LAZY_FORWARD(libfreetype, FT_Error, FT_Select_Charmap, (FT_Face face, FT_Encoding encoding), (face, encoding))
PLATFORM_LAZY_FORWARD(libfreetype, FT_UInt, FT_Get_Char_Index, (FT_Face face, FT_ULong code), (face, code))
PLATFORM_LAZY_FORWARD(libfreetype, FT_Error, FT_Set_Char_Size,
                      (FT_Face face, FT_F26Dot6 width, FT_F26Dot6 height, FT_UInt xResolution, FT_UInt yResolution),
                      (face, width, height, xResolution, yResolution))
PLATFORM_LAZY_FORWARD(libfreetype, void, FT_Set_Transform, (FT_Face face, FT_Matrix* matrix, FT_Vector* delta),
                      (face, matrix, delta))
PLATFORM_LAZY_FORWARD(libfreetype, FT_Error, FT_Load_Glyph, (FT_Face face, FT_UInt glyph, FT_Int32 flags),
                      (face, glyph, flags))
PLATFORM_LAZY_FORWARD(libfreetype, FT_Error, FT_Render_Glyph, (FT_GlyphSlot slot, FT_Render_Mode mode), (slot, mode))
PLATFORM_LAZY_FORWARD(libfreetype, void, FT_GlyphSlot_Embolden, (FT_GlyphSlot slot), (slot))
PLATFORM_LAZY_FORWARD(libfreetype, void, FT_Outline_Get_CBox, (const FT_Outline* outline, FT_BBox* box), (outline, box))
PLATFORM_LAZY_FORWARD(libfreetype, void*, FT_Get_Sfnt_Table, (FT_Face face, FT_Sfnt_Tag tag), (face, tag))
PLATFORM_LAZY_FORWARD(libfreetype, FT_UInt, FT_Get_Sfnt_Name_Count, (FT_Face face), (face))
PLATFORM_LAZY_FORWARD(libfreetype, FT_Error, FT_Get_Sfnt_Name, (FT_Face face, FT_UInt index, FT_SfntName* name),
                      (face, index, name))

PLATFORM_LAZY_FORWARD_OR(libfontconfig, nullptr, FcConfig*, FcInitLoadConfigAndFonts, (void), ())
PLATFORM_LAZY_FORWARD_OR(libfontconfig, nullptr, FcConfig*, FcConfigCreate, (void), ())
PLATFORM_LAZY_FORWARD(libfontconfig, void, FcConfigDestroy, (FcConfig * config), (config))
PLATFORM_LAZY_FORWARD(libfontconfig, FcBool, FcConfigParseAndLoadFromMemory,
                      (FcConfig * config, const FcChar8* buffer, FcBool complain), (config, buffer, complain))
PLATFORM_LAZY_FORWARD(libfontconfig, FcBool, FcConfigBuildFonts, (FcConfig * config), (config))
PLATFORM_LAZY_FORWARD(libfontconfig, FcPattern*, FcPatternCreate, (void), ())
PLATFORM_LAZY_FORWARD(libfontconfig, void, FcPatternDestroy, (FcPattern * pattern), (pattern))
PLATFORM_LAZY_FORWARD(libfontconfig, FcBool, FcPatternAddString,
                      (FcPattern * pattern, const char* object, const FcChar8* value), (pattern, object, value))
PLATFORM_LAZY_FORWARD(libfontconfig, FcBool, FcPatternAddInteger, (FcPattern * pattern, const char* object, int value),
                      (pattern, object, value))
PLATFORM_LAZY_FORWARD(libfontconfig, FcBool, FcPatternAddBool, (FcPattern * pattern, const char* object, FcBool value),
                      (pattern, object, value))
PLATFORM_LAZY_FORWARD(libfontconfig, FcResult, FcPatternGetString,
                      (const FcPattern* pattern, const char* object, int n, FcChar8** value),
                      (pattern, object, n, value))
PLATFORM_LAZY_FORWARD(libfontconfig, FcResult, FcPatternGetInteger,
                      (const FcPattern* pattern, const char* object, int n, int* value), (pattern, object, n, value))
PLATFORM_LAZY_FORWARD(libfontconfig, FcBool, FcConfigSubstitute,
                      (FcConfig * config, FcPattern* pattern, FcMatchKind kind), (config, pattern, kind))
PLATFORM_LAZY_FORWARD(libfontconfig, void, FcDefaultSubstitute, (FcPattern * pattern), (pattern))
PLATFORM_LAZY_FORWARD(libfontconfig, FcFontSet*, FcFontSort,
                      (FcConfig * config, FcPattern* pattern, FcBool trim, FcCharSet** coverage, FcResult* result),
                      (config, pattern, trim, coverage, result))
PLATFORM_LAZY_FORWARD(libfontconfig, void, FcFontSetDestroy, (FcFontSet * set), (set))
PLATFORM_LAZY_FORWARD(libfontconfig, int, FcWeightFromOpenType, (int weight), (weight))
