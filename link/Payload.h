// Payload field codec: little-endian integers, counted texts and fixed fields
// taken off the front of a response payload or appended to a request.
//
// A payload is an 8-bit byte string. Decoding never fails: a payload that
// runs short yields zeros and empty texts. Taking is done through a reader
// that advances an index over the bytes, so decoding a long payload field by
// field costs no copying of the remainder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mzt::link {

using Bytes = std::string;

class PlReader {
  public:
    PlReader() = default;
    explicit PlReader(std::string_view data) : data_(data) {}

    // Bytes not yet taken.
    size_t Remaining() const { return data_.size() - pos_; }
    bool Empty() const { return Remaining() == 0; }
    std::string_view Rest() const { return data_.substr(pos_); }
    // Discards whatever is left.
    void Clear() { pos_ = data_.size(); }
    // Skips up to n bytes.
    void Skip(size_t n);

    // Width 1, 2 or 4. Fewer than `width` bytes left: the rest is discarded, 0 returned.
    uint32_t PlGetUInt(int width);
    // Same bytes, sign-extended from `width` to 32 bits.
    int32_t PlGetInt(int width);
    // Counted text: a length byte n, then n bytes (what is there when fewer).
    std::string PlGetText();
    // The next n bytes (what is there when fewer).
    std::string PlGetFixed(size_t n);
    // IEEE 754 double, least significant byte first; 0.0 when short.
    double PlGetDouble();

  private:
    std::string_view data_;
    size_t pos_ = 0;
};

// Appending primitives.
void PlPutByte(Bytes& out, uint32_t value);
void PlPutWord(Bytes& out, uint32_t value);
void PlPutLong(Bytes& out, uint32_t value);
// Length byte then the bytes; texts above 255 bytes are cut to 255.
void PlPutText(Bytes& out, std::string_view text);
void PlPutDouble(Bytes& out, double value);
// A request made of one 16-bit word.
Bytes PlWordBytes(uint32_t value);

// The first integer of an answer, as PlReader::PlGetUInt / PlGetInt take it.
uint32_t PlFirstUInt(std::string_view answer, int width);
int32_t PlFirstInt(std::string_view answer, int width);

// Text shaping.
std::string PlTrimRight(std::string text);
std::string PlTrimLeft(std::string text);
std::string PlRemoveByte(std::string text, uint8_t value);
std::string PlReplaceOutside(std::string text, uint8_t lo, uint8_t hi, uint8_t replacement);
std::string PlPadTo(std::string text, size_t n, uint8_t pad);
std::string PlFit(std::string text, size_t n, uint8_t pad);

// The four text field shapes used by the command wrappers.
std::string PlPlainLabel(PlReader& r);                // counted text, trailing spaces removed
std::string PlCleanedLabel(PlReader& r);              // counted text, 32..254 kept, trimmed
std::string PlPaddedName(PlReader& r, size_t width);  // fixed field without 0xFF/0x00, trimmed
std::string PlNetworkText(std::string_view whole);    // 32..127 kept
// A name sent in a padded field: cut to width, NUL-padded, sent as counted text.
void PlPutPaddedName(Bytes& out, std::string_view name, size_t width);

// Hexadecimal helpers.
std::string PlHexDump(std::string_view bytes);
Bytes PlFromHex(std::string_view hex);
uint32_t PlHexValue(std::string_view text);

}  // namespace mzt::link
