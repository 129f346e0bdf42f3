// Colour management as Rastrel exports it: a CMM instance, colour worlds built from the built-in
// sRGB profile and a device profile (or from one profile alone), and the conversion of 24- or
// 32-bit BGR images and single colours through them. Instances and worlds are opaque to callers.
#pragma once

#include <cstdint>

#include "rastrel/api.h"
#include "rastrel/imx_types.h"

struct CmmObject;
typedef CmmObject CmmInstance;
struct CmmWorld;

// Null when memory is short or the colour system cannot start.
RASTREL_API CmmInstance* ImxCmmInit(void);
RASTREL_API void ImxCmmDeinit(CmmInstance* instance);
// The world from sRGB to the profile's device space, made for the destination format. intent is
// an ICC rendering intent (0 to 3); linkFlags 0x2 preserves black. *world is null on failure.
RASTREL_API ImxStatus ImxCmmWorldCreate(CmmInstance* instance, const ImxDataSource* profile, uint32_t intent,
                                        uint32_t linkFlags, const ImxImageFormat* format, CmmWorld** world);
// The world of one profile alone, such as a device link.
RASTREL_API ImxStatus ImxCmmWorldLoad(CmmInstance* instance, const ImxDataSource* profile, const ImxImageFormat* format,
                                      CmmWorld** world);
RASTREL_API void ImxCmmWorldDestroy(CmmWorld* world);
RASTREL_API ImxStatus ImxCmmWorldApplyImage(CmmWorld* world, const ImxImage* source, ImxImage* destination);
RASTREL_API ImxStatus ImxCmmWorldApplyColor(CmmWorld* world, const uint8_t* input, uint8_t* output);
