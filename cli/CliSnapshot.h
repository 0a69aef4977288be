// mzt-cli snapshot save|compare|load: the device snapshot commands.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "link/Odi.h"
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

// Parses "snapshot ..." (words[0] is "snapshot"). The snapshots it names are
// read and checked whole here. Returns 0, or kExitUsage / kExitInput with
// the message lines in `error` (a usage error without the program's name).
int ParseSnapshotWords(const std::vector<std::string>& words, SnapshotCommand& c,
                       std::string& error);
// Whether the command talks to the device (all but comparing two folders).
bool SnapshotNeedsDevice(const SnapshotCommand& c);
// Runs it; `odi` is connected when the command needs the device.
int RunSnapshot(link::Odi& odi, const SnapshotCommand& c, std::ostream& out, std::ostream& err);
// The help text's lines of the snapshot commands.
std::string SnapshotUsage();

}  // namespace mzt::cli
