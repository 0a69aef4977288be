// SHA-256 against published digests and sha256sum, around every padding
// boundary (55/56 bytes: the length fits the last block or needs one more),
// fed whole and in pieces of every size, and of files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Sha256.h"
#include "tests/support/TempDir.h"

namespace mzt::common {
namespace {

// One test vector: the input bytes and the expected digest as lowercase hex.
struct Known {
    std::string input;
    const char* digest;
};

// A function-local static, built on the first call. Lengths 63/64/65 and 119/120 sit around the
// first and second 64-byte block boundaries.
const std::vector<Known>& KnownDigests() {
    static const std::vector<Known> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
        {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
        {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
        {std::string(65, 'x'), "9537c5fdf120482f7d58d25e9ed583f52c02b4e304ea814db1633ad565aed7e9"},
        {std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
        {std::string(120, 'x'), "13f05a0b594787f5ecd315edc96141bd3243203d1b7d4f0836f37308b276ba98"},
        // Bytes above 127 and NUL are data like any other.
        {std::string("\xff\x00\x80"
                     "abc",
                     6),
         "ff7ee95cd17e6c005128626a104e94db83864fcd7d61169d83fb64809afb40d3"},
    };
    return cases;
}

TEST(CommonSha256, KnownDigestsWholeAndInPieces) {
    for (const Known& k : KnownDigests()) {
        EXPECT_EQ(Sha256Hex(k.input), k.digest) << k.input.size() << " bytes";
        // Piece sizes from 1 to 70 cover feeding one byte at a time, pieces that cross block
        // boundaries, and a single piece longer than a block. For the empty input the inner loop
        // never runs, so Digest is taken with no Update at all.
        for (size_t piece = 1; piece <= 70; ++piece) {
            Sha256 s;
            for (size_t at = 0; at < k.input.size(); at += piece) {
                // substr clamps at the end, so the last piece is shorter when the size is not a
                // multiple of piece. For example, 65 bytes in pieces of 30 are fed as 30, 30 and
                // 5.
                s.Update(std::string_view(k.input).substr(at, piece));
            }
            const Sha256::Digest32 d = s.Digest();
            std::string hex;
            // Hex-encoded by hand, high nibble first, so the piecewise path is checked without
            // going through Sha256Hex.
            for (const uint8_t b : d) {
                static const char* digits = "0123456789abcdef";
                hex += digits[b >> 4];
                hex += digits[b & 15];
            }
            // ASSERT ends the test at the first failing piece size, so one bug gives one failure
            // instead of up to seventy per vector.
            ASSERT_EQ(hex, k.digest) << k.input.size() << " bytes in pieces of " << piece;
        }
    }
}

TEST(CommonSha256, OneMillionAs) {
    EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(CommonSha256, FilesAreReadWhole) {
    const test::TempDir dir("mzt_sha256_");
    // Larger than the reading buffer, so that it is read in several parts.
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        // i*7 + i/256, truncated to char, gives bytes that do not repeat with a 256-byte period,
        // so parts read out of order or read twice change the digest.
        big[i] = static_cast<char>(i * 7 + i / 256);
    }
    const std::string path = (dir / "f.bin").string();
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // it is hashed.
    std::ofstream(path, std::ios::binary) << big;
    EXPECT_EQ(Sha256OfFile(path), Sha256Hex(big));
    // Opening with trunc leaves an empty file, whose digest must equal the empty-string vector.
    std::ofstream(path, std::ios::binary | std::ios::trunc).flush();
    EXPECT_EQ(Sha256OfFile(path), KnownDigests()[0].digest);
    // A file that cannot be opened gives nullopt rather than a digest.
    EXPECT_EQ(Sha256OfFile((dir / "missing").string()), std::nullopt);
}

}  // namespace
}  // namespace mzt::common
