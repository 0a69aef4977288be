/*
 * Runs the snapshot save, compare and load commands. The parse functions read and check every
 * named snapshot folder into a SnapshotCommand before anything runs, and RunSnapshot dispatches on
 * its kind. Save and device compare first read the whole device state through ReadDeviceState,
 * with a SnapshotJob showing progress. Load plans first: it reads the device and collects errors,
 * warnings and change rows, and it writes only when the plan is clean, not a dry run and has
 * changes. The scramble key is read again from MZT.ini on each Key() call, and every printed value
 * goes inside Key=<Value> lines with control bytes escaped.
 */
#include "cli/CliSnapshot.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <ostream>
#include <sstream>

#include "cli/CliCommands.h"
#include "common/DateTime.h"
#include "common/EscapeText.h"
#include "link/ParameterAccess.h"
#include "shell/BuildInfo.h"
#include "shell/IniFile.h"
#include "shell/Settings.h"

namespace mzt::cli {

namespace {

// The stop flag and, on a terminal, the progress of a snapshot's steps.
class SnapshotJob : public sdcard::CardJob {
  public:
    // terminal_ is true only when err is std::cerr itself and standard error is a tty, so a
    // captured or redirected stream never receives the carriage-return progress lines.
    explicit SnapshotJob(std::ostream& err)
        : err_(err), terminal_(&err == &std::cerr && ::isatty(STDERR_FILENO) == 1) {}
    bool Stopping() override { return StopRequested(); }
    void ProgressBegin(const std::string& title, int64_t maximum) override {
        title_ = title;
        maximum_ = maximum;
    }
    // Each step rewrites the same line with "\r". ProgressEnd writes its newline even when no step
    // was printed, unlike CliCardJob, which tracks whether anything was shown.
    void ProgressStep(int64_t position) override {
        if (terminal_) {
            err_ << "\r" << title_ << " " << position << "/" << maximum_ << std::flush;
        }
    }
    void ProgressEnd() override {
        if (terminal_) {
            err_ << "\n" << std::flush;
        }
    }

