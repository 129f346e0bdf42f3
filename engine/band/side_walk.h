// What the band loops share while they walk one sheet side: the side's image kind and plane
// configuration, its band iterator and band plan.
#pragma once

#include <cstdint>

#include "engine/raster/band_plan.h"
#include "platform/types.h"

struct OutputModuleContext;
struct JobHeader;
struct FormLevel;
struct TextureCache;

struct SideWalk {
    OutputModuleContext* context;
    const JobHeader* header;
    const ImxImageFormat* config;  // the side's configuration
    const ImxImageFormat* gray;  // the placement's grey configuration, or null
    uint32_t kind;  // 1 colour, 0 grey
    bool skip;  // band skipping
    BandIterator iterator;
    BandLayout layout;
};

// Every band of the side: collect, draw, cull, hand on. 1 or 0 at the first failure.
int SideBandsWalk(SideWalk* side, FormLevel* levels, uint32_t depth, TextureCache* textures);
// An empty band (switched to grey where the device bands heterogeneously) handed on. 1 or 0.
int SideEmptyBandAdd(SideWalk* side, const RECT* band);
// The current band handed on unless it is empty under band skipping. 1 or 0.
int SideBandAdd(SideWalk* side);
// The band's configuration by the colours of its commands, where the device allows it.
void SideBandConfig(SideWalk* side, uint32_t pendingFlags);
