// The render calls a host makes: ImeRender renders one job from the host's spool stream through
// an output module loaded by file name, on the caller's thread; ImeRenderOverlay renders a form
// file as a one-page job into a file. The spool stream's records are rastrel/spool_records.h and
// rastrel/cmd_records.h; a producer thread that writes the stream while the engine reads it
// publishes its pages through rastrel/spool_progress.h.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "rastrel/api.h"
#include "rastrel/log_context.h"
#include "rastrel/render_options.h"
#include "rastrel/spool_progress.h"

// The host's stream callbacks. read: non-zero on success, *got = bytes delivered (0 at the end of
// the data). seek: the new position or a negative value; mode 0 from the start, 1 from the current
// position, 2 from the end; a null seek callback makes the stream forward-only.
typedef BOOL (*ImeReadCallback)(void* handle, void* buffer, uint32_t count, uint32_t* got);
typedef int32_t (*ImeSeekCallback)(void* handle, int32_t offset, uint32_t mode);
// Where the output module's job data goes: non-zero on success.
typedef BOOL (*ImeWriteCallback)(void* argument, const void* bytes, uint32_t length);

// Returns 0, a system error code (8 when memory ran out, 13 for a stream that cannot be rendered,
// 87 without an options block, 126 or 127 when the output module cannot be loaded) or the output
// module's failure code. progress may be null; without a log the engine makes its own.
RASTREL_API uint32_t ImeRender(const char* configuration, uint32_t jobNumber, SpoolProgress* progress,
                               const char* moduleFileName, RenderOptions* options, LogContext* log, void* streamHandle,
                               void* writeArgument, ImeReadCallback read, ImeSeekCallback seek, ImeWriteCallback write);
// The form file's form rendered as a one-page job, the job data written to output; blob goes into
// the job header as the output module's data. Null options take the defaults.
RASTREL_API uint32_t ImeRenderOverlay(const char* moduleFileName, RenderOptions* options, LogContext* log,
                                      const char* formFileName, HANDLE output, const void* blob, uint32_t blobSize);
