// One transaction whose answer is a declared record (see link/Record.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "link/Odi.h"
#include "link/Record.h"

namespace mzt::link {

template <class R>
Reply<R> ReadRecord(Odi& odi, uint8_t command, uint16_t sub, std::string_view request = {}) {
    const Bytes answer = odi.OdiTransact(command, sub, request);
    return ReplyOf<R>(odi.OdiLastResult(), answer);
}

}  // namespace mzt::link
