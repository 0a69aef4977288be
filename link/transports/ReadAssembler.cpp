/*
 * Builds blocking reads out of a fetch that returns at once. One deque serves Read, Waiting and
 * Clear, so bytes that Waiting fetches are kept for the next Read.
 */
#include "link/transports/ReadAssembler.h"

namespace mzt::link {

ReadAssembler::ReadAssembler(Fetch fetch, Clock clock, Pause pause)
    : fetch_(std::move(fetch)), clock_(std::move(clock)), pause_(std::move(pause)) {}

bool ReadAssembler::Read(uint8_t* buf, size_t n, uint32_t timeoutMs, size_t& got) {
    got = 0;
    const int64_t deadline = clock_() + timeoutMs;
    bool ok = true;
    while (buffer_.size() < n) {
        if (!fetch_(buffer_)) {
            ok = false;
            break;
        }
        // At least one fetch happens even with a zero time-out. For example, with n=4 and 1 byte
        // buffered, fetches adding 2 and then 1 end the loop at 4 bytes.
        if (buffer_.size() >= n || clock_() >= deadline) {
            break;
        }
        pause_();
    }
    while (got < n && !buffer_.empty()) {
        buf[got++] = buffer_.front();
        buffer_.pop_front();
    }
    return ok;
}

bool ReadAssembler::Waiting(uint32_t& count) {
    const bool ok = fetch_(buffer_);
    count = static_cast<uint32_t>(buffer_.size());
    return ok;
}

}  // namespace mzt::link