  private:
    std::ostream& err_;
    bool terminal_;
    std::string title_;
    int64_t maximum_ = 0;
};

// The value is escaped for control bytes so a device text cannot end the line early or break out
// of the <...> brackets.
void SnapshotField(std::ostream& out, std::string_view key, std::string_view value) {
    out << key << "=<" << common::EscapeControlBytes(value) << ">\n";
}

// Every refusal of a snapshot, each naming its file in the folder.
int Refuse(std::ostream& err, const std::string& folder,
           const std::vector<snapshot::SnapshotError>& errors) {
    for (const snapshot::SnapshotError& e : errors) {
        // An error about the folder itself is named by the folder alone; any other error is joined
        // under it, e.g. folder "snap" and file "a.txt" give "snap/a.txt".
        const std::string file =
            e.file == folder ? folder : (std::filesystem::path(folder) / e.file).string();
        RefuseInput(err, file, {e.error});
    }
    // The result is always kExitInput, even for an empty error list, which prints nothing.
    return kExitInput;
}

void PrintChangeRows(std::ostream& out, const std::vector<snapshot::CompareRow>& rows) {
    for (const snapshot::CompareRow& r : rows) {
        out << "Change=<" << r.kind << "> Item=<" << common::EscapeControlBytes(r.item)
            << "> Field=<" << r.field << "> A=<" << common::EscapeControlBytes(r.a) << "> B=<"
            << common::EscapeControlBytes(r.b) << ">\n";
    }
    // The count line comes after the rows, so zero rows still print Changes=<0>.
    SnapshotField(out, "Changes", std::to_string(rows.size()));
}

// The rows of a comparison: its result, printed also when the two differ
// (exit status 4).
int PrintRows(CommandIo& io, const std::vector<snapshot::CompareRow>& rows) {
    // The output is kept because differences give status 4, and held-back output would otherwise
    // be dropped on a nonzero status. Empty rows give kExitOk.
    io.KeepOutput();
    PrintChangeRows(io.out, rows);
    return rows.empty() ? kExitOk : kExitDiffers;
}

ethernet::ScrambleKey Key() {
    // The path is relative, so it resolves against the current folder. It is reloaded on each
    // call, and Save, CompareDevice and folder compare each call it.
    shell::IniFile ini("MZT.ini");
    ini.Load();
    return ethernet::ReadScrambleKey(ini);
}

snapshot::LoadOptions Options(const SnapshotCommand& c) {
    snapshot::LoadOptions o;
    o.userLevel = shell::kUserLevel;
    // Both the level and its access word come from the fixed shell::kUserLevel, not from the
    // command line.
    o.accessLevel = pages::AccessLevelWord(shell::kUserLevel);
    o.otherDevice = c.otherDevice;
    o.key = Key();
    return o;
}

// Config/ of the current folder, where the backups of loads go.
std::string ConfigFolder() {
    std::error_code ec;
    // The error_code overload does not throw; if the current folder cannot be found, FoldersOf
    // gets an empty path.
    return shell::FoldersOf(std::filesystem::current_path(ec).string()).config;
}

std::string Items(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& i : items) {
        // Items are joined with single spaces, e.g. {"a","b","c"} gives "a b c"; no items give "".
        text += (text.empty() ? "" : " ") + i;
    }
    return text;
}

int Save(CommandIo& io, const SnapshotCommand& c) {
    link::Odi& odi = io.odi;
    std::ostream& err = io.err;
    SnapshotJob job(err);
    // The device is read completely before anything touches the disk, so a failed read leaves no
    // partial snapshot.
    const snapshot::DeviceRead read = snapshot::ReadDeviceState(odi, shell::kUserLevel, job);
    if (!read.Ok()) {
        err << "mzt-cli: " << read.failed
            << " cannot be read from the device; no snapshot written\n";
        return kExitDevice;
    }
    const snapshot::SaveResult saved =
        snapshot::SaveDeviceState(c.dir, read.state, Key(), shell::kUserLevel,
                                  shell::VersionLine("mzt-cli"), common::LocalNow());
    if (!saved.error.empty()) {
        err << "mzt-cli: " << saved.error << "; no snapshot written\n";
        return kExitDevice;
    }
    // Only the path that SaveDeviceState reports is printed; c.dir is the folder it was given.
    SnapshotField(io.out, "Snapshot", saved.path);
    return kExitOk;
}

int CompareDevice(CommandIo& io, const SnapshotCommand& c) {
    link::Odi& odi = io.odi;
    std::ostream& err = io.err;
    SnapshotJob job(err);
    const snapshot::DeviceRead read = snapshot::ReadDeviceState(odi, shell::kUserLevel, job);
    if (!read.Ok()) {
        err << "mzt-cli: " << read.failed << " cannot be read from the device\n";
        return kExitDevice;
    }
    const snapshot::Manifest& m = c.a.manifest;
    // A different type or serial is only a note on standard error; the comparison still runs and
    // decides the exit status.
    if (m.deviceType != read.state.system.deviceType ||
        m.serialNumber != read.state.system.serialNumber) {
        err << "mzt-cli: note: the snapshot is of " << m.deviceType << " " << m.serialNumber
            << "; this device is " << read.state.system.deviceType << " "
            << read.state.system.serialNumber << "\n";
    }
    const ethernet::ScrambleKey key = Key();
    // The live state goes through the same FilesOf and ContentOf steps as a saved snapshot, so
    // both sides are compared in one form. The device is side A and the snapshot side B.
    const snapshot::ContentRead device =
        snapshot::ContentOf(snapshot::FilesOf(read.state, key, {}));
    return PrintRows(
        io, snapshot::CompareContent(device.content, c.a.content, key, read.state.net.record));
}

int Load(CommandIo& io, const SnapshotCommand& c) {
    link::Odi& odi = io.odi;
    std::ostream& out = io.out;
    std::ostream& err = io.err;
    SnapshotJob job(err);
    const snapshot::LoadOptions options = Options(c);
    // PlanLoad reads the device before anything is written; plan.before holds that read.
    const snapshot::LoadPlan plan = snapshot::PlanLoad(odi, c.a, options, job);
    if (!plan.before.Ok()) {
        err << "mzt-cli: " << plan.before.failed
            << " cannot be read from the device; nothing loaded\n";
        return kExitDevice;
    }
    // Any planning error refuses the whole load. The --other-device hint appears only when the
    // plan flagged a different serial.
    if (!plan.errors.empty()) {
        Refuse(err, c.a.folder, plan.errors);
        if (plan.otherSerial) {
            err << "mzt-cli: to load it onto this device all the same (a replacement), add "
                   "--other-device\n";
        }
        return kExitInput;
    }
    for (const std::string& w : plan.warnings) {
        err << "mzt-cli: " << c.a.folder << "/" << w << "\n";
    }
    // The change rows are printed for dry runs too, and they reach the output because this path
    // exits 0.
    PrintChangeRows(out, plan.changes);
    // A dry run, or a plan with no changes, returns before ApplyLoad, so the device is never
    // written.
    if (c.dryRun || plan.changes.empty()) {
        return kExitOk;
    }
    const snapshot::LoadOutcome o = snapshot::ApplyLoad(odi, c.a, plan, options, ConfigFolder(),
                                                        shell::VersionLine("mzt-cli"), job);
    // This return comes before KeepOutput, so the held-back change rows are dropped and only the
    // error line shows.
    if (!o.error.empty()) {
        err << "mzt-cli: " << o.error << "\n";
        return kExitDevice;
    }
    // From here the device may have changed: what was done is said
    // whatever the outcome.
    io.KeepOutput();
    SnapshotField(out, "Backup", o.backup);
    for (const snapshot::KindOutcome& k : o.kinds) {
        const std::string kind = snapshot::InfoOf(k.kind).name;
        if (!k.written.empty()) {
            out << "Written=<" << kind << "> Items=<" << Items(k.written) << ">\n";
        }
        if (!k.notWritten.empty()) {
            out << "NotWritten=<" << kind << "> Items=<" << Items(k.notWritten) << ">\n";
        }
    }
    if (o.stopped) {
        err << "mzt-cli: stopped; the items after the last written one were not sent\n";
    }
    // After a readback, each row still differing prints the device value as Device and the
    // snapshot value as Snapshot.
    if (o.readBack) {
        for (const snapshot::CompareRow& r : o.remaining) {
            out << "Differs=<" << r.kind << "> Item=<" << common::EscapeControlBytes(r.item)
                << "> Field=<" << r.field << "> Device=<" << common::EscapeControlBytes(r.a)
                << "> Snapshot=<" << common::EscapeControlBytes(r.b) << ">\n";
        }
    } else {
        err << "mzt-cli: the device could not be read back: it holds the Written items, the "
               "NotWritten ones are not known to be there\n";
    }
    // Complete() decides both the Load line and the exit status, and an incomplete load also names
    // the backup to restore from.
    SnapshotField(out, "Load", o.Complete() ? "complete" : "incomplete");
    if (!o.Complete()) {
        err << "mzt-cli: the device as it was before is in " << o.backup
            << " (snapshot load it to go back)\n";
    }
    return o.Complete() ? kExitOk : kExitDevice;
}

// Reads and checks a snapshot folder named on the command line; a bad one
// is a refused input.
bool ReadFolder(const std::string& folder, snapshot::FolderRead& read, Refusal& why) {
    // The read is stored in the command even when it fails; only the refusal text and status tell
    // the caller.
    read = snapshot::ReadSnapshotFolder(folder);
    if (read.Ok()) {
        return true;
    }
    std::ostringstream message;
    // Refuse writes into a string stream so that the Refusal carries the whole text for the caller
    // to print later; the status is kExitInput.
    why.status = Refuse(message, folder, read.errors);
    why.text = message.str();
    return false;
}

// A snapshot command's words apart, its operands counted: a wrong count
// names the three forms.
bool SnapshotOperands(const Words& words, size_t fewest, size_t most,
                      std::initializer_list<CommandOption> options, CommandArgs& a, Refusal& why) {
    if (!SplitArgs("snapshot", words, options, a, why)) {
        return false;
    }
    // A count outside [fewest, most] is a usage error whose text is what follows "snapshot", not
    // the subcommand alone.
    if (a.operands.size() < fewest || a.operands.size() > most) {
        return UsageError(why, WhatFollows({"snapshot"}));
    }
    return true;
}

}  // namespace

