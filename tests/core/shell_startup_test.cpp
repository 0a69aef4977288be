#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/StartUp.h"

namespace mzt::shell {
namespace {

namespace fs = std::filesystem;

TEST(ShellWindowOrigin, StoredPositionOrCentred) {
    struct Case {
        int stored;
        int window;
        int screen;
        int origin;
    };
    const std::vector<Case> cases = {
        {-1, 800, 1920, 560},   {0, 800, 1920, 0},      {1919, 800, 1920, 1919},
        {1920, 800, 1920, 560}, {5000, 800, 1920, 560}, {-1, 801, 1920, 559},
        {-1, 2000, 1920, -40},  {-1, 2001, 1920, -40},  // rounded towards zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowOrigin(c.stored, c.window, c.screen), c.origin)
            << c.stored << " " << c.window << " " << c.screen;
    }
}

class ShellTempCleanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("mzt_shell_temp_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
    }
    void TearDown() override { fs::remove_all(dir); }

    void Make(const fs::path& p) { std::ofstream(p) << "x"; }
    size_t Count() const {
        size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            n += e.is_regular_file() ? 1 : 0;
        }
        return n;
    }

    fs::path dir;
};

TEST_F(ShellTempCleanTest, TwentyFilesOfAMaskGoTwentyOneStay) {
    // 21 log files (some in a sub-folder, some in upper case): none deleted.
    for (int i = 0; i < 21; ++i) {
        Make(dir / (i < 5 ? "sub" : "") / ("p" + std::to_string(i) + (i == 7 ? ".LOG" : ".log")));
    }
    // 20 text files: all deleted.
    for (int i = 0; i < 20; ++i) {
        Make(dir / (i % 2 ? "sub" : "") / ("t" + std::to_string(i) + ".txt"));
    }
    Make(dir / "keep.dat");
    Make(dir / "a.hex");
    Make(dir / "sub" / "b.mcp");
    Make(dir / "c.log.old");

    EXPECT_EQ(CleanTempFolder(dir.string()), 22u);
    EXPECT_EQ(Count(), 21u + 2u);
    EXPECT_TRUE(fs::exists(dir / "keep.dat"));
    EXPECT_TRUE(fs::exists(dir / "c.log.old"));
    EXPECT_TRUE(fs::exists(dir / "p7.LOG"));
    EXPECT_FALSE(fs::exists(dir / "a.hex"));
    EXPECT_FALSE(fs::exists(dir / "sub" / "b.mcp"));
}

TEST_F(ShellTempCleanTest, MissingFolderIsNoError) {
    EXPECT_EQ(CleanTempFolder((dir / "none").string()), 0u);
}

}  // namespace
}  // namespace mzt::shell
