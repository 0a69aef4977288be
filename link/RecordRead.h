// One transaction whose answer is a declared record (see link/Record.h), and
// one that writes.
#pragma once

#include <cstdint>
#include <string_view>

#include "link/Odi.h"
#include "link/Record.h"

namespace mzt::link {

static_assert(kRefusedAnswer == kOdiRefused);

template <class R>
Reply<R> ReadRecord(Odi& odi, uint8_t command, uint16_t sub, std::string_view request = {}) {
    const Bytes answer = odi.OdiTransact(command, sub, request);
    return ReplyOf<R>(odi.OdiLastResult(), answer);
}

// One transaction that writes: how it went, whatever the answer held.
inline WriteStatus SendWrite(Odi& odi, uint8_t command, uint16_t sub,
                             std::string_view request = {}) {
    odi.OdiTransact(command, sub, request);
    return WriteStatus{odi.OdiLastResult()};
}

}  // namespace mzt::link
