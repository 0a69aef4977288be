#include "cli/CliSnapshot.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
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
    explicit SnapshotJob(std::ostream& err)
        : err_(err), terminal_(&err == &std::cerr && ::isatty(STDERR_FILENO) == 1) {}
    bool Stopping() override { return StopRequested(); }
    void ProgressBegin(const std::string& title, int64_t maximum) override {
        title_ = title;
        maximum_ = maximum;
    }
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

void Field(std::ostream& out, std::string_view key, std::string_view value) {
    out << key << "=<" << common::EscapeControlBytes(value) << ">\n";
}

// Every refusal of a snapshot, each naming its file in the folder.
int Refuse(std::ostream& err, const std::string& folder,
           const std::vector<snapshot::SnapshotError>& errors) {
    for (const snapshot::SnapshotError& e : errors) {
        const std::string file =
            e.file == folder ? folder : (std::filesystem::path(folder) / e.file).string();
        RefuseInput(err, file, {e.error});
    }
    return kExitInput;
}

int PrintRows(std::ostream& out, const std::vector<snapshot::CompareRow>& rows) {
    for (const snapshot::CompareRow& r : rows) {
        out << "Change=<" << r.kind << "> Item=<" << common::EscapeControlBytes(r.item)
            << "> Field=<" << r.field << "> A=<" << common::EscapeControlBytes(r.a) << "> B=<"
            << common::EscapeControlBytes(r.b) << ">\n";
    }
    Field(out, "Changes", std::to_string(rows.size()));
    return rows.empty() ? kExitOk : kExitDiffers;
}

ethernet::ScrambleKey Key() {
    shell::IniFile ini("MZT.ini");
    ini.Load();
    return ethernet::ReadScrambleKey(ini);
}

snapshot::LoadOptions Options(const SnapshotCommand& c) {
    snapshot::LoadOptions o;
    o.userLevel = shell::kUserLevel;
    o.accessLevel = pages::AccessLevelWord(shell::kUserLevel);
    o.otherDevice = c.otherDevice;
    o.key = Key();
    return o;
}

// Config/ of the current folder, where the backups of loads go.
std::string ConfigFolder() {
    std::error_code ec;
    return shell::FoldersOf(std::filesystem::current_path(ec).string()).config;
}

std::string Items(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& i : items) {
        text += (text.empty() ? "" : " ") + i;
    }
    return text;
}

int Save(link::Odi& odi, const SnapshotCommand& c, std::ostream& out, std::ostream& err) {
    SnapshotJob job(err);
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
    Field(out, "Snapshot", saved.path);
    return kExitOk;
}

int CompareDevice(link::Odi& odi, const SnapshotCommand& c, std::ostream& out, std::ostream& err) {
    SnapshotJob job(err);
    const snapshot::DeviceRead read = snapshot::ReadDeviceState(odi, shell::kUserLevel, job);
    if (!read.Ok()) {
        err << "mzt-cli: " << read.failed << " cannot be read from the device\n";
        return kExitDevice;
    }
    const snapshot::Manifest& m = c.a.manifest;
    if (m.deviceType != read.state.system.deviceType ||
        m.serialNumber != read.state.system.serialNumber) {
        err << "mzt-cli: note: the snapshot is of " << m.deviceType << " " << m.serialNumber
            << "; this device is " << read.state.system.deviceType << " "
            << read.state.system.serialNumber << "\n";
    }
    const ethernet::ScrambleKey key = Key();
    const snapshot::ContentRead device =
        snapshot::ContentOf(snapshot::FilesOf(read.state, key, {}));
    return PrintRows(
        out, snapshot::CompareContent(device.content, c.a.content, key, read.state.net.record));
}

int Load(link::Odi& odi, const SnapshotCommand& c, std::ostream& out, std::ostream& err) {
    SnapshotJob job(err);
    const snapshot::LoadOptions options = Options(c);
    const snapshot::LoadPlan plan = snapshot::PlanLoad(odi, c.a, options, job);
    if (!plan.before.Ok()) {
        err << "mzt-cli: " << plan.before.failed
            << " cannot be read from the device; nothing loaded\n";
        return kExitDevice;
    }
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
    PrintRows(out, plan.changes);
    if (c.dryRun || plan.changes.empty()) {
        return kExitOk;
    }
    const snapshot::LoadOutcome o = snapshot::ApplyLoad(odi, c.a, plan, options, ConfigFolder(),
                                                        shell::VersionLine("mzt-cli"), job);
    if (!o.error.empty()) {
        err << "mzt-cli: " << o.error << "\n";
        return kExitDevice;
    }
    Field(out, "Backup", o.backup);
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
    Field(out, "Load", o.Complete() ? "complete" : "incomplete");
    if (!o.Complete()) {
        err << "mzt-cli: the device as it was before is in " << o.backup
            << " (snapshot load it to go back)\n";
    }
    return o.Complete() ? kExitOk : kExitDevice;
}

