// Arbitrary bytes as the device's answer: checking must never read outside
// what was received, and the engine must never fail to return.
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/Odi.h"
#include "link/ScriptedTransport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace mzt::link;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const uint8_t command = size > 0 ? data[0] : 0;
    const OdiFrameCheck check = OdiCheckResponse(command, bytes);
    if (check.verdict == OdiFrameVerdict::kAck &&
        check.payloadOffset + check.payloadSize > bytes.size()) {
        __builtin_trap();
    }

    // The same bytes through the engine, split into read chunks by the
    // second byte.
    ScriptedTransport wire;
    wire.bridges = {{"Kestrane Controller", "FUZZ0001"}};
    const size_t step = size > 1 ? (data[1] % 7) + 1 : 1;
    for (size_t i = 0; i < size; i += step) {
        wire.chunks.push_back(bytes.substr(i, step));
    }
    Odi odi(&wire);
    odi.OdiInit(500);
    odi.OdiOpen("FUZZ0001");
    odi.SetConnected(true);
    odi.SetComLog(true);
    odi.SetLogSink([](const std::string&) {});
    odi.OdiSetHeaderTries(size > 2 ? data[2] : 0);
    const Bytes answer = odi.OdiTransact(command, 0x0014, std::string("\x40\x00\x10\x00", 4));
    if (answer.size() > bytes.size()) {
        __builtin_trap();
    }
    return 0;
}
