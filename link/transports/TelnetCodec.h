// The client side of a telnet stream with COM port control (RFC 2217), as
// serial servers speak it: the bridge's bytes with every 0xFF (IAC) doubled,
// option negotiation, and the line settings sent to the server as
// sub-negotiations. No I/O here: bytes in, bytes out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace mzt::link {

namespace telnet {
inline constexpr uint8_t kIac = 255;
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kSb = 250;
inline constexpr uint8_t kSe = 240;

inline constexpr uint8_t kOptBinary = 0;
inline constexpr uint8_t kOptSuppressGoAhead = 3;
inline constexpr uint8_t kOptComPort = 44;

// COM port control commands (client to server); the server answers with the
// command + 100.
inline constexpr uint8_t kSetBaudRate = 1;
inline constexpr uint8_t kSetDataSize = 2;
inline constexpr uint8_t kSetParity = 3;
inline constexpr uint8_t kSetStopSize = 4;
inline constexpr uint8_t kSetControl = 5;
inline constexpr uint8_t kSetLineStateMask = 10;
inline constexpr uint8_t kSetModemStateMask = 11;
inline constexpr uint8_t kPurgeData = 12;
inline constexpr uint8_t kServerOffset = 100;

inline constexpr uint8_t kParityNone = 1;
inline constexpr uint8_t kStopBitsOne = 1;
inline constexpr uint8_t kNoFlowControl = 1;
// PURGE-DATA values: the server's buffer of bytes from the device, of bytes
// to the device, both.
inline constexpr uint8_t kPurgeFromDevice = 1;
inline constexpr uint8_t kPurgeToDevice = 2;
inline constexpr uint8_t kPurgeBoth = 3;
}  // namespace telnet

class TelnetCodec {
  public:
    // What the client says first: it will do COM port control and binary
    // transmission and asks the server for binary transmission and no
    // go-aheads.
    std::string Opening();
    // The line settings for the bridge: `baud`, 8 data bits, no parity, one
    // stop bit, no flow control, and no line or modem state notices.
    static std::string LineSettings(uint32_t baud);
    // Asks the server to drop what its buffers hold (a telnet::kPurge* value).
    static std::string Purge(uint8_t which);

    // Bridge bytes as they go on the stream: 0xFF doubled, and, while the
    // server has not agreed to binary transmission, CR followed by NUL.
    std::string Escape(const uint8_t* data, size_t n) const;
    // Takes bytes from the server in any cut: the bridge's bytes are appended
    // to `data`, answers to the server's requests to `replies`.
    void Take(const uint8_t* in, size_t n, std::deque<uint8_t>& data, std::string& replies);

    // The server agreed to COM port control, or refused it.
    bool ComPortAgreed() const { return us_[telnet::kOptComPort]; }
    bool ComPortRefused() const { return comPortRefused_; }
    // The baud rate the server reported after the last SET-BAUDRATE.
    std::optional<uint32_t> ServerBaud() const { return serverBaud_; }
    // Sub-negotiations that were cut because they ran too long.
    size_t OverlongSubNegotiations() const { return overlong_; }

    static constexpr size_t kMaxSubNegotiation = 64;

  private:
    enum class State { kData, kIac, kVerb, kSub, kSubIac, kCr };
    void Negotiate(uint8_t verb, uint8_t option, std::string& replies);
    void SubNegotiation();

    State state_ = State::kData;
    uint8_t verb_ = 0;
    std::string sub_;
    bool subOverlong_ = false;
    // Options on for our side (WILL) and the server's (DO), and those we
    // asked for and await an answer to.
    std::array<bool, 256> us_{};
    std::array<bool, 256> him_{};
    std::array<bool, 256> usAsked_{};
    std::array<bool, 256> himAsked_{};
    bool comPortRefused_ = false;
    std::optional<uint32_t> serverBaud_;
    size_t overlong_ = 0;
};

}  // namespace mzt::link
