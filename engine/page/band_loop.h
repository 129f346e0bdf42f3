// The band loops: one sheet side rendered as one output-module image, from a single page, from
// several n-up cells, or blank.
#pragma once

#include <cstdint>

#include "engine/page/render_context.h"
#include "platform/types.h"

struct PageSource;
struct PagePlacement;
struct PageState;
struct ResourceStore;
struct SheetInsertRequest;
struct TileLayout;

// A side without drawing: ImageBlank when the module has it, else an image of empty bands. The
// blob is the page header's (none for a side without a page). 1 or 0.
int BlankPageRender(OutputModuleContext* context, JobHeader* header, BandMemory* bands, const PagePlacement* placement,
                    uint32_t unused, const uint32_t pageSize[2], const RECT* pageRect, uint32_t blobSize,
                    const void* blob);
// The side of one page (a poster tile when tile is not null). 1 or 0.
int BandLoopRender(const RenderContext* render, PageSource* source, const PagePlacement* placement,
                   const TileLayout* tile, uint32_t page, SheetInsertRequest* request, uint32_t front);
// The side of several n-up cells, laid out within the sheet's margins (left, top, right, bottom in
// device pixels as the placement has the sheet; null: none). A page that cannot be played leaves
// its cell empty and is named in the log. 1 or 0.
int BandLoopRenderForms(const RenderContext* render, PageSource* source, const PagePlacement* placement, uint32_t page,
                        SheetInsertRequest* request, uint32_t front, uint32_t cells, uint32_t arrangement,
                        uint32_t placed, const uint32_t* pages, const int32_t margins[4]);

// Plays a page into a new page state over a new resource store; null (nothing left) on failure.
PageState* PagePlay(OutputModuleContext* context, JobHeader* header, ResourceBudget* budget, FormTable* forms,
                    PageSource* source, uint32_t page, SheetInsertRequest* request, uint32_t mode,
                    ResourceStore** store);
void PagePlayRelease(PageState* state, ResourceStore* store);

// 1 when the side is turned by half a turn more: the render options' turn flag, the media's half
// turn, and on a back side the feed edge against the sides code and the rotated duplex mode.
uint32_t SideTurn(const RenderOptions* options, const PagePlacement* placement, uint32_t front);

// The side of one played page: placement, trimming, ImageBegin, the band walk, ImageEnd. 1 or 0.
int PageSideRender(OutputModuleContext* context, RenderOptions* options, JobHeader* header, BandMemory* bands,
                   TextureCache* textures, const PagePlacement* placement, const TileLayout* tile, PageState* state,
                   uint32_t front);
