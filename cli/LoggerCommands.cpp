// mzt-cli commands of the data logger: the read-out of a partition and the
// logger configuration saved to and loaded from its file.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"
#include "common/DateTime.h"
#include "common/Format.h"
#include "link/Commands.h"
#include "link/Signals.h"
#include "sdcard/Logger.h"
#include "sdcard/LoggerConfig.h"

namespace mzt::cli {

namespace {

// The lines of a logger configuration file for `entries`.
std::vector<std::string> LoggerFileLines(link::Odi& odi,
                                         const std::vector<sdcard::LoggerEntry>& entries) {
    // The event list is read from the device on each call, so the backup written by
    // RunLoggerConfigLoad triggers another device read.
    const std::vector<std::string> events = sdcard::LoggerEventTexts(link::NetEventList(odi));
    const std::vector<std::string> signals =
        sdcard::LoggerSignalTexts(pages::LoadSignalCatalogue(), true, true, "");
    return sdcard::LoggerConfigLines(sdcard::LoggerRows(entries, signals, events));
}

}  // namespace

bool ParseLoggerRead(std::string_view name, const Words& words, LoggerReadArgs& args,
                     Refusal& why) {
    CommandArgs a;
    // Exactly one operand, the partition letter, plus an optional --codes that takes a value.
    if (!OperandsExactly(name, words, 1, {{"--codes", true}}, a, why)) {
        return false;
    }
    // The partition letter in either case.
    const std::string& letter = a.operands[0];
    if (letter == "A" || letter == "a") {
        // Partition A is number 1, and B is number 2.
        args.partition = 1;
    } else if (letter == "B" || letter == "b") {
        args.partition = 2;
    } else {
        return UsageError(why, "'" + std::string(name) + "' needs A or B: '" + letter + "'");
    }
    if (const std::string* codes = a.Value("--codes")) {
        // CODE,CODE,...: each one to eight hexadecimal digits.
        std::string_view rest = *codes;
        while (true) {
            // With no comma left, comma is npos, so substr takes the rest and the loop ends after
            // this piece. "1a,FF" stores "0000001A" and "000000FF". A zero code is refused.
            const size_t comma = rest.find(',');
            uint32_t code = 0;
            if (!ParseHexNumber(std::string(rest.substr(0, comma)), UINT32_MAX, code) ||
                code == 0) {
                return UsageError(why, "--codes needs non-zero hexadecimal codes joined by ',': '" +
                                           *codes + "'");
            }
            // Codes are stored as eight uppercase digits, the same form the entries read below
            // get, so they compare as plain texts.
            args.codes.push_back(common::HexDigits(code, 8));
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    return true;
}

int RunLoggerRead(CommandIo& io, const LoggerReadArgs& args) {
    link::Odi& odi = io.odi;
    const link::Reply<link::SYST_DATA> sys = link::SysRead(odi);
    if (!Answered(odi, sys.read, io.err)) {
        return kExitDevice;
    }
    const int32_t offset = DeviceStampOffset(odi);
    // The page's defaults: the partition's used range from its first block,
    // decimal values, labels from the catalogue. The value columns are the
    // codes of --codes, else the device's configured entries in entry order
    // (every code met when none is configured).
    const std::vector<pages::SignalEntry> catalogue = pages::LoadSignalCatalogue();
    CliCardJob job(io.err);
    std::vector<std::string> filter = args.codes;
    // Without --codes, the non-zero codes of the configured entries are taken in entry order, and
    // a repeated code is kept only once.
    if (filter.empty()) {
        for (const sdcard::LoggerEntry& e : sdcard::ReadLoggerEntries(odi, job)) {
            const std::string code = common::HexDigits(e.code, 8);
            if (e.code != 0 && std::find(filter.begin(), filter.end(), code) == filter.end()) {
                filter.push_back(code);
            }
        }
        // A failed read of the entries shows up in the link state, so the job's log is shown
        // before the error.
        if (!odi.Config().Connected) {
            job.ShowLog();
            io.err << "mzt-cli: the logger configuration cannot be read\n";
            return kExitDevice;
        }
    }
    sdcard::LoggerReadoutRequest q;
    q.partition = args.partition;
    q.folder = WorkFolders().logger;
    q.device = NameParts(sys);
    q.offsetMinutes = offset;
    q.catalogue = &catalogue;
    q.filter = filter;
    // The two texts go to ReportReadout for its messages.
    return ReportReadout(io, job, sdcard::LoggerReadout(odi, job, q), "the logger partition",
                         " or held errors");
}

int RunLoggerConfigSave(CommandIo& io, const SaveArgs& args) {
    link::Odi& odi = io.odi;
    CliCardJob job(io.err);
    const std::vector<sdcard::LoggerEntry> entries = sdcard::ReadLoggerEntries(odi, job);
    // An empty entry list counts as a failed read, like a lost link.
    if (entries.empty() || !odi.Config().Connected) {
        io.err << "mzt-cli: the logger configuration cannot be read\n";
        return kExitDevice;
    }
    const std::vector<std::string> lines = LoggerFileLines(odi, entries);
    // One line of the file is not an entry, so the count is the line count minus one. Fewer than
    // two lines means nothing is configured, and no file is written.
    Field(io.out, "Entries", static_cast<int64_t>(lines.size() - 1));
    if (lines.size() < 2) {
        return kExitOk;  // nothing configured: no file
    }
    if (!common::WriteLines(args.file, lines)) {
        io.err << "mzt-cli: cannot write " << args.file << "\n";
        return kExitDevice;
    }
    Field(io.out, "File", args.file);
    return kExitOk;
}

bool ParseLoggerConfigLoad(std::string_view name, const Words& words, LoadArgs& args,
                           Refusal& why) {
    if (!ParseLoad(name, words, args, why)) {
        return false;
    }
    const sdcard::LoggerConfigFile file = sdcard::ReadLoggerConfigFile(args.lines);
    return file.Ok() || InputRefused(why, args.file, file.errors);
}

int RunLoggerConfigLoad(CommandIo& io, const LoadArgs& args) {
    link::Odi& odi = io.odi;
    CliCardJob job(io.err);
    const std::vector<sdcard::LoggerEntry> before = sdcard::ReadLoggerEntries(odi, job);
    // Besides an empty list or a lost link, any entry marked as not known also refuses the load.
    if (before.empty() || !odi.Config().Connected ||
        std::any_of(before.begin(), before.end(),
                    [](const sdcard::LoggerEntry& e) { return !e.known; })) {
        io.err << "mzt-cli: the logger configuration cannot be read; nothing loaded\n";
        return kExitDevice;
    }
    const sdcard::LoggerConfigFile file =
        sdcard::ReadLoggerConfigFile(args.lines, static_cast<uint32_t>(before.size()));
    if (!file.Ok()) {
        return RefuseInput(io.err, args.file, file.errors);
    }
    const std::vector<common::SettingChange> changes = sdcard::LoggerChanges(before, file.entries);
    PrintChanges(io.out, "logger", changes);
    if (args.dryRun || changes.empty()) {
        return kExitOk;
    }
    // The logger backup goes to the logger folder with its own prefix, not to the config folder.
    const std::string backup = BackupPath(odi, "LOGCFG", WorkFolders().logger);
    // The backup is built from the entries as read before the load, and nothing is loaded when it
    // cannot be written.
    if (!odi.Connected() || !common::WriteLines(backup, LoggerFileLines(odi, before))) {
        io.err << "mzt-cli: cannot write the backup " << backup << "; nothing loaded\n";
        return kExitDevice;
    }
    Field(io.out, "Backup", backup);
    const common::LoadReport r = sdcard::LoadLoggerEntries(odi, job, file.entries);
    // The job's log is shown only when the load did not complete.
    if (!r.Complete()) {
        job.ShowLog();
    }
    return ReportLoad(io, r);
}

}  // namespace mzt::cli
