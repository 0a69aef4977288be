/*
 * Writes the program's log file and drives the hidden menu's log, file and find entries. Each
 * append opens the file, writes the whole block and closes it again under the writer's mutex, and
 * moves the file to OldPath() first when a size limit would be passed. The free LogLine, LogLines
 * and LogDelete all go to the one static writer from TheLog(). LogSwitch and the two toggles only
 * compute the marker lines, states, panel text and sound; LogControl writes those markers and then
 * sets the link's COM switch and its own APL flag. The other functions check file kinds and object
 * numbers, then ask the device look-ups in a fixed order.
 */
#include "shell/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/EscapeText.h"
#include "link/CommandsTables.h"
#include "shell/ShellSounds.h"

namespace mzt::shell {

namespace {

// O_APPEND puts every write at the current end of the file. The 0600 mode applies only when
// O_CREAT makes a new file. O_NOFOLLOW makes the open fail when the last path part is a symbolic
// link, and O_CLOEXEC keeps the descriptor out of child processes; the result is -1 on any
// failure.
int OpenForAppending(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

// A path is only treated as ending in ".log" when something comes before that ending:
// "Temp/Protocol.log" gives "Temp/Protocol.old.log", "x.txt" gives "x.txt.old", and a bare ".log"
// gives ".log.old".
std::string LogWriter::OldPath() const {
    constexpr std::string_view kLog = ".log";
    if (path_.size() > kLog.size() &&
        path_.compare(path_.size() - kLog.size(), kLog.size(), kLog.data(), kLog.size()) == 0) {
        return path_.substr(0, path_.size() - kLog.size()) + ".old.log";
    }
    return path_ + ".old";
}

// The whole block goes out in a single open, write and close under the mutex, so the lines of one
// LogLines call never mix with lines from the other thread.
bool LogWriter::Append(const std::string& block) const {
    if (path_.empty()) {
        return false;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    int fd = OpenForAppending(path_);
    if (fd < 0) {
        return false;
    }
    // The limit is read once per append, so a SetLimit from another thread applies from the next
    // block on.
    const uint64_t limit = limit_.load();
    struct stat st {};
    // Only a non-empty file is moved aside. With a limit of 1000, a 950-byte file and a 60-byte
    // block (1010 > 1000) are rotated, but a block bigger than the limit still lands whole in an
    // empty file. When fstat fails, the block is written without rotation.
    if (limit > 0 && ::fstat(fd, &st) == 0 && st.st_size > 0 &&
        static_cast<uint64_t>(st.st_size) + block.size() > limit) {
        ::close(fd);
        // One old file is kept; a rename never follows a link planted there.
        if (::rename(path_.c_str(), OldPath().c_str()) != 0) {
            // The descriptor is already closed here, so a failed rename writes nothing and leaves
            // the file as it was.
            return false;
        }
        // This opens a new, empty file, created with the same flags and mode.
        fd = OpenForAppending(path_);
        if (fd < 0) {
            return false;
        }
    }
    const char* p = block.data();
    size_t left = block.size();
    bool ok = true;
    // write may take fewer bytes than asked, so the loop moves on by what was written. EINTR
    // retries the write, while any other error stops it and leaves the part already written in the
    // file.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // An error reported by close also counts as a failed write.
    if (::close(fd) != 0) {
        ok = false;
    }
    return ok;
}

bool LogWriter::LogLine(std::string_view text) const {
    // The control bytes are escaped first, so the only CR LF in the block is the line end added
    // next.
    std::string block = common::EscapeControlBytes(text);
    block += kLogLineEnd;
    return Append(block);
}

bool LogWriter::LogLines(const std::vector<std::string>& lines) const {
    // With no lines nothing is written; the result only tells whether a log file is set.
    if (lines.empty()) {
        return !path_.empty();
    }
    std::string block;
    for (const std::string& line : lines) {
        block += common::EscapeControlBytes(line);
        block += kLogLineEnd;
    }
    return Append(block);
}

bool LogWriter::LogDelete() const {
    if (path_.empty()) {
        return false;
    }
    // Holding the mutex keeps an append from renaming or recreating the files while they are
    // removed.
    const std::lock_guard<std::mutex> lock(mutex_);
    // The result of removing the old file is ignored; only the main file decides the return value.
    std::remove(OldPath().c_str());
    // A file that was never there (ENOENT) also counts as gone.
    return std::remove(path_.c_str()) == 0 || errno == ENOENT;
}

LogWriter& TheLog() {
    // A function-local static is built on first use with an empty path, so every log call returns
    // false until SetPath is called.
    static LogWriter writer;
    return writer;
}

bool LogLine(std::string_view text) {
    return TheLog().LogLine(text);
}
bool LogLines(const std::vector<std::string>& lines) {
    return TheLog().LogLines(lines);
}
bool LogDelete() {
    return TheLog().LogDelete();
}

LogSwitchResult LogSwitch(int userLevel, bool developer, LogStates current, LogStates wanted) {
    LogSwitchResult r;
    bool com = wanted.com;
    bool apl = wanted.apl;
    // Below user level 1 without the developer switch, this forced off also writes the COM OFF
    // markers when the COM log was on before.
    if (userLevel <= 0 && !developer) {
        com = false;
    }
    bool comChanged = com != current.com;
    // The COM markers come before the APL markers. Switching on puts a blank line before the START
    // marker, and switching off puts one after the OFF marker.
    if (comChanged) {
        if (com) {
            r.lines.emplace_back();
            r.lines.emplace_back(kComLogStart);
        } else {
            r.lines.emplace_back(kComLogOff);
            r.lines.emplace_back();
        }
    }
    if (apl != current.apl) {
        if (apl) {
            r.lines.emplace_back();
            r.lines.emplace_back(kAplLogStart);
        } else {
            r.lines.emplace_back(kAplLogOff);
            r.lines.emplace_back();
        }
    }
    if (com) {
        // "Apl" shows only when both logs are on and the COM log kept its state. From {com false,
        // apl true} to {true, true}, the lines are "" and the COM START marker, and panel 1 reads
        // "Log".
        r.panel1 = (apl && !comChanged) ? "Apl" : "Log";
    } else {
        r.panel1 = apl ? "Apl" : "";
    }
    r.states = {com, apl};
    return r;
}

LogToggleResult LogToggleCom(int userLevel, bool developer, LogStates current) {
    LogToggleResult t;
    t.result = LogSwitch(userLevel, developer, current, {!current.com, current.apl});
    // The sound follows the resulting state, not the request: toggling COM on at user level 0
    // without the developer switch is forced off and gives SND_KEY.
    t.sound = t.result.states.com ? SND_DOI : SND_KEY;
    return t;
}

LogToggleResult LogToggleApl(int userLevel, bool developer, LogStates current) {
    LogToggleResult t;
    t.result = LogSwitch(userLevel, developer, current, {current.com, !current.apl});
    t.sound = t.result.states.apl ? SND_DOI : SND_KEY;
    return t;
}

LogStates LogControl::States() const {
    // Without a comLog function, the COM log reads as off.
    return {setup_.comLog ? setup_.comLog() : false, apl_};
}

std::string LogControl::Switch(LogStates wanted) {
    LogSwitchResult r = LogSwitch(setup_.userLevel, setup_.developer, States(), wanted);
    // The markers are written before the COM switch changes, as in Apply.
    if (setup_.log && !r.lines.empty()) {
        setup_.log->LogLines(r.lines);
    }
    if (setup_.setComLog) {
        setup_.setComLog(r.states.com);
    }
    apl_ = r.states.apl;
    return r.panel1;
}

LogControl::MenuResult LogControl::Apply(const LogToggleResult& toggle) {
    // The markers go out before the COM log changes, so that no frame line
    // comes between them and the switch.
    if (setup_.log && !toggle.result.lines.empty()) {
        setup_.log->LogLines(toggle.result.lines);
    }
    if (setup_.setComLog) {
        setup_.setComLog(toggle.result.states.com);
    }
    apl_ = toggle.result.states.apl;
    if (setup_.setLastDataFile && setup_.log) {
        // The last data file is set on every toggle, whether the states changed or not.
        setup_.setLastDataFile(setup_.log->Path());
    }
    return {toggle.sound, toggle.result.panel1};
}

LogControl::MenuResult LogControl::ToggleCom() {
    return Apply(LogToggleCom(setup_.userLevel, setup_.developer, States()));
}

LogControl::MenuResult LogControl::ToggleApl() {
    return Apply(LogToggleApl(setup_.userLevel, setup_.developer, States()));
}

int LogControl::Zap() {
    if (setup_.log) {
        // The result of the delete is ignored; the sound is always SND_KNISTER.
        setup_.log->LogDelete();
    }
    return SND_KNISTER;
}

bool LastFileKindOpenable(std::string_view path) {
    // The file name starts after the last '/' or '\', so a dot in a folder name does not count.
    // "a.b/file" has no extension and gives false.
    size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    std::string ext;
    for (char c : name.substr(dot + 1)) {
        // Only ASCII capitals are folded: "X.LOG" matches, while "file." has an empty extension
        // and fails.
        ext += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return ext == "log" || ext == "txt" || ext == "pdf";
}

OpenLastFileDecision OpenLastFile(int userLevel, bool developer, std::string_view path,
                                  bool exists) {
    OpenLastFileDecision d;
    d.open = (developer || userLevel > 0) && exists && !path.empty() && LastFileKindOpenable(path);
    d.sound = d.open ? SND_DOI : SND_GLUCK;
    return d;
}

OpenLastFileDecision OpenLastFile(int userLevel, bool developer, const std::string& path) {
    struct stat st {};
    // Only a regular file counts as existing, so a directory with a ".log" name is never opened.
    bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return OpenLastFile(userLevel, developer, std::string_view(path), exists);
}

bool OpenEntriesAllowed(int userLevel) {
    return userLevel > 0;
}

// Any character other than '0' to '9' fails, including a sign or space. Leading zeros are allowed:
// "00012" gives 12, while "0" and "65536" give nothing.
std::optional<uint16_t> FindObjectNumber(bool confirmed, std::string_view text) {
    if (!confirmed || text.empty()) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // The check after each digit stops long inputs early and keeps value at most 655359, well
        // inside 32 bits.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    if (value == 0) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

// The first look-up that gives a position wins, and its key is the kind's base plus that position;
// a parameter at position 7 gives 0x10007. Missing look-up functions are skipped, and a missing
// show gives SND_GLUCK.
int FindObject(bool confirmed, std::string_view text, const FindObjectLookups& lookups) {
    std::optional<uint16_t> number = FindObjectNumber(confirmed, text);
    if (!number) {
        return SND_GLUCK;
    }
    std::optional<uint32_t> key;
    if (lookups.parameter) {
        if (auto pos = lookups.parameter(*number)) {
            key = kFindKeyParameter + *pos;
        }
    }
    if (!key && lookups.charLine) {
        if (auto pos = lookups.charLine(*number)) {
            key = kFindKeyCharLine + *pos;
        }
    }
    if (!key && lookups.error) {
        if (auto pos = lookups.error(*number)) {
            key = kFindKeyError + *pos;
        }
    }
    bool shown = key && lookups.show && lookups.show(*key);
    return shown ? SND_DIDA : SND_GLUCK;
}

// The lambdas hold `odi` by reference, so the returned look-ups must not be called after that
// object is gone. A record code of 0 means the device does not know the number.
FindObjectLookups DeviceFindLookups(link::Odi& odi) {
    FindObjectLookups lookups;
    lookups.parameter = [&odi](uint16_t n) -> std::optional<uint32_t> {
        const link::PARM_DATA p = link::ParmRead(odi, n);
        return p.code != 0 ? std::optional<uint32_t>(p.position) : std::nullopt;
    };
    lookups.charLine = [&odi](uint16_t n) -> std::optional<uint32_t> {
        const link::CHAR_DATA c = link::CharRead(odi, n);
        return c.code != 0 ? std::optional<uint32_t>(c.position) : std::nullopt;
    };
    lookups.error = [&odi](uint16_t n) -> std::optional<uint32_t> {
        const link::ERRO_DATA e = link::ErroRead(odi, n);
        return e.code != 0 ? std::optional<uint32_t>(e.position) : std::nullopt;
    };
    return lookups;
}

}  // namespace mzt::shell
