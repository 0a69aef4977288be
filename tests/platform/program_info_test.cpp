// The programs explain themselves without a display and without a device:
// --help and --version of mzt, mzt-cli and mzt-sim; the man pages and the
// bash completion know every option --help names and every command of
// mzt-cli's command table; the completion in interactive bash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandTable.h"
#include "shell/BuildInfo.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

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

// The words of each command of mzt-cli's command table ("logger", "config",
// "load").
std::vector<std::vector<std::string>> TableCommands() {
    std::vector<std::vector<std::string>> commands;
    for (const mzt::cli::CliCommand& c : mzt::cli::CommandTable()) {
        std::istringstream in{std::string(c.name)};
        std::vector<std::string> words;
        for (std::string w; in >> w;) {
            words.push_back(w);
        }
        commands.push_back(words);
    }
    return commands;
}

std::string Joined(const std::vector<std::string>& words, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : " ") + words[i];
    }
    return text;
}

// `text` as a regular expression that matches just it.
std::string RegexEscaped(const std::string& text) {
    static const std::string kSpecial = R"(\^$.|?*+()[]{}-)";
    std::string escaped;
    for (char c : text) {
        if (kSpecial.find(c) != std::string::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// roff writes each "-" as "\-".
std::string Roff(const std::string& text) {
    std::string roff;
    for (char c : text) {
        roff += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return roff;
}

// The section `name` of a man page: from its ".SH" line to the next one.
std::string ManSection(const std::string& man, const std::string& name) {
    const size_t start = man.find("\n.SH " + name + "\n");
    if (start == std::string::npos) {
        return "";
    }
    const size_t end = man.find("\n.SH ", start + 1);
    return man.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// What the bash completion of mzt-cli offers for a typed line (a trailing
// space starts a new word), run in real bash in the folder `folder`:
// COMPREPLY printed on one line.
mzt::test::ProgramRun Complete(const std::string& line, const std::string& folder) {
    const std::string program =
        "source \"$1\" || exit 3\n"
        "cd \"$3\" || exit 3\n"
        "read -ra COMP_WORDS <<< \"$2\"\n"
        "[[ \"$2\" == *' ' ]] && COMP_WORDS+=('')\n"
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
        "_mzt_cli\n"
        "echo \"${COMPREPLY[*]}\"\n";
    return mzt::test::RunProgram(
        "/bin/bash",
        {"-c", program, "bash", MZT_SOURCE_DIR "/resources/linux/mzt-cli.bash", line, folder});
}

// What interactive bash, with the completion loaded and `folder` as its
// current folder, writes to its terminal after `typed` when TAB is pressed:
// the text completion adds to the line (readline inserts it after the echo
// of what was typed).
std::string TabCompletion(const std::string& typed, const std::string& folder) {
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) {
        return "forkpty failed";
    }
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        ::setenv("PS1", "$ ", 1);
        ::setenv("INPUTRC", "/dev/null", 1);
        ::execl("/bin/bash", "bash", "--noprofile", "--norc", "-i", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string seen;
    // Reads until `until` has been seen after `from`, or the terminal is
    // quiet for half a second.
    const auto readUntil = [&](const std::string& until, size_t from) {
        for (int quiet = 0; quiet < 5 && seen.find(until, from) == std::string::npos;) {
            pollfd p{terminal, POLLIN, 0};
            char buf[1024];
            const ssize_t n = ::poll(&p, 1, 100) > 0 ? ::read(terminal, buf, sizeof buf) : 0;
            if (n > 0) {
                seen.append(buf, static_cast<size_t>(n));
                quiet = 0;
            } else {
                ++quiet;
            }
        }
    };
    const auto send = [&](const std::string& text) {
        EXPECT_EQ(::write(terminal, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    send("bind 'set enable-bracketed-paste off'; bind 'set bell-style none'; source '" +
         std::string(MZT_SOURCE_DIR) + "/resources/linux/mzt-cli.bash'; echo LOA''DED\n");
    readUntil("LOADED", 0);
    readUntil("$ ", seen.find("LOADED"));
    const size_t start = seen.size();
    send(typed + "\t");
    readUntil(typed, start);
    const size_t echoed = seen.find(typed, start);
    // What TAB added: the terminal's output once it stays quiet.
    readUntil("\x01never\x01", start);
    send(
        "\x15"
        "exit\n");  // the line wiped, then the end
    int status = 0;
    for (int i = 0; i < 50 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
        char buf[1024];
        pollfd p{terminal, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0 && ::read(terminal, buf, sizeof buf) <= 0) {
            break;
        }
    }
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(terminal);
    return echoed == std::string::npos ? "(not echoed) " + seen
                                       : seen.substr(echoed + typed.size());
}

struct ProgramCase {
    const char* program;
    const char* usageStart;
};

std::vector<ProgramCase> Programs() {
    std::vector<ProgramCase> programs = {{"mzt-cli", "Usage: mzt-cli "},
                                         {"mzt-sim", "Usage: mzt-sim "}};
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

#ifdef MZT_HAVE_WINDOW_PROGRAM
// The window program says in one line what keeps it from starting: a bad
// option (with where to look), with or without a display, or no display
// (instead of Qt's abort).
TEST(ProgramInfoTest, WindowProgramRefusesInOneLine) {
    // A runtime folder as a desktop session has one (else Qt says it made one).
    const mzt::test::TempDir runtime("mzt-runtime-");
    fs::permissions(runtime.Path(), fs::perms::owner_all, fs::perm_options::replace);
    std::vector<std::string> offscreen = NoDisplayEnvironment();
    offscreen.push_back("QT_QPA_PLATFORM=offscreen");
    offscreen.push_back("XDG_RUNTIME_DIR=" + runtime.Path().string());
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"--bogus"}, offscreen, 2, "mzt: unknown option '--bogus'. Try 'mzt --help'.\n"},
        {{"--port"}, offscreen, 2, "mzt: --port needs a device path. Try 'mzt --help'.\n"},
        // A wrong option is wrong on any display: it is said first.
        {{"--bogus"},
         NoDisplayEnvironment(),
         2,
         "mzt: unknown option '--bogus'. Try 'mzt --help'.\n"},
        {{"--simulate"},
         NoDisplayEnvironment(),
         1,
         "mzt: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
         "start it in a desktop session, or with QT_QPA_PLATFORM=offscreen for --screenshots\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const mzt::test::ProgramRun r =
            mzt::test::RunProgram(MZT_BINARY_DIR "/mzt", c.args, {}, c.env);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}
#endif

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

#ifdef MZT_HAVE_WINDOW_PROGRAM
// SIGTERM (logout, shutdown, a service manager) and SIGHUP (a closed
// session) end the window program as File -> Exit does: a normal exit that
// writes the settings back.
TEST(ProgramInfoTest, WindowProgramEndsOnStopSignalsLikeExit) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const fs::path folder =
            fs::temp_directory_path() /
            ("mzt_signal_" + std::to_string(::getpid()) + "_" + std::to_string(sig));
        fs::remove_all(folder);
        fs::create_directories(folder / "tmp");
        std::vector<std::string> env = NoDisplayEnvironment();
        env.push_back("QT_QPA_PLATFORM=offscreen");
        // Its own temporary folder: the single-instance guard of another
        // program on this machine is not met.
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [](const std::string& e) { return e.rfind("TMPDIR=", 0) == 0; }),
                  env.end());
        env.push_back("TMPDIR=" + (folder / "tmp").string());
        const fs::path home = fs::current_path();
        fs::current_path(folder);
        const mzt::test::Child child =
            mzt::test::Spawn(MZT_BINARY_DIR "/mzt", {"--simulate"}, false, false, env);
        fs::current_path(home);
        ASSERT_GT(child.pid, 0);
        // Running once it has written its settings file; then that file is
        // taken away, so that only the end can write it again.
        const fs::path ini = folder / "MZT.ini";
        for (int i = 0; i < 400 && !fs::exists(ini); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(fs::exists(ini));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        fs::remove(ini);
        ASSERT_EQ(::kill(child.pid, sig), 0);
        int status = 0;
        for (int i = 0; i < 400; ++i) {
            if (::waitpid(child.pid, &status, WNOHANG) == child.pid) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (i == 399) {
                ::kill(child.pid, SIGKILL);
                ::waitpid(child.pid, &status, 0);
            }
        }
        ::close(child.out);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_THAT(ReadText(ini), HasSubstr("PrimaryView="));
        fs::remove_all(folder);
    }
}
#endif

TEST(ProgramInfoTest, ManPagesAndCompletionKnowEveryOptionAndCommand) {
    struct Doc {
        const char* program;
        const char* manPage;
        const char* completion;  // nullptr: none
    };
    std::vector<Doc> docs = {{"mzt-cli", "mzt-cli.1", "mzt-cli.bash"},
                             {"mzt-sim", "mzt-sim.1", nullptr}};
#ifdef MZT_HAVE_WINDOW_PROGRAM
    docs.push_back({"mzt", "mzt.1", nullptr});
#endif
    const fs::path linux = fs::path(MZT_SOURCE_DIR) / "resources" / "linux";
    // The completion's command words: what it offers in place of a command.
    const mzt::test::ProgramRun offered = Complete("mzt-cli ", linux.string());
    ASSERT_EQ(offered.status, 0) << offered.err;
    std::set<std::string> completedCommands;
    {
        std::istringstream words(offered.out);
        for (std::string w; words >> w;) {
            completedCommands.insert(w);
        }
    }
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
            EXPECT_THAT(man, HasSubstr(Roff(option))) << option << " is missing in " << d.manPage;
            if (d.completion) {
                const std::regex word("(^|[^a-z-])" + option + "([^a-z-]|$)");
                EXPECT_TRUE(std::regex_search(completion, word))
                    << option << " is missing in " << d.completion;
            }
        }
        if (d.completion == nullptr) {
            continue;  // a program without commands
        }
        // Each command of the table in bold in COMMANDS with all its words
        // (".B word", ".BI "word word ...", "\fBword word"); its first word
        // among the completion's command words, each further word offered
        // after the words before it.
        const std::string section = ManSection(man, "COMMANDS");
        ASSERT_FALSE(section.empty()) << d.manPage << " has no COMMANDS section";
        for (const std::vector<std::string>& command : TableCommands()) {
            const std::string name = Joined(command, command.size());
            const std::string w = RegexEscaped(Roff(name));
            const std::string end = R"(([ "\\\n]|$))";
            const std::regex bold(R"((^|\n)\.B[IR]? +"?)" + w + end + R"(|\\fB)" + w + end);
            EXPECT_TRUE(std::regex_search(section, bold))
                << name << " is missing in the COMMANDS of " << d.manPage;
            EXPECT_EQ(completedCommands.count(command[0]), 1u)
                << command[0] << " is missing in the command words of " << d.completion << ": "
                << offered.out;
            for (size_t k = 1; k < command.size(); ++k) {
                const mzt::test::ProgramRun next =
                    Complete("mzt-cli " + Joined(command, k) + " ", linux.string());
                std::istringstream words(next.out);
                const std::set<std::string> offeredNext{std::istream_iterator<std::string>(words),
                                                        std::istream_iterator<std::string>()};
                EXPECT_EQ(offeredNext.count(command[k]), 1u)
                    << d.completion << " does not offer '" << command[k] << "' after '"
                    << Joined(command, k) << "': " << next.out;
            }
        }
    }
}

