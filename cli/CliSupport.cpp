/*
 * Gives the command files their common pieces: argument splitting and number parsing for parse
 * functions, Key=<Value> output, device-failure wording, and file and card-job support. Parse
 * helpers record a refusal in a Refusal through UsageError or InputRefused, both of which return
 * false so a parser can return their result directly. ReportLoad and ReportReadout call
 * CommandIo::KeepOutput once a file or the device has changed, so their lines survive a failing
 * status. CliCardJob polls gCardStop, shows progress only on a terminal standard error, holds log
 * lines until ShowLog, and keeps the first stop block.
 */
#include "cli/CliSupport.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>

#include "common/DateTime.h"
#include "common/EscapeText.h"
#include "common/Format.h"
#include "link/Commands.h"
#include "shell/DeviceList.h"

namespace mzt::cli {

bool UsageError(Refusal& why, std::string text) {
    why.status = kExitUsage;
    why.text = std::move(text);
    return false;
}

bool InputRefused(Refusal& why, const std::string& file,
                  const std::vector<common::InputError>& errors) {
    // RefuseInput writes into a string stream, so the refusal can be printed later by whoever
    // handles the Refusal; its returned status is kept with the text.
    std::ostringstream lines;
    why.status = RefuseInput(lines, file, errors);
    why.text = lines.str();
    return false;
}

// ---------------------------------------------------------------------------
// A command's words after its name.

bool IsHelpWord(const std::string& word) {
    return word == "--help" || word == "-h";
}

const std::string* CommandArgs::Value(std::string_view option) const {
    const auto it = options.find(option);
    return it == options.end() ? nullptr : &it->second;
}

bool SplitArgs(std::string_view command, const Words& words,
               std::initializer_list<CommandOption> options, CommandArgs& out, Refusal& why) {
    const std::string name(command);
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // A word is an option only if it starts with "--" and is longer than two characters, so
        // "--" alone, "-" and "-120" are operands.
        if (w.size() <= 2 || w.compare(0, 2, "--") != 0) {
            out.operands.push_back(w);
            continue;
        }
        // Only the text before the first '=' is matched, e.g. "--limit=5" is looked up as
        // "--limit" with value "5".
        const size_t equals = w.find('=');
        const std::string option = w.substr(0, equals);
        const auto known = std::find_if(options.begin(), options.end(),
                                        [&](const CommandOption& o) { return o.name == option; });
        if (known == options.end()) {
            return UsageError(why, "unknown option for '" + name + "': '" + option + "'");
        }
        std::string value;
        if (known->takesValue) {
            if (equals != std::string::npos) {
                value = w.substr(equals + 1);
            } else if (i + 1 < words.size()) {
                // Without '=', the next word is taken as the value even when it begins with "--",
                // and it is skipped as an operand.
                value = words[++i];
            }
            // "--x=" and a value option at the end of the words both leave the value empty, and
            // both are refused.
            if (value.empty()) {
                return UsageError(why, "option " + option + " of '" + name + "' needs a value");
            }
        } else if (equals != std::string::npos) {
            return UsageError(why, "option " + option + " of '" + name + "' takes no value");
        }
        // A repeated option overwrites its earlier value, and flags are stored with an empty
        // value.
        out.options[option] = std::move(value);
    }
    return true;
}

bool OperandsExactly(std::string_view command, const Words& words, size_t count,
                     std::initializer_list<CommandOption> options, CommandArgs& out, Refusal& why) {
    if (!SplitArgs(command, words, options, out, why)) {
        return false;
    }
    if (out.operands.size() != count) {
        return UsageError(why, "wrong number of arguments for '" + std::string(command) + "'");
    }
    return true;
}

// ---------------------------------------------------------------------------
// Numbers

bool ParseDecimal(const std::string& text, int64_t minimum, int64_t maximum, int64_t& out) {
    if (text.empty()) {
        return false;
    }
    int64_t v = 0;
    const char* end = text.data() + text.size();
    // from_chars accepts a leading '-' but not '+' or spaces. Overflow sets ec, and trailing text
    // such as "12a" leaves ptr short of end, so both are refused.
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, 10);
    if (ec != std::errc() || ptr != end || v < minimum || v > maximum) {
        return false;
    }
    out = v;
    return true;
}

bool ParseHexNumber(std::string text, uint32_t maximum, uint32_t& out) {
    // The prefix is stripped only when digits follow it. "0x" alone stays, parses as "0" with text
    // left over, and is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.erase(0, 2);
    }
    // Eight digits at most means the value always fits in uint32_t before the maximum check, e.g.
    // "0x1F" becomes "1F", which is 31.
    if (text.empty() || text.size() > 8) {
        return false;
    }
    uint32_t v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, 16);
    if (ec != std::errc() || ptr != end || v > maximum) {
        return false;
    }
    out = v;
    return true;
}

