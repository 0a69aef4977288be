/*
 * Checks that image data is recognised from its first ten bytes, that the image resource names are
 * unique, that a system description is built from os-release text, kernel release and machine
 * name, and that the user name falls back from the environment to the account database.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "common/Images.h"
#include "common/SystemInfo.h"
#include "tests/support/TempDir.h"

namespace mzt::common {
namespace {

// Data shorter than ten bytes never matches; BM at the start or jfif anywhere counts in either
// case, and 0xFF 0xD8 counts when both bytes lie within the first ten.
TEST(CommonImageSniff, RecognisesByTheFirstTenBytes) {
    struct Case {
        std::string data;
        ImageKind kind;
    };
    const std::vector<Case> cases = {
        {std::string("BM\x36\x00\x00\x00\x00\x00\x00\x00", 10), ImageKind::Bitmap},
        {"bm34567890", ImageKind::Bitmap},
        {std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11), ImageKind::Jpeg},
        {"123456jfif", ImageKind::Jpeg},
        {std::string("xxxxxxxx\xFF\xD8", 10), ImageKind::Jpeg},
        {std::string("xxxxxxxxx\xFF\xD8", 11), ImageKind::None},  // past the tenth byte
        {"BM3456789", ImageKind::None},                           // 9 bytes
        {std::string("\xFF\xD8\xFF\xE0\x00\x10JFI", 9), ImageKind::None},
        {std::string("\x89PNG\r\n\x1A\n\0\0", 10), ImageKind::None},
        {"", ImageKind::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SniffImage(c.data), c.kind) << c.data.size() << " bytes";
    }
}

TEST(CommonImageSniff, NamesAreUnique) {
    const auto& names = ImageResourceNames();
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(names.size(), 22u);
}

TEST(CommonSystemInfo, DescriptionFromParts) {
    const std::string debian =
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
        "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n";
    // PRETTY_NAME wins; otherwise NAME is joined with VERSION_ID or VERSION. Quotes and escaped
    // quotes are removed, Build: follows only for a non-empty kernel release, and an unknown
    // machine name adds no word size.
    EXPECT_EQ(SystemDescriptionFrom(debian, "6.1.0-18-amd64", "x86_64"),
              "Debian GNU/Linux 12 (bookworm) Build:6.1.0-18-amd64, 64-bit");
    EXPECT_EQ(
        SystemDescriptionFrom("NAME='Alpine Linux'\r\nVERSION_ID=3.19.1\r\n", "6.6.1", "armv7l"),
        "Alpine Linux 3.19.1 Build:6.6.1, 32-bit");
    EXPECT_EQ(SystemDescriptionFrom("PRETTY_NAME=\"Arch \\\"rolling\\\"\"\n", "", "riscv64"),
              "Arch \"rolling\", 64-bit");
    EXPECT_EQ(SystemDescriptionFrom("", "6.1", "weird"), "Build:6.1");
    EXPECT_EQ(SystemDescriptionFrom("# comment only\nNAMEX=1\n", "", "x86_64"),
              "Unknown OS version");
}

TEST(CommonSystemInfo, ReadsTheGivenOsReleaseFile) {
    namespace fs = std::filesystem;
    const mzt::test::TempDir dir("mzt_os_release_");
    const fs::path path = dir / "os-release";
    std::ofstream(path) << "NAME=\"Fixture OS\"\nVERSION=\"7 (test)\"\n";
    const std::string text = SystemDescription(path.string());
    fs::remove(path);
    // rfind(prefix, 0) == 0 tests the start only, as kernel release and word size depend on the
    // host.
    EXPECT_EQ(text.rfind("Fixture OS 7 (test) Build:", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(", 64-bit") || text.ends_with(", 32-bit")) << text;
    // Without an os-release file the kernel part still describes the system.
    const std::string bare = SystemDescription("/nonexistent/os-release");
    EXPECT_EQ(bare.rfind("Build:", 0), 0u) << bare;
}

}  // namespace
}  // namespace mzt::common

TEST(CommonSystemInfo, UserNameFallsBackToTheAccountDatabase) {
    const passwd* account = getpwuid(geteuid());
    ASSERT_NE(account, nullptr);
    const std::string own = account->pw_name;
    ASSERT_FALSE(own.empty());
    struct Case {
        const char* variable;  // USER as the environment holds it
        std::string name;
    };
    // A USER that is set and not empty wins; unset or empty falls back to the effective user's
    // account name.
    const Case cases[] = {{"svc", "svc"}, {nullptr, own}, {"", own}};
    for (const Case& c : cases) {
        EXPECT_EQ(mzt::common::UserName(c.variable), c.name)
            << (c.variable ? c.variable : "(unset)");
    }
}
