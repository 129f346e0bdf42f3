// The colour management entry points (rastrel/imx_cmm.h) inside: a CMM instance is the core's
// globals, a colour world its format and the transform linked for it.
#pragma once

#include "engine/services/cmm/cmm_link.h"
#include "rastrel/imx_cmm.h"
#include "rastrel/imx_types.h"

struct CmmWorld {
    ImxImageFormat format;
    CmmInstance* instance;  // not owned; outlives the world
    CmmObject transform;  // owned
};
static_assert(offsetof(CmmWorld, instance) == 176);
static_assert(offsetof(CmmWorld, transform) == 184);

inline constexpr uint32_t CMM_BUILTIN_PROFILE_ID = 101;
inline constexpr const char* CMM_BUILTIN_PROFILE_TYPE = "Profiles";

// Opens one profile from a data source: 0, an ImxStatus, or a system error code.
ImxStatus CmmProfileLoad(CmmInstance* instance, CmmObject* profile, const ImxDataSource* source);
