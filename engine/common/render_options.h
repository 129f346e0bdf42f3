// The defaults that the engine writes into the zero fields of the caller's options block,
// derived from the machine's memory.
#pragma once

#include <cstdint>

#include "rastrel/render_options.h"

// Fills every zero field among band memory .. texture bytes with its default; other fields are
// kept. The memory figure M is the smallest of total physical memory, available page file and
// total virtual address space, in whole MB.
void RenderOptionsDefault(RenderOptions* options);
// The memory figure in MB, as RenderOptionsDefault takes it.
uint64_t RenderMachineMemoryMb();
