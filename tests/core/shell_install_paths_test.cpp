// Where a program finds the README and the dictionaries it was installed
// with: beside its executable, never in the current folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/InstallPaths.h"

namespace fs = std::filesystem;
using namespace mzt::shell;

namespace {

class ShellInstallPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "mzt_prefix_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = fs::canonical(tmpl);
        oldCwd_ = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(oldCwd_);
        fs::remove_all(root_);
    }

    // An installed copy under `prefix`: bin/mzt, and the README and the
    // dictionaries where the build installs them.
    void Install(const fs::path& prefix, bool readme, bool dictionaries) {
        fs::create_directories(prefix / "bin");
        std::ofstream(prefix / "bin" / "mzt") << "program";
        if (readme) {
            const fs::path doc = prefix / "bin" / DocFolderFromBin();
            fs::create_directories(doc);
            std::ofstream(doc / "README.md") << "# MZT";
        }
        if (dictionaries) {
            const fs::path dict = prefix / "bin" / DataFolderFromBin() / "dict";
            fs::create_directories(dict);
            std::ofstream(dict / "DICT_01.txt") << "00180000 Installed\n";
        }
    }

    fs::path root_;
    fs::path oldCwd_;
};

}  // namespace

TEST_F(ShellInstallPaths, FoundBesideTheExecutableOfEachPrefix) {
    struct Case {
        const char* name;
        bool readme;
        bool dictionaries;
    };
    const Case cases[] = {
        {"full", true, true},
        {"no-readme", false, true},
        {"no-dictionaries", true, false},
        {"bare", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path prefix = root_ / c.name / "usr";
        Install(prefix, c.readme, c.dictionaries);
        const std::string exe = (prefix / "bin" / "mzt").string();
        const fs::path data = fs::weakly_canonical(prefix / "bin" / DataFolderFromBin());
        const fs::path doc = fs::weakly_canonical(prefix / "bin" / DocFolderFromBin());
        // Resolved paths, inside this prefix and nowhere else.
        EXPECT_EQ(ReadmePath(exe), c.readme ? (doc / "README.md").string() : "");
        EXPECT_EQ(InstalledDictionaryFolder(exe), c.dictionaries ? (data / "dict/").string() : "");
        EXPECT_EQ(InstalledDataFolder(exe), c.dictionaries ? (data / "").string() : "");
        if (c.readme) {
            EXPECT_EQ(ReadmePath(exe).rfind(prefix.string(), 0), 0u) << ReadmePath(exe);
        }
    }
}

TEST_F(ShellInstallPaths, NeverTheCurrentFolder) {
    // The current folder looks like an installation and holds a README; the
    // program's own prefix has neither.
    Install(root_ / "cwd", true, true);
    std::ofstream(root_ / "cwd" / "README.md") << "# elsewhere";
    fs::current_path(root_ / "cwd" / "bin");
    Install(root_ / "bare", false, false);
    const std::string exe = (root_ / "bare" / "bin" / "mzt").string();
    EXPECT_EQ(ReadmePath(exe), "");
    EXPECT_EQ(InstalledDictionaryFolder(exe), "");
    EXPECT_EQ(ReadmePath(""), "");
    EXPECT_EQ(InstalledDictionaryFolder(""), "");
}

TEST_F(ShellInstallPaths, AProgramInItsBuildFolderReadsTheSourceReadme) {
    // This test program lives in <build folder>/tests.
    const fs::path build = fs::path(ExecutablePath()).parent_path().parent_path();
    const fs::path source = fs::path(MZT_SOURCE_DIR) / "README.md";
    const std::string found = ReadmePath((build / "mzt").string());
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(fs::equivalent(found, source)) << found;
    // Anywhere else below the build folder, nothing.
    EXPECT_EQ(ReadmePath((build / "tests" / "mzt_core_tests").string()), "");
}

TEST(ShellInstallPathsSelf, TheRunningExecutable) {
    const std::string self = ExecutablePath();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(fs::path(self).filename(), "mzt_core_tests");
    EXPECT_TRUE(fs::exists(self));
}
