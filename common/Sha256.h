// SHA-256 of a byte string or a file, for the checksums a snapshot keeps of
// its files. Incremental: Update() any number of times, then Digest().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mzt::common {

class Sha256 {
  public:
    using Digest32 = std::array<uint8_t, 32>;

    Sha256();
    void Update(std::string_view bytes);
    // The digest of everything given so far; the object is spent afterwards
    // (a further Update starts nothing new).
    Digest32 Digest();

  private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> h_;
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
    uint64_t length_ = 0;  // bytes
};

// The digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);
// The same for a file's whole content; nullopt when it cannot be read.
std::optional<std::string> Sha256OfFile(const std::string& path);

}  // namespace mzt::common
