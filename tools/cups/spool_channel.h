// The spool stream between the thread that turns raster lines into records and the render thread
// that reads them: bytes in order, in the process, with room for a few pages of strips. The
// writer waits only when the channel is full and is woken when it is half empty; the reader waits
// only when the channel is empty and is woken by the next write. So a page's strips go across
// without a switch of threads per record.
#pragma once

#include <sys/uio.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

struct SpoolChannel {
    std::mutex lock;
    std::condition_variable changed;
    struct Piece {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
    };
    std::deque<Piece> pieces;  // written, not yet read, oldest first
    size_t frontTaken = 0;  // bytes of the oldest piece already read
    uint64_t held = 0;  // bytes written and not yet read
    uint64_t capacity = 0;
    bool writerWaiting = false;
    bool readerWaiting = false;
    bool writeClosed = false;  // the stream has ended: the reader sees its end once it has read all
    bool readClosed = false;  // the reader takes no more: writes fail
};

// A channel that holds up to `capacity` bytes (a larger write still goes, alone).
void SpoolChannelInit(SpoolChannel* channel, uint64_t capacity);
// Appends the parts' bytes as one piece, waiting while the channel is full. False when the reader
// has closed its end.
bool SpoolChannelWrite(SpoolChannel* channel, const iovec* parts, size_t count);
// Reads up to n bytes, waiting only while nothing is there: the bytes read, 0 at the stream's end.
uint64_t SpoolChannelRead(SpoolChannel* channel, uint8_t* to, uint64_t n);
// The writer's end: the reader sees the end of the stream after what was written.
void SpoolChannelCloseWrite(SpoolChannel* channel);
// The reader's end: what is held is dropped and every later write fails.
void SpoolChannelCloseRead(SpoolChannel* channel);
