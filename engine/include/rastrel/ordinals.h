// Rastrel's export ordinals. Ordinals 1 to 6 are second names of the services at 8, 9, 10, 11, 13
// and 14. The output module binds the services by ordinal, so the ordinals are part of the
// interface. FaxModuleOrdinals is the library's ordinal table: every exported name with its
// ordinal, in ordinal order, ended by {0, nullptr}; GetProcAddress finds an ordinal's export
// through it.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "rastrel/api.h"

inline constexpr uint32_t RASTREL_EXPORT_COUNT = 37;
inline constexpr const char* RASTREL_EXPORT_MODULE_NAME = "Rastrelcore";

RASTREL_API const FaxModuleOrdinal FaxModuleOrdinals[];
