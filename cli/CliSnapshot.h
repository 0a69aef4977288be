// mzt-cli snapshot save|compare|load: the device snapshot commands.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/CommandTable.h"
#include "snapshot/Snapshot.h"

namespace mzt::cli {

// Exit status of a compare that found differences.
inline constexpr int kExitDiffers = 4;

struct SnapshotCommand {
    enum Kind { kSave, kCompareDevice, kCompareFolders, kLoad } kind = kSave;
    std::string dir;  // save DIR
    // The snapshots named, read and checked before anything is opened.
    snapshot::FolderRead a;
    snapshot::FolderRead b;
    bool dryRun = false;
    bool otherDevice = false;
};

// The parse functions of "snapshot save DIR", "snapshot compare SNAPSHOT
// [SNAPSHOT]" and "snapshot load SNAPSHOT [--dry-run] [--other-device]"
// (their words after the name). The snapshots they name are read and
// checked whole here: a bad one is a refused input.
bool ParseSnapshotSave(std::string_view name, const Words& words, SnapshotCommand& c, Refusal& why);
bool ParseSnapshotCompare(std::string_view name, const Words& words, SnapshotCommand& c,
                          Refusal& why);
bool ParseSnapshotLoad(std::string_view name, const Words& words, SnapshotCommand& c, Refusal& why);
// The row of "snapshot compare": it needs the device only to compare it,
// not for two snapshot folders.
bool PrepareSnapshotCompare(std::string_view name, const Words& words, PreparedCommand& run,
                            Refusal& why);
// Runs it; `io.odi` is connected when the command needs the device.
int RunSnapshot(CommandIo& io, const SnapshotCommand& c);

}  // namespace mzt::cli
