/*
 * Encodes and decodes the client side of a telnet stream that carries a serial bridge, with no I/O
 * of its own. Opening, LineSettings and Purge build command strings to send, and Escape doubles
 * each 0xFF in outgoing data. Take runs a byte-at-a-time state machine over incoming bytes,
 * handing verbs to Negotiate and finished sub-negotiations to SubNegotiation. Its state is kept in
 * state_ between calls, so input may be split anywhere. Negotiation state lives in us_ and him_
 * (options in effect) and in usAsked_ and himAsked_ (requests sent and not yet answered). Calling
 * Opening first marks its requests as asked, so the server's agreements draw no second WILL or DO.
 */
#include "link/transports/TelnetCodec.h"

#include <initializer_list>

namespace mzt::link {

using namespace telnet;

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kNul = 0x00;

void Put(std::string& out, uint8_t b) {
    out.push_back(static_cast<char>(b));
}

// A value byte inside a sub-negotiation: 0xFF doubled.
void PutValue(std::string& out, uint8_t b) {
    Put(out, b);
    if (b == kIac) {
        Put(out, kIac);
    }
}

void PutVerb(std::string& out, uint8_t verb, uint8_t option) {
    Put(out, kIac);
    Put(out, verb);
    Put(out, option);
}

// IAC SB COM-PORT-OPTION command value... IAC SE.
std::string ComPortCommand(uint8_t command, std::initializer_list<uint8_t> value) {
    std::string out;
    Put(out, kIac);
    Put(out, kSb);
    Put(out, kOptComPort);
    Put(out, command);
    for (const uint8_t b : value) {
        PutValue(out, b);
    }
    Put(out, kIac);
    Put(out, kSe);
    return out;
}

bool WantedOnOurSide(uint8_t option) {
    return option == kOptBinary || option == kOptSuppressGoAhead || option == kOptComPort;
}

bool WantedOnServerSide(uint8_t option) {
    return option == kOptBinary || option == kOptSuppressGoAhead;
}

}  // namespace

std::string TelnetCodec::Opening() {
    std::string out;
    // Each request sent is flagged as asked, so Negotiate treats the server's DO or WILL as an
    // answer and does not reply to it.
    for (const uint8_t option : {kOptComPort, kOptBinary}) {
        PutVerb(out, kWill, option);
        usAsked_[option] = true;
    }
    for (const uint8_t option : {kOptBinary, kOptSuppressGoAhead}) {
        PutVerb(out, kDo, option);
        himAsked_[option] = true;
    }
    return out;
}

std::string TelnetCodec::LineSettings(uint32_t baud) {
    // The baud rate goes out as four bytes, most significant first: 115200 = 0x0001C200 gives 00
    // 01 C2 00.
    return ComPortCommand(kSetBaudRate,
                          {static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16),
                           static_cast<uint8_t>(baud >> 8), static_cast<uint8_t>(baud)}) +
           ComPortCommand(kSetDataSize, {8}) + ComPortCommand(kSetParity, {kParityNone}) +
           ComPortCommand(kSetStopSize, {kStopBitsOne}) +
           ComPortCommand(kSetControl, {kNoFlowControl}) + ComPortCommand(kSetLineStateMask, {0}) +
           ComPortCommand(kSetModemStateMask, {0});
}

std::string TelnetCodec::Purge(uint8_t which) {
    return ComPortCommand(kPurgeData, {which});
}

std::string TelnetCodec::Escape(const uint8_t* data, size_t n) const {
    std::string out;
    // The reserve is only a guess at how far the string grows; more doubling than that still works
    // because push_back grows the string.
    out.reserve(n + n / 16 + 2);
    // Our side's binary mode is switched on when the server sends DO BINARY. Without it, input {41
    // FF 0D} goes out as 41 FF FF 0D 00.
    const bool binary = us_[kOptBinary];
    for (size_t i = 0; i < n; ++i) {
        Put(out, data[i]);
        if (data[i] == kIac) {
            Put(out, kIac);
        } else if (data[i] == kCr && !binary) {
            Put(out, kNul);
        }
    }
    return out;
}

