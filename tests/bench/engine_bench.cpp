// The transaction engine's own cost per transaction, over an in-memory
// transport that answers at once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "link/Odi.h"
#include "tests/support/Frames.h"

using namespace mzt::link;

namespace {

// Answers every written frame with a prepared response, at once.
class EchoTransport : public Transport {
public:
    explicit EchoTransport(std::string response) : response_(std::move(response)) {}
    std::vector<BridgeInfo> List() override { return {{"Kestrane Controller", "BENCH001"}}; }
    int Open(const std::string&, uint32_t, uint32_t) override { return kStatusOk; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    // Read hands out the prepared response from pos_ onward, so a reader that asks for a header
    // and then the payload gets both in order. Once the whole response has been given, got is 0.
    int Read(uint8_t* buf, size_t n, size_t& got) override {
        got = std::min(n, response_.size() - pos_);
        std::memcpy(buf, response_.data() + pos_, got);
        pos_ += got;
        return kStatusOk;
    }
    int Write(const uint8_t*, size_t n, size_t& written) override {
        // Each Write rewinds to the start of the response, so every transaction reads the whole
        // response again. Without this, the second transaction would find nothing left to read.
        pos_ = 0;
        written = n;
        return kStatusOk;
    }
    int Purge(bool, bool) override { return kStatusOk; }
    int QueueStatus(uint32_t& waiting) override {
        waiting = 0;
        return kStatusOk;
    }

private:
    std::string response_;
    size_t pos_ = 0;
};

void RunTransactions(benchmark::State& state, uint8_t command, const std::string& request,
                     const std::string& answer) {
    // The answer frame carries the request's command plus 0x80: 0x50 becomes 0xD0, and 0x07
    // becomes 0x87.
    EchoTransport wire(mzt::test::ResponseFrame(static_cast<uint8_t>(command + 0x80), answer));
    Odi odi(&wire);
    odi.OdiInit(500);
    odi.OdiOpen("BENCH001");
    // The link is marked connected before the loop because the loop checks Connected() after each
    // transaction.
    odi.SetConnected(true);
    for (auto _ : state) {
        Bytes payload = odi.OdiTransact(command, 0x0001, request);
        benchmark::DoNotOptimize(payload);
        // The loop stops at the first transaction that leaves the link disconnected, so a frame
        // the engine rejects shows up as an error rather than as a fast time.
        if (!odi.Connected()) {
            state.SkipWithError("transaction failed");
            break;
        }
    }
    // Items per second then count transactions, one per iteration.
    state.SetItemsProcessed(state.iterations());
}

void BM_ShortRequestShortAnswer(benchmark::State& state) {
    // A 2-byte request answered with 12 bytes, against a 4-byte request answered with 512 bytes
    // below.
    RunTransactions(state, 0x50, std::string("\x01\x00", 2), std::string(12, '\x11'));
}

void BM_BlockAnswer512(benchmark::State& state) {
    RunTransactions(state, 0x07, std::string("\x05\x00\x00\x00", 4), std::string(512, '\x5A'));
}

}  // namespace

BENCHMARK(BM_ShortRequestShortAnswer)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BlockAnswer512)->Unit(benchmark::kNanosecond);