bool ParseHexBytes(const std::string& text, link::Bytes& out) {
    // Odd length and every non-hex character are refused before PlFromHex sees the text. Empty
    // text passes both checks.
    if (text.size() % 2 != 0) {
        return false;
    }
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    out = link::PlFromHex(text);
    return true;
}

// ---------------------------------------------------------------------------
// Output

void Field(std::ostream& out, std::string_view key, std::string_view value) {
    out << key << "=<" << common::EscapeDeviceText(value) << ">\n";
}

void Field(std::ostream& out, std::string_view key, int64_t value) {
    // Numbers go through the same escaping path as text, so every field is written one way.
    Field(out, key, std::to_string(value));
}

void PrintChanges(std::ostream& out, std::string_view kind,
                  const std::vector<common::SettingChange>& changes) {
    for (const common::SettingChange& ch : changes) {
        out << "Change=<" << kind << "> Channel=<" << ch.channel << "> Field=<" << ch.key
            << "> Device=<" << common::EscapeControlBytes(ch.device) << "> File=<"
            << common::EscapeControlBytes(ch.file) << ">\n";
    }
    // The count line follows the change lines, so no changes still prints Changes=<0>.
    Field(out, "Changes", static_cast<int64_t>(changes.size()));
}

std::string NumberList(const std::vector<int>& numbers) {
    std::string text;
    for (const int n : numbers) {
        // Numbers are joined with single spaces, e.g. {1,2,5} gives "1 2 5"; an empty list gives
        // "".
        text += (text.empty() ? "" : " ") + std::to_string(n);
    }
    return text;
}

int ReportReadout(CommandIo& io, CliCardJob& job, const sdcard::ReadoutResult& r,
                  std::string_view what, std::string_view alsoWhy) {
    // No file was written, so no File line is printed and the log explains why.
    if (!r.written) {
        job.ShowLog();
        io.err << "mzt-cli: " << what << " cannot be read\n";
        return kExitDevice;
    }
    // The File line goes into held-back output: on success it prints with the command's output,
    // and on a cut-short read-out it is kept.
    Field(io.out, "File", r.path);
    if (!r.ok) {
        // The file is there, marked incomplete: say where.
        io.KeepOutput();
        job.ShowLog();
        io.err << "mzt-cli: the read-out was cut short" + job.StopText() + std::string(alsoWhy) +
                      "; the file is marked incomplete\n";
        return kExitDevice;
    }
    return kExitOk;
}

int32_t DeviceStampOffset(link::Odi& odi) {
    std::optional<int32_t> utc;
    std::optional<int32_t> dst;
    // A read counts only when it succeeded and its code is nonzero; otherwise that value stays
    // unset for StampOffsetMinutes.
    if (const link::Reply<link::PARM_DATA> p = link::ParmRead(odi, 3815); p.Ok() && p.code != 0) {
        utc = p.value;
    }
    if (const link::Reply<link::PARM_DATA> p = link::ParmRead(odi, 3816); p.Ok() && p.code != 0) {
        dst = p.value;
    }
    return common::StampOffsetMinutes(utc, dst);
}

int ReportLoad(CommandIo& io, const common::LoadReport& r) {
    std::ostream& out = io.out;
    // From the backup on, the device may have changed: what was done is
    // said whatever the outcome.
    io.KeepOutput();
    // Written is always printed, even with an empty list; NotWritten and Differing appear only
    // when non-empty.
    Field(out, "Written", NumberList(r.written));
    if (!r.notWritten.empty()) {
        Field(out, "NotWritten", NumberList(r.notWritten));
    }
    if (r.readBack) {
        Field(out, "OnDevice", NumberList(r.onDevice));
        if (!r.differing.empty()) {
            Field(out, "Differing", NumberList(r.differing));
        }
    } else {
        io.err << "mzt-cli: the channels could not be read back; the written ones are not "
                  "checked\n";
    }
    // Complete() decides both the Load line and whether the exit is kExitOk or kExitDevice.
    Field(out, "Load", r.Complete() ? "complete" : "incomplete");
    return r.Complete() ? kExitOk : kExitDevice;
}

// ---------------------------------------------------------------------------
// Device failures

