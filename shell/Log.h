// The log file (Temp/Protocol.log) and the hidden menu that switches the
// COM and APL logs, deletes and opens files and finds parameter objects.
//
// Every line is written by opening the file for appending, writing and
// closing it again, so the file is complete after each line even when the
// program ends abruptly. A line stays one line: control bytes in it (below
// 0x20 and 0x7F, e.g. from a device text) are written as \xNN, so that no
// text can end a line early or add lines of its own. Device texts are
// shaped fully (common::EscapeDeviceText) where they enter a line. The file is private: it is
// created readable and writable for its owner only. A line that cannot be written is lost; no error
// is shown.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mzt::link {
class Odi;
}

namespace mzt::shell {

// Lines end with CR LF, like every text file the tool writes.
inline constexpr std::string_view kLogLineEnd = "\r\n";

// Writes lines to one log file.
class LogWriter {
  public:
    LogWriter() = default;
    explicit LogWriter(std::string path) : path_(std::move(path)) {}

    // An empty path means no log file: lines are dropped.
    void SetPath(std::string path) { path_ = std::move(path); }
    const std::string& Path() const { return path_; }
    // When a line would take the file beyond `bytes`, the file is first
    // renamed to OldPath() (replacing the one there) and a new file begins,
    // so that the log never holds much more than twice the limit. 0: no
    // limit.
    void SetLimit(uint64_t bytes) { limit_ = bytes; }
    // "Protocol.log" gives "Protocol.old.log"; another name gets ".old".
    std::string OldPath() const;

    // Appends the text and a line end. False when nothing was written (no
    // file set, or it could not be opened or written).
    bool LogLine(std::string_view text) const;
    // Appends all lines in one opening of the file.
    bool LogLines(const std::vector<std::string>& lines) const;
    // Deletes the file and the old one; true when the file is gone afterwards.
    bool LogDelete() const;

  private:
    bool Append(const std::string& block) const;
    std::string path_;
    std::atomic<uint64_t> limit_{0};
    // Both threads log: the size check and the rename go together.
    mutable std::mutex mutex_;
};

// The program's log writer. The shell sets its path at start (after
// deleting an old file) and hands LogLine to the device link as its sink.
LogWriter& TheLog();
bool LogLine(std::string_view text);
bool LogLines(const std::vector<std::string>& lines);
bool LogDelete();

// --- the COM and APL switches ---

struct LogStates {
    bool com = false;  // ComLog of the link
    bool apl = false;  // the application log
    bool operator==(const LogStates&) const = default;
};

inline constexpr std::string_view kComLogStart = "---------- <COM LOG START> ----------";
inline constexpr std::string_view kComLogOff = "---------- <COM LOG OFF> ----------";
inline constexpr std::string_view kAplLogStart = "---------- <APL LOG START> ----------";
inline constexpr std::string_view kAplLogOff = "---------- <APL LOG OFF> ----------";

struct LogSwitchResult {
    LogStates states;                // to store: ComLog of the link, the APL switch
    std::vector<std::string> lines;  // marker lines to write, in order
    std::string panel1;              // status bar panel 1: "", "Log" or "Apl"
};

// The switch of both logs from `current` to `wanted`. Below user level 1
// the COM log stays off unless the developer switch is set.
LogSwitchResult LogSwitch(int userLevel, bool developer, LogStates current, LogStates wanted);

struct LogToggleResult {
    LogSwitchResult result;
    int sound = 0;  // SND_DOI when the toggled log is now on, else SND_KEY
    // The last data file becomes the log file after every toggle.
};
// F9: the COM log inverted, the APL log unchanged.
LogToggleResult LogToggleCom(int userLevel, bool developer, LogStates current);
// F10: the APL log inverted, the COM log unchanged.
LogToggleResult LogToggleApl(int userLevel, bool developer, LogStates current);

// --- the hidden menu's file entries ---

// True when the extension (after the last ".") is log, txt or pdf in any
// letter case.
bool LastFileKindOpenable(std::string_view path);

// "Open last file" (F4): the entry works with the developer switch or
// above user level 0; it opens the file when it exists and its kind is
// openable.
struct OpenLastFileDecision {
    bool open = false;  // open `path` with the system's associated program
    int sound = 0;      // SND_DOI when opened, else SND_GLUCK
};
OpenLastFileDecision OpenLastFile(int userLevel, bool developer, std::string_view path,
                                  bool exists);
// The same, looking at the disk for the file.
OpenLastFileDecision OpenLastFile(int userLevel, bool developer, const std::string& path);

// The two log switches and the log entries of the hidden menu, with their
// state. The COM switch lives in the device link (ComLog); the control reads
// and sets it through the two functions of its setup.
class LogControl {
  public:
    struct Setup {
        LogWriter* log = nullptr;
        // Takes the log file as the last data file (Shell::SetLastDataFile).
        std::function<void(const std::string&)> setLastDataFile;
        std::function<bool()> comLog;         // Odi::ComLog
        std::function<void(bool)> setComLog;  // Odi::SetComLog
        int userLevel = 0;
        bool developer = false;
    };
    explicit LogControl(Setup setup) : setup_(std::move(setup)) {}

    LogStates States() const;
    // LogSwitch: writes the markers, stores both states and gives the text
    // for status bar panel 1.
    std::string Switch(LogStates wanted);

    struct MenuResult {
        int sound = 0;
        std::string panel1;
    };
    // F9 and F10; both make the log file the last data file.
    MenuResult ToggleCom();
    MenuResult ToggleApl();
    // Ctrl+F9: deletes the log file; gives SND_KNISTER.
    int Zap();

  private:
    MenuResult Apply(const LogToggleResult& toggle);
    Setup setup_;
    bool apl_ = false;
};

// "Open log file" (Shift+F4), "Open prog folder" (Ctrl+F4) and "Open cur
// folder" (Ctrl+Shift+F4) work above user level 0 only, with SND_KEY.
bool OpenEntriesAllowed(int userLevel);

// --- find object (Ctrl+O on the parameter page) ---

inline constexpr std::string_view kFindObjectTitle = "Find object";
inline constexpr std::string_view kFindObjectPrompt = "Please enter a valid object number";

// The object number from the input dialog's answer: only when confirmed and
// the text is decimal digits only with a value from 1 to 65535.
std::optional<uint16_t> FindObjectNumber(bool confirmed, std::string_view text);

// Object keys of the parameter page.
inline constexpr uint32_t kFindKeyParameter = 0x10000;
inline constexpr uint32_t kFindKeyCharLine = 0x20000;
inline constexpr uint32_t kFindKeyError = 0x30000;

// The device look-ups of the search, wired by the shell: each gives the
// record's position when the device knows the object (code not 0).
struct FindObjectLookups {
    std::function<std::optional<uint32_t>(uint16_t number)> parameter;  // ParmRead
    std::function<std::optional<uint32_t>(uint16_t number)> charLine;   // CharRead
    std::function<std::optional<uint32_t>(uint16_t number)> error;      // ErroRead
    std::function<bool(uint32_t key)> show;  // shows the object; true when shown
};
// After the input dialog: validates the answer, asks the device (parameter,
// then characteristic line, then error) and shows the first object found.
// Returns the sound: SND_DIDA when an object was shown, else SND_GLUCK.
// An invalid answer asks the device nothing.
int FindObject(bool confirmed, std::string_view text, const FindObjectLookups& lookups);
// The look-ups over the device link (ParmRead, CharRead, ErroRead); `show`
// is left to the caller.
FindObjectLookups DeviceFindLookups(link::Odi& odi);

}  // namespace mzt::shell
