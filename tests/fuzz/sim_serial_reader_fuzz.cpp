// Arbitrary bytes, in arbitrary chunks and at arbitrary times, into the
// simulated controller's serial reader; every request it accepts goes through
// the dispatcher. Nothing may crash, and the reader must never hand on a
// request that was not a well-formed frame: each request, framed again by
// the test's own builder (length, checksum, end byte), must stand in the
// bytes sent, in order and without overlapping the one before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/SimClock.h"
#include "sim/SimController.h"
#include "tests/support/Frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mzt::sim::VirtualClock clock;
    mzt::sim::SimController device(clock);
    clock.AdvanceMs(1000);
    std::string sent;    // every byte given to the reader so far
    size_t matched = 0;  // end of the last request found in `sent`
    size_t pos = 0;
    while (pos < size) {
        // One control byte: chunk length and a pause before the chunk.
        const uint8_t control = data[pos++];
        const size_t chunk = std::min<size_t>(size - pos, 1 + (control & 0x3F));
        clock.AdvanceMs((control >> 6) * 40);
        const std::string_view bytes(reinterpret_cast<const char*>(data + pos), chunk);
        pos += chunk;
        sent.append(bytes);
        for (const mzt::sim::SimRequest& r : device.Receive(bytes)) {
            if (r.payload.size() > 65535 - 8) {
                std::abort();
            }
            const std::string frame = mzt::test::RequestFrame(r.cmd, r.sub, r.payload);
            const size_t at = sent.find(frame, matched);
            if (at == std::string::npos) {
                std::abort();  // handed on something that was never sent as a frame
            }
            matched = at + frame.size();
            mzt::sim::SimContext ctx;
            ctx.nowMs = clock.NowMs();
            ctx.maxListChannels = control & 0x03;
            (void)device.Dispatch(r, ctx);
        }
    }
    return 0;
}