std::string FailureText(const link::Odi& odi, const link::ReadStatus* read) {
    // A short record read takes precedence over the link's result code, because the link can
    // report success while the record came up short.
    if (read != nullptr && read->Short()) {
        return link::ShortAnswerText(*read);
    }
    switch (odi.OdiLastResult()) {
        case link::kOdiOk:
            // A kOdiOk result with an unusable answer is worded by whether the link is still
            // connected.
            return odi.Connected() ? "the answer was not usable" : "the link to the device is lost";
        case link::kOdiRefused:
            return "the device refused the command";
        case link::kOdiIncomplete:
            // The timeout is taken from the link's current configuration, so the message matches
            // the limit in use.
            return "no whole answer within " + std::to_string(odi.Config().TimeoutMs) + " ms";
        case link::kOdiBadStart:
            return "a damaged answer (it does not begin with a frame start)";
        case link::kOdiBadLength:
            return "a damaged answer (its length differs from what arrived)";
        case link::kOdiBadEnd:
            return "a damaged answer (it does not end with a frame end)";
        case link::kOdiNotUsable:
            return "no usable answer: the link to the device is lost";
        default:
            return "an answer that cannot be read";
    }
}

bool Answered(link::Odi& odi, std::ostream& err) {
    if (odi.OdiLastResult() == link::kOdiOk && odi.Connected()) {
        return true;
    }
    err << "mzt-cli: " << FailureText(odi) << "\n";
    return false;
}

bool Answered(link::Odi& odi, const link::ReadStatus& read, std::ostream& err) {
    // A short read is checked first; otherwise the same link-result test as the other overload
    // decides.
    if (read.Short()) {
        err << "mzt-cli: " << FailureText(odi, &read) << "\n";
        return false;
    }
    return Answered(odi, err);
}

// ---------------------------------------------------------------------------
// Files and card jobs

std::vector<std::string> DeviceItems(link::Odi& odi) {
    std::vector<shell::BridgeDevice> bridges;
    const uint32_t count = odi.GetFTDeviceCount();
    for (uint32_t i = 0; i < count; ++i) {
        bridges.push_back({odi.GetFTDeviceDescription(i), odi.GetFTDeviceSerialNo(i)});
    }
    // The device list is built with only the bridges filled in; its first item is the not-found
    // entry, removed below.
    std::vector<std::string> items = shell::DeviceListBuild(bridges, {}, {}, {}, {}).items;
    items.erase(items.begin());  // the not-found item
    return items;
}

shell::Folders WorkFolders() {
    std::error_code ec;
    // The error_code form does not throw; on failure FoldersOf gets an empty path.
    return shell::FoldersOf(std::filesystem::current_path(ec).string());
}

common::DeviceNameParts NameParts(const link::SYST_DATA& s) {
    return {s.deviceType, s.serialNumber, s.nickname};
}

std::string BackupPath(link::Odi& odi, std::string_view prefix, const std::string& folder) {
    std::error_code ec;
    // Creation errors are ignored here: an existing folder is fine, and a failure shows up when
    // the file is opened.
    std::filesystem::create_directories(folder, ec);
    const link::Reply<link::SYST_DATA> sys = link::SysRead(odi);
    return common::OutputFileName(std::string(prefix) + "_BACKUP", folder, ".txt", NameParts(sys),
                                  common::LocalNow());
}

std::atomic<bool> gCardStop{false};

CliCardJob::CliCardJob(std::ostream& err)
    : err_(err), terminal_(&err == &std::cerr && ::isatty(STDERR_FILENO) == 1) {}

void CliCardJob::ProgressBegin(const std::string& title, int64_t maximum) {
    title_ = title;
    maximum_ = maximum;
    // shown_ is reset so that ProgressEnd writes a newline only if this operation printed a step.
    shown_ = false;
}

void CliCardJob::ProgressStep(int64_t position) {
    if (terminal_) {
        // With no maximum the percentage is 100. Integer division truncates, e.g. position 50 of
        // 200 gives 25 and 1 of 3 gives 33.
        const int64_t percent = maximum_ > 0 ? position * 100 / maximum_ : 100;
        Write("\r" + title_ + " " + std::to_string(position) + "/" + std::to_string(maximum_) +
              " (" + std::to_string(percent) + "%)");
        shown_ = true;
    }
}

void CliCardJob::ProgressEnd() {
    if (terminal_ && shown_) {
        Write("\n");
    }
    shown_ = false;
}

void CliCardJob::StoppedAt(uint32_t block) {
    // Only the first stop is kept, so later calls cannot move the reported block.
    if (!stoppedAt_) {
        stoppedAt_ = block;
    }
}

std::string CliCardJob::StopText() const {
    return stoppedAt_ ? " at block " + common::HexDigits(*stoppedAt_, 8) : std::string();
}

void CliCardJob::ShowLog() {
    for (const std::string& line : log_) {
        // Empty log lines are skipped, and each line goes out in one write with the program
        // prefix.
        if (!line.empty()) {
            Write("mzt-cli: " + line + "\n");
        }
    }
}

}  // namespace mzt::cli
