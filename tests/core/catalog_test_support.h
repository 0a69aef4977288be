// Helpers for the command catalogue tests: a scripted link, and a walker
// that decodes a record fixture from every prefix.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "link/Odi.h"
#include "link/Payload.h"
#include "link/ScriptedTransport.h"
#include "tests/support/Frames.h"

namespace catalog_test {

using mzt::link::Bytes;

using mzt::test::Hex;
using mzt::test::RequestFrame;
using mzt::test::ResponseFrame;

// A connected link over a scripted transport.
struct Rig {
    mzt::link::ScriptedTransport transport;
    mzt::link::Odi odi{&transport};
    std::vector<std::string> log;

    Rig() {
        transport.bridges = {{"Bridge", "CAT1"}};
        odi.SetLogSink([this](const std::string& line) { log.push_back(line); });
        EXPECT_TRUE(odi.OdiOpen("CAT1"));
        odi.SetConnected(true);
    }
    // Queues an acknowledged answer to a request of `command`.
    void Ack(uint8_t command, std::string_view payload = {}) {
        transport.chunks.push_back(ResponseFrame(static_cast<uint8_t>(command + 0x80), payload));
    }
    // Queues a refusal (response code = command code).
    void Refuse(uint8_t command) { transport.chunks.push_back(ResponseFrame(command, {})); }
    // Request payloads written so far (frames taken apart).
    std::vector<Bytes> RequestPayloads() const {
        std::vector<Bytes> out;
        for (const std::string& w : transport.writes) {
            out.push_back(w.size() >= 8 ? w.substr(6, w.size() - 8) : Bytes());
        }
        return out;
    }
};

// --- record fixtures decoded from every prefix ------------------------------

inline std::string Show(const std::string& s) {
    return s;
}
inline std::string Show(bool b) {
    return b ? "1" : "0";
}
template <typename T>
requires std::is_integral_v<T> std::string Show(T v) {
    return std::to_string(v);
}

enum class Kind {
    kInt,      // an integer (or flag) field; 0 unless complete
    kCounted,  // length byte, then bytes; what arrived, shaped
    kFixed,    // bytes taken as a block; what arrived, shaped
    kSkip,     // bytes that belong to no field (skipped, length bytes of sub-payloads, padding)
};

template <typename R>
struct Field {
    std::string name;
    size_t width;  // bytes in the fixture (a counted text: 1 + its length)
    Kind kind;
    std::string full;  // the value decoded from the whole fixture, as text
    std::function<std::string(const R&)> get;
    std::function<std::string(std::string)> shape = nullptr;  // texts: raw bytes -> value
};

// Decodes `fixture` whole and from every shorter prefix. Only the whole
// fixture decodes as a whole record, needing exactly its bytes; every prefix
// is short and needs more bytes than it has. The fields decoded so far: those
// that lie wholly before the cut decode as in the full fixture; an integer
// that the cut reaches is 0 and so is every later one; a text holds what of
// it arrived (shaped) and every later text is empty.
template <typename R, typename Decode>
void CheckEveryPrefix(const Bytes& fixture, const std::vector<Field<R>>& fields, Decode decode) {
    size_t total = 0;
    for (const Field<R>& f : fields) {
        total += f.width;
    }
    ASSERT_EQ(total, fixture.size()) << "field table and fixture disagree";
    for (size_t cut = fixture.size() + 1; cut-- > 0;) {
        const auto decoded = decode(std::string_view(fixture).substr(0, cut));
        const R& record = decoded.value;
        EXPECT_EQ(decoded.whole, cut == fixture.size()) << "payload cut to " << cut;
        EXPECT_EQ(decoded.got, cut);
        if (cut == fixture.size()) {
            EXPECT_EQ(decoded.need, fixture.size());
        } else {
            EXPECT_GT(decoded.need, cut) << "payload cut to " << cut;
            EXPECT_LE(decoded.need, fixture.size()) << "payload cut to " << cut;
        }
        size_t offset = 0;
        for (const Field<R>& f : fields) {
            const size_t end = offset + f.width;
            if (f.kind != Kind::kSkip) {
                std::string expect;
                if (cut >= end) {
                    expect = f.full;
                } else if (f.kind == Kind::kInt) {
                    expect = "0";
                } else {
                    const size_t data = offset + (f.kind == Kind::kCounted ? 1 : 0);
                    std::string present = cut > data ? fixture.substr(data, cut - data) : "";
                    expect = f.shape ? f.shape(present) : present;
                }
                EXPECT_EQ(f.get(record), expect) << "field " << f.name << ", payload cut to " << cut
                                                 << " of " << fixture.size() << " bytes";
            }
            offset = end;
        }
        if (::testing::Test::HasFailure()) {
            return;  // one failing prefix tells enough
        }
    }
}

}  // namespace catalog_test
