// Rastrel's export table (the ordinals are rastrel/ordinals.h) and the name of an ordinal.
#pragma once

#include <cstdint>

#include "rastrel/ordinals.h"

// The name of an ordinal, or null when the library has no such ordinal.
const char* ExportNameOfOrdinal(uint32_t ordinal);
