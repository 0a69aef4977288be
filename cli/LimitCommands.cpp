// mzt-cli commands of the limit logic: the limitator and multiplexer
// channels saved to and loaded from their configuration files.
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "common/TaggedFile.h"
#include "limits/LimitLogic.h"
#include "link/Commands.h"

namespace mzt::cli {

namespace {

// Writes the channels of a device to FILE.
template <class R>
int SaveChannels(CommandIo& io, const SaveArgs& args, link::Reply<R> (*read)(link::Odi&),
                 std::vector<std::string> (*lines)(const R&)) {
    // The record is read once, and FILE is written only after the device answered, so a failed
    // read leaves FILE untouched.
    const link::Reply<R> data = read(io.odi);
    if (!Answered(io.odi, data.read, io.err)) {
        return kExitDevice;
    }
    // The lines are formatted from the record just read. A failed write also ends with
    // kExitDevice, naming the file on standard error.
    if (!common::WriteLines(args.file, lines(data))) {
        io.err << "mzt-cli: cannot write " << args.file << "\n";
        return kExitDevice;
    }
    Field(io.out, "File", args.file);
    Field(io.out, "Channels", data.count);
    return kExitOk;
}

// Checks a limitator or multiplexer file against the device, shows the
// difference, saves a backup and loads the channels.
template <class D, class C>
int LoadChannels(CommandIo& io, const LoadArgs& args, std::string_view kind,
                 link::Reply<D> (*read)(link::Odi&),
                 limits::ChannelFile<C> (*check)(const std::vector<std::string>&, uint32_t),
                 std::vector<limits::SettingChange> (*diff)(const D&,
                                                            const std::vector<std::pair<int, C>>&),
                 std::vector<std::string> (*lines)(const D&), std::string_view prefix,
                 common::LoadReport (*load)(link::Odi&, const std::vector<std::pair<int, C>>&)) {
    link::Odi& odi = io.odi;
    // The current channels are read first. Their count goes to the file check, and the record
    // serves both as the base of the difference and as the backup content.
    const link::Reply<D> before = read(odi);
    if (!Answered(odi, before.read, io.err)) {
        return kExitDevice;
    }
    const limits::ChannelFile<C> file = check(args.lines, before.count);
    if (!file.Ok()) {
        return RefuseInput(io.err, args.file, file.errors);
    }
    const std::vector<limits::SettingChange> changes = diff(before, file.channels);
    PrintChanges(io.out, kind, changes);
    // A dry run, or a file that matches the device, stops after printing the changes, with no
    // backup and no load.
    if (args.dryRun || changes.empty()) {
        return kExitOk;
    }
    const std::string backup = BackupPath(odi, prefix, WorkFolders().config);
    // A lost link or a failed backup write stops before loading, so every load has a backup of the
    // record it replaces.
    if (!odi.Connected() || !common::WriteLines(backup, lines(before))) {
        io.err << "mzt-cli: cannot write the backup " << backup << "; nothing loaded\n";
        return kExitDevice;
    }
    Field(io.out, "Backup", backup);
    // ReportLoad turns the load's report into the printed result and the exit status.
    return ReportLoad(io, load(odi, file.channels));
}

}  // namespace

bool ParseLimitatorsLoad(std::string_view name, const Words& words, LoadArgs& args, Refusal& why) {
    if (!ParseLoad(name, words, args, why)) {
        return false;
    }
    // The file is checked at parse time without the device's channel count, so a malformed file is
    // refused before the device is used. The run checks it again with that count.
    const std::vector<common::InputError> errors = limits::ReadLimitatorsFile(args.lines).errors;
    // True when there are no errors; otherwise the result of InputRefused, which receives the file
    // name and the errors, is returned.
    return errors.empty() || InputRefused(why, args.file, errors);
}

bool ParseMultiplexerLoad(std::string_view name, const Words& words, LoadArgs& args, Refusal& why) {
    if (!ParseLoad(name, words, args, why)) {
        return false;
    }
    const std::vector<common::InputError> errors = limits::ReadMultiplexerFile(args.lines).errors;
    return errors.empty() || InputRefused(why, args.file, errors);
}

int RunLimitatorsSave(CommandIo& io, const SaveArgs& args) {
    // The template argument names the record type, which must match what the reader returns and
    // the line formatter takes.
    return SaveChannels<link::LMTS_DATA>(io, args, link::LmtsRead, limits::LimitatorsFileLines);
}

int RunMultiplexerSave(CommandIo& io, const SaveArgs& args) {
    return SaveChannels<link::LMUX_DATA>(io, args, link::LmuxRead, limits::MultiplexerFileLines);
}

int RunLimitatorsLoad(CommandIo& io, const LoadArgs& args) {
    // Both loads share LoadChannels; only the kind text, the functions and the backup file prefix
    // differ.
    return LoadChannels<link::LMTS_DATA, link::LMTS_CNL>(
        io, args, "limitators", link::LmtsRead, limits::ReadLimitatorsFile, limits::LmtsChanges,
        limits::LimitatorsFileLines, limits::kLmtsFilePrefix, limits::LoadLimitators);
}

int RunMultiplexerLoad(CommandIo& io, const LoadArgs& args) {
    return LoadChannels<link::LMUX_DATA, link::LMUX_CNL>(
        io, args, "multiplexer", link::LmuxRead, limits::ReadMultiplexerFile, limits::LmuxChanges,
        limits::MultiplexerFileLines, limits::kLmuxFilePrefix, limits::LoadMultiplexer);
}

}  // namespace mzt::cli