bool ParseSnapshotSave(std::string_view, const Words& words, SnapshotCommand& c, Refusal& why) {
    CommandArgs a;
    // Save takes exactly one operand, the target folder, and no options.
    if (!SnapshotOperands(words, 1, 1, {}, a, why)) {
        return false;
    }
    c.kind = SnapshotCommand::kSave;
    c.dir = a.operands[0];
    return true;
}

bool ParseSnapshotCompare(std::string_view, const Words& words, SnapshotCommand& c, Refusal& why) {
    CommandArgs a;
    if (!SnapshotOperands(words, 1, 2, {}, a, why)) {
        return false;
    }
    // One operand means comparing with the device and two mean comparing two folders. The second
    // folder is read only when the first passes, through the && short-circuit.
    c.kind =
        a.operands.size() == 1 ? SnapshotCommand::kCompareDevice : SnapshotCommand::kCompareFolders;
    return ReadFolder(a.operands[0], c.a, why) &&
           (a.operands.size() == 1 || ReadFolder(a.operands[1], c.b, why));
}

bool ParseSnapshotLoad(std::string_view, const Words& words, SnapshotCommand& c, Refusal& why) {
    CommandArgs a;
    if (!SnapshotOperands(words, 1, 1, {{"--dry-run"}, {"--other-device"}}, a, why)) {
        return false;
    }
    c.kind = SnapshotCommand::kLoad;
    c.dryRun = a.Has("--dry-run");
    c.otherDevice = a.Has("--other-device");
    return ReadFolder(a.operands[0], c.a, why);
}