TEST(ProgramInfoTest, CompletionOffersTheWordsThatMayFollow) {
    // Run in the folder of the script, where the only file named
    // "mzt-cli.b..." is the script itself.
    const std::string folder = MZT_SOURCE_DIR "/resources/linux";
    struct Case {
        const char* line;  // what was typed; a trailing space starts a new word
        const char* offered;
    };
    const Case cases[] = {
        {"mzt-cli --p", "--port"},
        {"mzt-cli --",
         "--simulate --port --serial --ca --timeout --baud --comlog --version --help"},
        // network ports after --port, files after --ca, whose value is no command
        {"mzt-cli --port r", "rfc2217://"},
        {"mzt-cli --ca mzt-cli.b", "mzt-cli.bash"},
        {"mzt-cli --ca ca.pem pa", "param"},
        {"mzt-cli ",
         "list info status param raw limitators multiplexer events logger dump restore netcfg "
         "snapshot discover batch"},
        {"mzt-cli d", "dump discover"},
        {"mzt-cli info -- li", "list limitators"},
        {"mzt-cli --port /dev/ttyUSB9 --timeout 900 pa", "param"},
        {"mzt-cli param ", "get set"},
        {"mzt-cli param g", "get"},
        {"mzt-cli batch ", "-"},
        {"mzt-cli info ", "--"},
        {"mzt-cli info -- s", "status snapshot"},
        {"mzt-cli info -- param ", "get set"},
        {"mzt-cli param get 3815 -- raw 50 0001 ", "--"},
        {"mzt-cli --baud 1152", "115200"},
        {"mzt-cli --timeout ", ""},
        {"mzt-cli --serial ", ""},
        {"mzt-cli --comlog mzt-cli.b", "mzt-cli.bash"},
        // save|load FILE
        {"mzt-cli limitators ", "save load"},
        {"mzt-cli multiplexer l", "load"},
        {"mzt-cli info -- netcfg ", "save load"},
        {"mzt-cli limitators save mzt-cli.b", "mzt-cli.bash"},
        {"mzt-cli netcfg load mzt-cli.b", "mzt-cli.bash"},
        {"mzt-cli multiplexer save m.txt ", "--"},
        // the SD card
        {"mzt-cli events ", "--"},
        {"mzt-cli dump ", ""},
        {"mzt-cli dump 2050-2099 ", "--"},
        {"mzt-cli restore mzt-cli.b", "mzt-cli.bash"},
        {"mzt-cli restore d.txt ", "--"},
        // the data logger: read A|B, config save|load FILE
        {"mzt-cli logger ", "read config"},
        {"mzt-cli logger read ", "A B"},
        {"mzt-cli logger read B ", "--codes --"},
        {"mzt-cli logger config ", "save load"},
        {"mzt-cli logger config load mzt-cli.b", "mzt-cli.bash"},
        {"mzt-cli logger config save c.txt ", "--"},
        // snapshot save DIR | compare SNAPSHOT [SNAPSHOT] | load SNAPSHOT [options]:
        // folders (those below "linux")
        {"mzt-cli snapshot ", "save compare load"},
        {"mzt-cli snapshot s", "save"},
        {"mzt-cli snapshot save ", "debian icons"},
        {"mzt-cli snapshot save d", "debian"},
        {"mzt-cli snapshot save /tmp ", "--"},
        {"mzt-cli snapshot compare a ", "debian icons"},
        {"mzt-cli snapshot compare a b ", "--"},
        {"mzt-cli snapshot load ", "--dry-run --other-device debian icons"},
        {"mzt-cli snapshot load a ", "--dry-run --other-device --"},
        {"mzt-cli snapshot load --dry-run a ", "--other-device --"},
        {"mzt-cli snapshot load a --other-device --dry-run ", "--"},
        // discover and its options
        {"mzt-cli discover ", "--seconds --target --udp-port --"},
        {"mzt-cli discover --seconds 5 --t", "--target"},
        {"mzt-cli discover --seconds ", ""},
        {"mzt-cli discover --target ", ""},
        {"mzt-cli discover --udp-port ", ""},
        {"mzt-cli discover --udp-port 30303 -- e", "events"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const mzt::test::ProgramRun r = Complete(c.line, folder);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(c.offered) + "\n");
        EXPECT_EQ(r.err, "");
    }
}

// In interactive bash, a folder completes with a slash after it and no
// space, so that the path can be typed on; a file completes with a space.
TEST(ProgramInfoTest, TabCompletesFoldersWithASlashInInteractiveBash) {
    const mzt::test::TempDir dir("mzt-complete-");
    fs::create_directories(dir.Path() / "Logger");
    std::ofstream(dir.Path() / "limits.txt") << "x\n";
    struct Case {
        const char* typed;
        const char* added;
    };
    const Case cases[] = {
        {"mzt-cli limitators save Lo", "gger/"},
        {"mzt-cli limitators save li", "mits.txt "},
        {"mzt-cli snapshot save Lo", "gger/"},
        {"mzt-cli --comlog Lo", "gger/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string added = TabCompletion(c.typed, dir.Path().string());
        EXPECT_THAT(added, StartsWith(c.added)) << ::testing::PrintToString(added);
    }
}
