// Marks a function that libpelvane.so exports (see outmodule/pelvane.map).
#pragma once

#define PELVANE_API extern "C" __attribute__((visibility("default")))

#include <cstdint>

// The module's configuration file is read only up to this size: a larger one is not read, and the
// defaults stay, as for one that cannot be opened. Its 26 keys, each at most a path long, fit many
// times over.
inline constexpr uint32_t IMO_CONFIG_FILE_MOST = 1u << 20;
