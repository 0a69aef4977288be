// The launcher mzt.desktop, read as a desktop environment reads its Exec
// line, starts mzt from PATH in the user's own MZT folder, which it creates.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Program.h"

namespace {

namespace fs = std::filesystem;

// The value of `key` in the [Desktop Entry] group, with the key file's
// escapes (\s \n \t \r \\) resolved.
std::string DesktopValue(const fs::path& file, const std::string& key) {
    std::ifstream in(file);
    std::string raw;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + "=", 0) == 0) {
            raw = line.substr(key.size() + 1);
            break;
        }
    }
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            const char c = raw[++i];
            value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
            value += raw[i];
        }
    }
    return value;
}

// Splits an Exec value into arguments: spaces separate them, double quotes
// group, and inside quotes a backslash takes the next character as it is.
std::vector<std::string> ExecArguments(const std::string& exec) {
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false;
    bool started = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == '"') {
            inQuotes = true;
            started = true;
        } else if (c == ' ') {
            if (started) {
                args.push_back(current);
            }
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started) {
        args.push_back(current);
    }
    return args;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(DesktopLauncherTest, StartsMztInTheUsersMztFolder) {
    const fs::path desktop = fs::path(MZT_SOURCE_DIR) / "resources/linux/mzt.desktop";
    std::vector<std::string> argv = ExecArguments(DesktopValue(desktop, "Exec"));
    ASSERT_GE(argv.size(), 1u);
    ASSERT_EQ(argv[0], "sh");
    EXPECT_EQ(DesktopValue(desktop, "Icon"), "mzt");

    std::string tmpl = (fs::temp_directory_path() / "mzt_launcher_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path root = tmpl;
    const fs::path home = root / "home dir";
    fs::create_directories(root / "bin");
    fs::create_directories(home);
    // A stand-in for mzt that notes where it was started.
    const fs::path fake = root / "bin" / "mzt";
    std::ofstream(fake) << "#!/bin/sh\npwd > \"$HOME/started-in\"\n";
    ::chmod(fake.c_str(), 0755);

    struct Case {
        const char* name;
        std::string dataHome;  // empty: not set
        fs::path expected;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME with a space", (root / "my data").string(), root / "my data" / "MZT"},
        {"default data folder", "", home / ".local/share/MZT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(home / "started-in");
        std::vector<std::string> env = {"PATH=" + (root / "bin").string() + ":/usr/bin:/bin",
                                        "HOME=" + home.string()};
        if (!c.dataHome.empty()) {
            env.push_back("XDG_DATA_HOME=" + c.dataHome);
        }
        std::vector<std::string> args(argv.begin() + 1, argv.end());
        const mzt::test::ProgramRun r = mzt::test::RunProgram("/bin/sh", args, {}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_directory(c.expected));
        EXPECT_EQ(ReadText(home / "started-in"), c.expected.string() + "\n");
    }
    fs::remove_all(root);
}