// Reads and checks a snapshot folder named on the command line.
bool ReadFolder(const std::string& folder, snapshot::FolderRead& read, std::string& error) {
    read = snapshot::ReadSnapshotFolder(folder);
    if (read.Ok()) {
        return true;
    }
    std::ostringstream message;
    Refuse(message, folder, read.errors);
    error = message.str();
    return false;
}

}  // namespace

int ParseSnapshotWords(const std::vector<std::string>& words, SnapshotCommand& c,
                       std::string& error) {
    const std::string usage =
        "'snapshot' needs 'save DIR', 'compare SNAPSHOT [SNAPSHOT]' or 'load SNAPSHOT "
        "[--dry-run] [--other-device]'";
    if (words.size() < 3) {
        error = usage;
        return kExitUsage;
    }
    const std::string& verb = words[1];
    std::vector<std::string> rest(words.begin() + 2, words.end());
    if (verb == "save" && rest.size() == 1) {
        c.kind = SnapshotCommand::kSave;
        c.dir = rest[0];
        return kExitOk;
    }
    if (verb == "compare" && (rest.size() == 1 || rest.size() == 2)) {
        c.kind =
            rest.size() == 1 ? SnapshotCommand::kCompareDevice : SnapshotCommand::kCompareFolders;
        if (!ReadFolder(rest[0], c.a, error) ||
            (rest.size() == 2 && !ReadFolder(rest[1], c.b, error))) {
            return kExitInput;
        }
        return kExitOk;
    }
    if (verb == "load") {
        for (const char* option : {"--dry-run", "--other-device"}) {
            const auto at = std::find(rest.begin(), rest.end(), option);
            if (at != rest.end()) {
                (std::string_view(option) == "--dry-run" ? c.dryRun : c.otherDevice) = true;
                rest.erase(at);
            }
        }
        if (rest.size() == 1) {
            c.kind = SnapshotCommand::kLoad;
            return ReadFolder(rest[0], c.a, error) ? kExitOk : kExitInput;
        }
    }
    error = usage;
    return kExitUsage;
}

bool SnapshotNeedsDevice(const SnapshotCommand& c) {
    return c.kind != SnapshotCommand::kCompareFolders;
}

int RunSnapshot(link::Odi& odi, const SnapshotCommand& c, std::ostream& out, std::ostream& err) {
    switch (c.kind) {
        case SnapshotCommand::kSave:
            return Save(odi, c, out, err);
        case SnapshotCommand::kCompareDevice:
            return CompareDevice(odi, c, out, err);
        case SnapshotCommand::kCompareFolders: {
            if (c.a.manifest.deviceType != c.b.manifest.deviceType) {
                err << "mzt-cli: note: the snapshots are of a " << c.a.manifest.deviceType
                    << " and a " << c.b.manifest.deviceType << "\n";
            }
            return PrintRows(out, snapshot::CompareContent(c.a.content, c.b.content, Key()));
        }
        case SnapshotCommand::kLoad:
            return Load(odi, c, out, err);
    }
    return kExitUsage;
}

std::string SnapshotUsage() {
    return "  snapshot save DIR    reads the device's whole configuration (parameters,\n"
           "                       characteristic lines, display, limitators,\n"
           "                       multiplexer, logger and Ethernet configuration) into\n"
           "                       a new folder TYPE_SERIAL_NICKNAME_STAMP in DIR with a\n"
           "                       manifest of SHA-256 checksums; prints\n"
           "                       Snapshot=<path>\n"
           "  snapshot compare SNAPSHOT [SNAPSHOT]\n"
           "                       the device (or the first snapshot) against the\n"
           "                       snapshot: one Change=<kind> Item=<...> Field=<...>\n"
           "                       A=<...> B=<...> line per difference, then\n"
           "                       Changes=<n>; exit 0 when equal, 4 when they differ\n"
           "  snapshot load SNAPSHOT [--dry-run] [--other-device]\n"
           "                       checks every file and checksum first and refuses a\n"
           "                       snapshot of another device type, or of another\n"
           "                       serial number without --other-device; prints the\n"
           "                       Change= lines (A the device, B the snapshot); without\n"
           "                       --dry-run then saves a snapshot of the device\n"
           "                       (Backup=<path>, in Config/), writes what differs,\n"
           "                       reads the device back and prints Written=<kind>\n"
           "                       Items=<...>, Differs=<...> for what still differs and\n"
           "                       Load=<complete> or Load=<incomplete> (exit 1)\n";
}

}  // namespace mzt::cli
