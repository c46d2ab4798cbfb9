// Input events from the window's thread while the viewer thread decodes updates and asks for
// the next: every message the host receives must be whole (for ThreadSanitizer: no race on
// the writer, its stream or the framing's send side), and the owner's GetConfig may run at
// any time.
#include "ViewerRig.h"

#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using viewrig::Host32;
using viewrig::TestHost;
using viewrig::ViewerRig;

// Walks the viewer's messages; false at the first that is not a whole client message.
bool WholeClientMessages(const Bytes& sent, size_t from, int* keys, int* requests)
{
    size_t at = from;
    while (at < sent.size()) {
        switch (sent[at]) {
        case 3: at += 10; ++*requests; break;
        case 4: at += 8; ++*keys; break;
        case 5: at += 6; break;
        default: return false;
        }
    }
    return at == sent.size();
}

TEST(ViewConcurrency, InputWhileUpdatesAreDecodedLeavesEveryMessageWhole)
{
    ViewerRig rig;
    TestHost host(Host32(), 128, 64);
    rig.Handshake(host);
    const size_t handshake = rig.Sent().size() - 10; // up to the first update request

    // Input runs until every update went through, so the two overlap whatever the machine's
    // speed; at least kKeys events go out.
    constexpr int kKeys = 200;
    std::atomic<bool> go{false};
    std::atomic<bool> fed{false};
    int sentKeys = 0;
    std::thread input([&] {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < kKeys || !fed; ++i, ++sentKeys) {
            rig.connection.keyEvent(0x41 + (i % 26), (i & 1) != 0);
            rig.connection.pointerEvent(rfb::Point(i % 128, i % 64), i & 7);
            VncViewConfig out;
            rig.connection.getConfig(&out);
        }
    });
    go = true;
    constexpr int kUpdates = 40;
    for (int i = 0; i < kUpdates; ++i) {
        // Every fourth update changes the desktop size the pointer events are clamped to.
        if (i % 4 == 3) {
            rig.FeedOk(host.DesktopSize(i % 8 == 3 ? 96 : 128, 64));
            continue;
        }
        auto source = viewrig::Pattern(Host32(), host.cp.width, 64, i);
        rig.FeedOk(host.Update(source.get(), rfb::Rect(0, 0, host.cp.width, 64), rfb::encodingHextile));
    }
    fed = true;
    input.join();

    int keys = 0, requests = 0;
    EXPECT_TRUE(WholeClientMessages(rig.Sent(), handshake, &keys, &requests));
    EXPECT_EQ(keys, sentKeys);
    EXPECT_EQ(requests, kUpdates + 1);
    EXPECT_EQ(rig.sink.frames.size(), static_cast<size_t>(kUpdates));
}

} // namespace