// Replies are sent only when an option's state changes, and an answer to our own pending request
// draws no reply. This keeps the two sides from echoing each other in a loop. Options this client
// does not want are refused each time they are offered.
void TelnetCodec::Negotiate(uint8_t verb, uint8_t option, std::string& replies) {
    switch (verb) {
        case kWill:
            if (!WantedOnServerSide(option)) {
                PutVerb(replies, kDont, option);
            } else if (!him_[option]) {
                him_[option] = true;
                if (!himAsked_[option]) {
                    PutVerb(replies, kDo, option);
                }
            }
            himAsked_[option] = false;
            break;
        case kWont:
            if (him_[option]) {
                him_[option] = false;
                PutVerb(replies, kDont, option);
            }
            himAsked_[option] = false;
            break;
        case kDo:
            if (!WantedOnOurSide(option)) {
                PutVerb(replies, kWont, option);
            } else if (!us_[option]) {
                us_[option] = true;
                if (!usAsked_[option]) {
                    PutVerb(replies, kWill, option);
                }
            }
            usAsked_[option] = false;
            // A later DO clears an earlier refusal, so ComPortAgreed and ComPortRefused never both
            // hold.
            if (option == kOptComPort) {
                comPortRefused_ = false;
            }
            break;
        case kDont:
            if (us_[option]) {
                us_[option] = false;
                PutVerb(replies, kWont, option);
            }
            usAsked_[option] = false;
            if (option == kOptComPort) {
                comPortRefused_ = true;
            }
            break;
        default:
            break;
    }
}

// sub_ holds the option byte, then the command, then the values, with IAC IAC already reduced to
// one byte. A run that was cut is counted and otherwise dropped.
void TelnetCodec::SubNegotiation() {
    if (subOverlong_) {
        ++overlong_;
        return;
    }
    if (sub_.size() < 2 || static_cast<uint8_t>(sub_[0]) != kOptComPort) {
        return;
    }
    const auto command = static_cast<uint8_t>(sub_[1]);
    // The server answers SET-BAUDRATE with command 101 and four bytes, most significant first. For
    // example, sub_ = 2C 65 00 00 25 80 gives 9600. A shorter answer is ignored.
    if (command == kServerOffset + kSetBaudRate && sub_.size() >= 6) {
        uint32_t baud = 0;
        for (size_t i = 2; i < 6; ++i) {
            baud = (baud << 8) | static_cast<uint8_t>(sub_[i]);
        }
        serverBaud_ = baud;
    }
}

void TelnetCodec::Take(const uint8_t* in, size_t n, std::deque<uint8_t>& data,
                       std::string& replies) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = in[i];
        switch (state_) {
            // A CR was already passed on to data. A following NUL is dropped, and any other byte
            // falls through to be handled as ordinary data.
            case State::kCr:
                state_ = State::kData;
                if (b == kNul) {
                    break;  // CR NUL stands for a bare CR
                }
                [[fallthrough]];
            case State::kData:
                if (b == kIac) {
                    state_ = State::kIac;
                } else {
                    data.push_back(b);
                    // The server's side of binary mode decides whether an incoming CR may be
                    // followed by a padding NUL.
                    if (b == kCr && !him_[kOptBinary]) {
                        state_ = State::kCr;
                    }
                }
                break;
            case State::kIac:
                if (b == kIac) {
                    data.push_back(b);
                    state_ = State::kData;
                } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                    verb_ = b;
                    state_ = State::kVerb;
                } else if (b == kSb) {
                    sub_.clear();
                    subOverlong_ = false;
                    state_ = State::kSub;
                } else {
                    state_ = State::kData;  // NOP, GA, BRK and the others carry no data
                }
                break;
            case State::kVerb:
                Negotiate(verb_, b, replies);
                state_ = State::kData;
                break;
            case State::kSub:
                if (b == kIac) {
                    state_ = State::kSubIac;
                } else if (sub_.size() < kMaxSubNegotiation) {
                    sub_.push_back(static_cast<char>(b));
                } else {
                    subOverlong_ = true;
                }
                break;
            case State::kSubIac:
                if (b == kSe) {
                    SubNegotiation();
                    state_ = State::kData;
                } else {
                    // IAC IAC is a value byte; anything else inside is malformed
                    // and kept as it comes.
                    if (sub_.size() < kMaxSubNegotiation) {
                        sub_.push_back(static_cast<char>(b));
                    } else {
                        subOverlong_ = true;
                    }
                    state_ = State::kSub;
                }
                break;
        }
    }
}

}  // namespace mzt::link
