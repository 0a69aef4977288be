// The programs explain themselves without a display and without a device:
// --help and --version of mzt, mzt-cli and mzt-sim; the man pages and the
// bash completion know every option --help names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/BuildInfo.h"
#include "tests/support/Program.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// This environment without any display or Qt platform choice: what a
// program sees over SSH or in a script.
std::vector<std::string> NoDisplayEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" &&
            name != "XDG_SESSION_TYPE") {
            env.push_back(entry);
        }
    }
    return env;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The long options a --help text names ("--port", "--version", ...).
std::set<std::string> OptionsOf(const std::string& help) {
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it) {
        options.insert(it->str());
    }
    return options;
}

struct ProgramCase {
    const char* program;
    const char* usageStart;
};

std::vector<ProgramCase> Programs() {
    std::vector<ProgramCase> programs = {{"mzt-cli", "Usage: mzt-cli "},
                                         {"mzt-sim", "usage: mzt-sim "}};
#ifdef MZT_HAVE_WINDOW_PROGRAM
    programs.push_back({"mzt", "Usage: mzt "});
#endif
    return programs;
}

}  // namespace

TEST(ProgramInfoTest, HelpAndVersionWithoutADisplay) {
    const std::vector<std::string> env = NoDisplayEnvironment();
    for (const ProgramCase& p : Programs()) {
        SCOPED_TRACE(p.program);
        const std::string binary = std::string(MZT_BINARY_DIR "/") + p.program;
        // --version: name, version of the build, commit; also among other
        // arguments, before anything is opened.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--version"},
              std::vector<std::string>{"--port", "/dev/nonexistent-port", "--version"}}) {
            SCOPED_TRACE(::testing::PrintToString(args));
            const mzt::test::ProgramRun v = mzt::test::RunProgram(binary, args, {}, env);
            EXPECT_EQ(v.status, 0) << v.err;
            EXPECT_EQ(v.out, mzt::shell::VersionLine(p.program) + "\n");
            EXPECT_EQ(v.err, "");
        }
        for (const char* help : {"--help", "-h"}) {
            const mzt::test::ProgramRun h = mzt::test::RunProgram(binary, {help}, {}, env);
            EXPECT_EQ(h.status, 0) << h.err;
            EXPECT_THAT(h.out, StartsWith(p.usageStart)) << help;
            EXPECT_THAT(h.out, HasSubstr("--version")) << help;
            EXPECT_EQ(h.err, "") << help;
        }
    }
}

TEST(ProgramInfoTest, VersionNamesTheBuildAndItsCommit) {
    const std::string line = mzt::shell::VersionLine("mzt-cli");
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(mzt-cli \d+\.\d+\.\d+ \(commit )"
                                                  R"(([0-9a-f]{12,}(-dirty)?|unknown)\))")))
        << line;
    EXPECT_THAT(line, HasSubstr(std::string(" ") + MZT_VERSION + " "));
}

#ifdef MZT_HAVE_WINDOW_PROGRAM
TEST(ProgramInfoTest, WindowProgramHelpNamesItsReadme) {
    // Run from the build folder, the README is the source tree's.
    const mzt::test::ProgramRun h =
        mzt::test::RunProgram(MZT_BINARY_DIR "/mzt", {"--help"}, {}, NoDisplayEnvironment());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(h.out, m, std::regex("README: (.*)\n"))) << h.out;
    EXPECT_TRUE(fs::equivalent(fs::path(m[1].str()), fs::path(MZT_SOURCE_DIR "/README.md")))
        << m[1].str();
}
#endif

TEST(ProgramInfoTest, ManPagesAndCompletionKnowEveryOption) {
    struct Doc {
        const char* program;
        const char* manPage;
        const char* completion;  // nullptr: none
    };
    std::vector<Doc> docs = {{"mzt-cli", "mzt-cli.1", "mzt-cli.bash"}};
#ifdef MZT_HAVE_WINDOW_PROGRAM
    docs.push_back({"mzt", "mzt.1", nullptr});
#endif
    const fs::path linux = fs::path(MZT_SOURCE_DIR) / "resources" / "linux";
    for (const Doc& d : docs) {
        SCOPED_TRACE(d.program);
        const mzt::test::ProgramRun h = mzt::test::RunProgram(
            std::string(MZT_BINARY_DIR "/") + d.program, {"--help"}, {}, NoDisplayEnvironment());
        const std::set<std::string> options = OptionsOf(h.out);
        EXPECT_TRUE(options.count("--version") == 1 && options.count("--help") == 1) << h.out;
        const std::string man = ReadText(linux / d.manPage);
        const std::string completion = d.completion ? ReadText(linux / d.completion) : "";
        ASSERT_FALSE(man.empty());
        for (const std::string& option : options) {
            // roff writes each "-" of an option as "\-".
            std::string roff;
            for (char c : option) {
                roff += c == '-' ? std::string("\\-") : std::string(1, c);
            }
            EXPECT_THAT(man, HasSubstr(roff)) << option << " is missing in " << d.manPage;
            if (d.completion) {
                const std::regex word("(^|[^a-z-])" + option + "([^a-z-]|$)");
                EXPECT_TRUE(std::regex_search(completion, word))
                    << option << " is missing in " << d.completion;
            }
        }
    }
}

TEST(ProgramInfoTest, CompletionOffersTheWordsThatMayFollow) {
    const std::string script = MZT_SOURCE_DIR "/resources/linux/mzt-cli.bash";
    struct Case {
        const char* line;  // what was typed; a trailing space starts a new word
        const char* offered;
    };
    const Case cases[] = {
        {"mzt-cli --p", "--port"},
        {"mzt-cli --", "--simulate --port --serial --timeout --baud --comlog --version --help"},
        {"mzt-cli ", "list info status param raw batch"},
        {"mzt-cli --port /dev/ttyUSB9 --timeout 900 pa", "param"},
        {"mzt-cli param ", "get set"},
        {"mzt-cli param g", "get"},
        {"mzt-cli batch ", "-"},
        {"mzt-cli info ", "--"},
        {"mzt-cli info -- s", "status"},
        {"mzt-cli info -- param ", "get set"},
        {"mzt-cli param get 3815 -- raw 50 0001 ", "--"},
        {"mzt-cli --baud 1152", "115200"},
        {"mzt-cli --timeout ", ""},
        {"mzt-cli --serial ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // COMP_WORDS from the typed line, as bash splits it; the function's
        // answer printed one line.
        const std::string program =
            "source \"$1\" || exit 3\n"
            "read -ra COMP_WORDS <<< \"$2\"\n"
            "[[ \"$2\" == *' ' ]] && COMP_WORDS+=('')\n"
            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
            "_mzt_cli\n"
            "echo \"${COMPREPLY[*]}\"\n";
        const mzt::test::ProgramRun r =
            mzt::test::RunProgram("/bin/bash", {"-c", program, "bash", script, c.line});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(c.offered) + "\n");
        EXPECT_EQ(r.err, "");
    }
}
