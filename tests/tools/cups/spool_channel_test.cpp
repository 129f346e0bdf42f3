// The in-process channel that carries the spool stream to the render thread: every byte in order
// whatever the sizes of writes and reads, a writer that waits while it is full, and no writer left
// waiting for ever once the reader has gone.
#include "tools/cups/spool_channel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "tests/support/watchdog.h"

namespace {

constexpr int kHangSeconds = 60;

TEST(SpoolChannel, BytesArriveInOrderThroughASmallChannel)
{
    SpoolChannel channel;
    SpoolChannelInit(&channel, 100);  // far less than is written: the writer waits many times
    std::vector<uint8_t> sent, received;
    {
        Watchdog dog(kHangSeconds);
        std::thread reader([&] {
            uint8_t buffer[37];
            for (uint64_t got;; received.insert(received.end(), buffer, buffer + got)) {
                WatchdogWait wait("the reader", "the writer's bytes");
                if ((got = SpoolChannelRead(&channel, buffer, 1 + received.size() % 37)) == 0) break;
            }
        });
        std::vector<uint8_t> a(300), b(7);
        for (uint32_t i = 0; i < 500; ++i) {
            const size_t na = i % 53, nb = i % 7;  // empty parts and writes larger than the channel too
            for (size_t k = 0; k < na; ++k) a[k] = static_cast<uint8_t>(sent.size() + k);
            for (size_t k = 0; k < nb; ++k) b[k] = static_cast<uint8_t>(sent.size() + na + k);
            const size_t big = i % 97 == 0 ? 300 : na;
            for (size_t k = na; k < big; ++k) a[k] = static_cast<uint8_t>(sent.size() + k);
            const iovec parts[] = {{a.data(), big}, {b.data(), big == na ? nb : 0}};
            WatchdogWait wait("the writer", "the channel to drain");
            EXPECT_TRUE(SpoolChannelWrite(&channel, parts, 2));
            sent.insert(sent.end(), a.begin(), a.begin() + static_cast<ptrdiff_t>(big));
            if (big == na) sent.insert(sent.end(), b.begin(), b.begin() + static_cast<ptrdiff_t>(nb));
        }
        SpoolChannelCloseWrite(&channel);
        WatchdogWait wait("the test", "the reader to take the last bytes");
        reader.join();
    }
    EXPECT_GT(sent.size(), 10000u);
    EXPECT_EQ(received, sent);
}

TEST(SpoolChannel, AWriterWaitingOnAFullChannelFailsOnceTheReaderHasGone)
{
    SpoolChannel channel;
    SpoolChannelInit(&channel, 16);
    std::vector<uint8_t> bytes(16, 1);
    const iovec part{bytes.data(), bytes.size()};
    ASSERT_TRUE(SpoolChannelWrite(&channel, &part, 1));  // full now
    bool second = true;
    {
        Watchdog dog(kHangSeconds);
        std::thread writer([&] { second = SpoolChannelWrite(&channel, &part, 1); });
        {
            WatchdogWait wait("the test", "the writer to wait on the full channel");
            for (bool waiting = false; !waiting; std::this_thread::yield()) {
                std::lock_guard<std::mutex> held(channel.lock);
                waiting = channel.writerWaiting;
            }
        }
        SpoolChannelCloseRead(&channel);
        WatchdogWait wait("the test", "the waiting writer to give up once the reader had gone");
        writer.join();
    }
    EXPECT_FALSE(second);
    EXPECT_FALSE(SpoolChannelWrite(&channel, &part, 1));
}

}  // namespace