bool PrepareSnapshotCompare(std::string_view name, const Words& words, PreparedCommand& run,
                            Refusal& why) {
    if (!Bind<SnapshotCommand, ParseSnapshotCompare, RunSnapshot>(name, words, run, why)) {
        return false;
    }
    // Compare takes no options, so two words are two snapshot folders, which need no device
    // connection.
    run.withoutDevice = words.size() == 2;
    return true;
}

int RunSnapshot(CommandIo& io, const SnapshotCommand& c) {
    switch (c.kind) {
        case SnapshotCommand::kSave:
            return Save(io, c);
        case SnapshotCommand::kCompareDevice:
            return CompareDevice(io, c);
        case SnapshotCommand::kCompareFolders: {
            // Different device types only print a note; the content comparison still runs.
            if (c.a.manifest.deviceType != c.b.manifest.deviceType) {
                io.err << "mzt-cli: note: the snapshots are of a " << c.a.manifest.deviceType
                       << " and a " << c.b.manifest.deviceType << "\n";
            }
            // Folder compare passes no network record, unlike device compare, which passes the
            // device's.
            return PrintRows(io, snapshot::CompareContent(c.a.content, c.b.content, Key()));
        }
        case SnapshotCommand::kLoad:
            return Load(io, c);
    }
    // This is reached only for a kind value outside the enumerators.
    return kExitUsage;
}

}  // namespace mzt::cli
