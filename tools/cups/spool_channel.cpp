#include "tools/cups/spool_channel.h"

#include <algorithm>
#include <cstring>
#include <utility>

void SpoolChannelInit(SpoolChannel* channel, uint64_t capacity) { channel->capacity = capacity; }

bool SpoolChannelWrite(SpoolChannel* channel, const iovec* parts, size_t count)
{
    size_t bytes = 0;
    for (size_t i = 0; i < count; ++i) bytes += parts[i].iov_len;
    // Gathered before the lock, so the reader never waits on the copy.
    SpoolChannel::Piece piece{std::make_unique_for_overwrite<uint8_t[]>(bytes), bytes};
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        if (parts[i].iov_len != 0) std::memcpy(piece.bytes.get() + at, parts[i].iov_base, parts[i].iov_len);
        at += parts[i].iov_len;
    }
    std::unique_lock<std::mutex> held(channel->lock);
    while (!channel->readClosed && channel->held != 0 && channel->held + bytes > channel->capacity) {
        channel->writerWaiting = true;
        channel->changed.wait(held);
        channel->writerWaiting = false;
    }
    if (channel->readClosed) return false;
    if (bytes == 0) return true;
    channel->held += bytes;
    channel->pieces.push_back(std::move(piece));
    if (channel->readerWaiting) channel->changed.notify_all();
    return true;
}

uint64_t SpoolChannelRead(SpoolChannel* channel, uint8_t* to, uint64_t n)
{
    std::unique_lock<std::mutex> held(channel->lock);
    while (channel->pieces.empty() && !channel->writeClosed) {
        channel->readerWaiting = true;
        channel->changed.wait(held);
        channel->readerWaiting = false;
    }
    uint64_t done = 0;
    while (done < n && !channel->pieces.empty()) {
        const SpoolChannel::Piece& front = channel->pieces.front();
        const size_t take = static_cast<size_t>(std::min<uint64_t>(n - done, front.size - channel->frontTaken));
        std::memcpy(to + done, front.bytes.get() + channel->frontTaken, take);
        done += take;
        channel->frontTaken += take;
        if (channel->frontTaken == front.size) {
            channel->pieces.pop_front();
            channel->frontTaken = 0;
        }
    }
    channel->held -= done;
    // A waiting writer is woken once half the channel is free, not for every read: on one core,
    // waking it for each piece read would switch threads piece by piece.
    if (channel->writerWaiting && channel->held <= channel->capacity / 2) channel->changed.notify_all();
    return done;
}

void SpoolChannelCloseWrite(SpoolChannel* channel)
{
    std::lock_guard<std::mutex> held(channel->lock);
    channel->writeClosed = true;
    channel->changed.notify_all();
}

void SpoolChannelCloseRead(SpoolChannel* channel)
{
    std::lock_guard<std::mutex> held(channel->lock);
    channel->readClosed = true;
    channel->pieces.clear();
    channel->frontTaken = 0;
    channel->held = 0;
    channel->changed.notify_all();
}
