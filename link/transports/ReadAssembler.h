// Blocking reads over a source that only delivers what has already arrived:
// a software receive buffer plus a loop that keeps fetching until n bytes
// are there or the time-out has run out. The buffer also answers how many
// bytes are waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

namespace mzt::link {

class ReadAssembler {
  public:
    // Appends whatever has arrived to `out` without blocking for long;
    // returns false when the source failed (device gone).
    using Fetch = std::function<bool(std::deque<uint8_t>& out)>;
    using Clock = std::function<int64_t()>;  // milliseconds
    using Pause = std::function<void()>;     // a short wait between fetches

    ReadAssembler(Fetch fetch, Clock clock, Pause pause);

    // Returns when n bytes are there or the time-out has run out; `got` is the
    // count copied. Returns false when the source failed.
    bool Read(uint8_t* buf, size_t n, uint32_t timeoutMs, size_t& got);
    // Bytes waiting, after taking in what has arrived.
    bool Waiting(uint32_t& count);
    void Clear() { buffer_.clear(); }

  private:
    Fetch fetch_;
    Clock clock_;
    Pause pause_;
    std::deque<uint8_t> buffer_;
};

}  // namespace mzt::link
