// mzt-cli: what the command files share: the context a command runs in, the
// reading of a command's words, the printing of Key=<Value> lines, the
// wording of device failures, and the work folders, backups and card jobs
// of the commands that write files.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliCommands.h"
#include "common/InputCheck.h"
#include "common/TaggedFile.h"
#include "link/Catalog.h"
#include "link/Odi.h"
#include "link/Record.h"
#include "sdcard/CardJob.h"
#include "sdcard/EventLog.h"
#include "shell/Settings.h"

namespace mzt::cli {

using Words = std::vector<std::string>;

// Why a command's words were refused: a usage error (a message of one line,
// without the program name) or a refused input value or file (the lines
// RefuseInput prints, whole).
struct Refusal {
    int status = kExitUsage;
    std::string text;
};

// A usage refusal with `text`; returns false for the parse functions.
bool UsageError(Refusal& why, std::string text);
// An input refusal: RefuseInput's lines for `errors` of `file`.
bool InputRefused(Refusal& why, const std::string& file,
                  const std::vector<common::InputError>& errors);

// What a command runs with. Its standard output is held back and printed
// only when the command succeeds, unless it keeps it: a command that did
// something before it failed (a file marked incomplete, a load cut short,
// the answer of `raw`) keeps the lines that say what was done.
class CommandIo {
  public:
    CommandIo(link::Odi& link, const CliOptions& runOptions, std::ostream& errors)
        : odi(link), options(runOptions), err(errors) {}

    link::Odi& odi;  // open and probed when the command needs a device
    const CliOptions& options;
    std::ostringstream out;
    std::ostream& err;

    void KeepOutput() { keep_ = true; }
    bool Kept() const { return keep_; }

  private:
    bool keep_ = false;
};

// ---------------------------------------------------------------------------
// A command's words after its name.

// "--help" or "-h": among a command's words, a request for its help.
bool IsHelpWord(const std::string& word);

// An option of a command: "--name", or "--name VALUE" / "--name=VALUE".
struct CommandOption {
    std::string_view name;
    bool takesValue = false;
};

// The options (anywhere among the operands) and the operands in order.
struct CommandArgs {
    std::vector<std::string> operands;
    std::map<std::string, std::string, std::less<>> options;  // a flag maps to ""

    bool Has(std::string_view option) const { return options.count(option) > 0; }
    const std::string* Value(std::string_view option) const;
};

// Splits `words` for the command `command` (its name, for messages). A word
// that begins with "--" is an option and must be one of `options`; "-" and
// words such as "-120" are operands.
bool SplitArgs(std::string_view command, const Words& words,
               std::initializer_list<CommandOption> options, CommandArgs& out, Refusal& why);

// SplitArgs, then exactly `count` operands.
bool OperandsExactly(std::string_view command, const Words& words, size_t count,
                     std::initializer_list<CommandOption> options, CommandArgs& out, Refusal& why);

// ---------------------------------------------------------------------------
// Numbers: the whole text must be the number.

bool ParseDecimal(const std::string& text, int64_t minimum, int64_t maximum, int64_t& out);
// An optional "0x", then one to eight hexadecimal digits, at most `maximum`.
bool ParseHexNumber(std::string text, uint32_t maximum, uint32_t& out);
// An even number of hexadecimal digits.
bool ParseHexBytes(const std::string& text, link::Bytes& out);

// ---------------------------------------------------------------------------
// Output

// One value on its own line; a device text cannot end the line early or
// send control bytes to the terminal.
void Field(std::ostream& out, std::string_view key, std::string_view value);
void Field(std::ostream& out, std::string_view key, int64_t value);

// Every field of a record, in record order.
template <class R>
void PrintRecord(std::ostream& out, const R& record) {
    for (const auto& [key, value] : link::FieldPairs(record)) {
        Field(out, key, value);
    }
}

// The change lines of a load's difference, then Changes=<n>.
void PrintChanges(std::ostream& out, std::string_view kind,
                  const std::vector<common::SettingChange>& changes);

// "1 2 5".
std::string NumberList(const std::vector<int>& numbers);

// Prints what a load did and gives its exit status; a load that wrote
// anything keeps its output.
int ReportLoad(CommandIo& io, const common::LoadReport& r);

// ---------------------------------------------------------------------------
// Device failures, in words

// Why the last transaction gave no usable answer, in words rather than its
// result code: "the device refused the command", "no whole answer
// within 500 ms", "short answer (6 of 28 bytes)", ...
// `read` is the status of the record read, when there was one.
std::string FailureText(const link::Odi& odi, const link::ReadStatus* read = nullptr);

// Whether the last transaction was answered; prints why not.
bool Answered(link::Odi& odi, std::ostream& err);
// Whether a record read gave the whole record; prints why not.
bool Answered(link::Odi& odi, const link::ReadStatus& read, std::ostream& err);

// ---------------------------------------------------------------------------
// Controllers, files and card jobs

// The controllers the transport lists, as `list` prints them
// ("<description> USB:[<serial>]"), in the device list's order.
std::vector<std::string> DeviceItems(link::Odi& odi);

// The folders below the current folder.
shell::Folders WorkFolders();

common::DeviceNameParts NameParts(const link::SYST_DATA& s);

// Where the backup of what a load overwrites goes: a new file of the same
// kind in `folder` (made when missing), named like the tool's own files.
std::string BackupPath(link::Odi& odi, std::string_view prefix, const std::string& folder);

// The device clock's offset from UTC in minutes for the stamps of a file,
// read once (parameters 3815 and 3816; a missing one counts as unknown).
int32_t DeviceStampOffset(link::Odi& odi);

// The stop flag of a long card operation (set by an interrupt).
extern std::atomic<bool> gCardStop;

// Progress goes to standard error only when that is a terminal, on one
// line that is ended when the operation ends; log lines are kept and shown
// when the operation fails, each written whole.
class CliCardJob : public sdcard::CardJob {
  public:
    explicit CliCardJob(std::ostream& err);
    bool Stopping() override { return gCardStop.load(); }
    void Log(const std::string& line) override { log_.push_back(line); }
    void ProgressBegin(const std::string& title, int64_t maximum) override;
    void ProgressStep(int64_t position) override;
    void ProgressEnd() override;
    void StoppedAt(uint32_t block) override;
    // " at block 00001234" for an operation that stopped early, else "".
    std::string StopText() const;
    void ShowLog();

  private:
    // One write per line, so that lines of other writers never cut into it.
    void Write(const std::string& text) { err_ << text << std::flush; }

    std::ostream& err_;
    bool terminal_;
    bool shown_ = false;
    std::string title_;
    int64_t maximum_ = 0;
    std::vector<std::string> log_;
    std::optional<uint32_t> stoppedAt_;
};

// Prints what a read-out into a file did and gives its exit status. No
// file: the log and "mzt-cli: <what> cannot be read". A file cut short
// keeps its File= line and says where it stopped (`alsoWhy` adds the other
// reason a file is marked incomplete, " or held errors").
int ReportReadout(CommandIo& io, CliCardJob& job, const sdcard::ReadoutResult& r,
                  std::string_view what, std::string_view alsoWhy = {});

}  // namespace mzt::cli
