// A device snapshot: one folder holding the whole configuration of a
// controller that a technician can change (parameters, characteristic
// lines, display, limitators, multiplexer, logger configuration, Ethernet
// configuration) in one file per kind, and a manifest with the device's
// identity and a SHA-256 of every file.
//
//   ReadDeviceState     reads every item of the device once
//   SaveSnapshot        writes a state into a new folder (files first, then
//                       the manifest, then the folder renamed into place)
//   ReadSnapshotFolder  checks the manifest, the checksums and every file
//   CompareContent      the differences of two snapshots as rows
//   PlanLoad            device against snapshot: refusals, the difference
//   ApplyLoad           backup snapshot, writes in a safe order, read-back
//
// Nothing here prints or asks: mzt-cli and the window run the same steps
// and show the rows and reports their own way.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "common/InputCheck.h"
#include "ethernet/NetConfig.h"
#include "ethernet/NetConfigLoad.h"
#include "limits/LimitLogic.h"
#include "link/Catalog.h"
#include "link/Odi.h"
#include "link/Signals.h"
#include "sdcard/CardJob.h"
#include "sdcard/LoggerConfig.h"
#include "snapshot/SnapshotFiles.h"

namespace mzt::snapshot {

// The kinds of a snapshot in the order a load writes them: the settings
// the others build on first (operating mode, inputs, lines), the limit
// logic with the multiplexer after the limitators it routes, the logger's
// table in maintenance mode as its own load does, the module's network last.
enum class Kind : int {
    kParameters,
    kCharLines,
    kDisplay,
    kLimitators,
    kMultiplexer,
    kLogger,
    kEthernet,
};
inline constexpr size_t kKindCount = 7;

struct KindInfo {
    Kind kind;
    const char* name;  // in Change lines: "limitators"
    const char* file;  // its file in the snapshot's folder
};
inline constexpr KindInfo kKinds[kKindCount] = {
    {Kind::kParameters, "parameters", "PARAMS_SNAPSHOT.txt"},
    {Kind::kCharLines, "charlines", "CHARLINES_SNAPSHOT.txt"},
    {Kind::kDisplay, "display", "DISPLAY_SNAPSHOT.txt"},
    {Kind::kLimitators, "limitators", "LMTSCFG_SNAPSHOT.txt"},
    {Kind::kMultiplexer, "multiplexer", "LMXCFG_SNAPSHOT.txt"},
    {Kind::kLogger, "logger", "LOGCFG_SNAPSHOT.txt"},
    {Kind::kEthernet, "netcfg", "NETCFG_SNAPSHOT.txt"},
};
const KindInfo& InfoOf(Kind kind);

// The parameters a snapshot holds: those of the parameters page that the
// user may write at `userLevel` (protected ones from level 3 on), without
// the display's, which the display file holds.
bool SnapshotParameter(uint32_t number);
// The characteristic lines it holds: those of the parameters page; a
// protected or unsinkable line only from level 3 on (the page saves an
// unsinkable line only there).
bool SnapshotLineAllowed(const link::CHAR_DATA& line, int userLevel);

// --- the device ---------------------------------------------------------------

struct DeviceState {
    link::SYST_DATA system;
    std::vector<link::PARM_DATA> parameters;  // the snapshot's, as the device describes them
    std::vector<link::CHAR_DATA> lines;
    std::vector<link::PARM_DATA> display;  // in kDisplaySettings order
    std::array<std::string, 4> labels;
    link::LMTS_DATA limitators;
    link::LMUX_DATA multiplexer;
    std::vector<sdcard::LoggerEntry> logger;
    std::vector<uint32_t> eventPeriods;  // for the logger file's interval texts
    ethernet::NetDeviceState net;
};

struct DeviceRead {
    DeviceState state;
    // Empty when everything arrived; else what could not be read.
    std::string failed;
    bool Ok() const { return failed.empty(); }
};
// Reads every item once (progress and stop through `job`).
DeviceRead ReadDeviceState(link::Odi& odi, int userLevel, sdcard::CardJob& job);

// The lines of each kind's file for a state, in kKinds order. The logger
// file keeps every entry up to the last used one in its place (an empty
// entry is a line with the code 0), so that a load puts each back where it
// was.
using KindLines = std::array<std::vector<std::string>, kKindCount>;
KindLines FilesOf(const DeviceState& state, const ethernet::ScrambleKey& key,
                  const std::vector<pages::SignalEntry>& catalogue);

// --- a snapshot's content -------------------------------------------------------

struct SnapshotContent {
    std::vector<ParameterSetting> parameters;
    std::vector<CharLineSetting> lines;
    DisplaySettings display;
    limits::ChannelFile<link::LMTS_CNL> limitators;
    limits::ChannelFile<link::LMUX_CNL> multiplexer;
    std::vector<sdcard::LoggerEntry> logger;
    ethernet::NetConfigFile net;
};

// One refusal: the file it concerns (a name in the folder, or the folder)
// and the error.
struct SnapshotError {
    std::string file;
    InputError error;
    bool operator==(const SnapshotError&) const = default;
};
std::string SnapshotErrorText(const SnapshotError& e);

struct ContentRead {
    SnapshotContent content;
    std::vector<SnapshotError> errors;
    bool Ok() const { return errors.empty(); }
};
// Every kind's lines through its reader (checks that need no device).
ContentRead ContentOf(const KindLines& files);

// --- the folder -----------------------------------------------------------------

struct FolderRead {
    std::string folder;
    Manifest manifest;
    KindLines files;
    SnapshotContent content;
    std::vector<SnapshotError> errors;
    bool Ok() const { return errors.empty(); }
};
// The manifest must list every kind's file and nothing but the files in
// the folder; every file must be there and match its SHA-256. Only then
// are the files read.
FolderRead ReadSnapshotFolder(const std::string& folder);

// The identity part of a manifest for a device read now.
Manifest ManifestFor(const DeviceState& state, int userLevel, std::string_view tool);

// "<type>_<serial>_<nickname>_<stamp>": the device's texts made safe for a
// file name (empty ones left out) and the time as 14 digits.
std::string SnapshotFolderName(const Manifest& m, const common::DateTime& now);

struct SaveResult {
    std::string path;   // the snapshot's folder
    std::string error;  // empty on success
};
// Writes a new folder <type>_<serial>_<nickname>_<stamp> in `parent` (made
// when missing), readable by its owner only; a name that is taken gets a
// letter. The files are written into a hidden folder first, which is
// renamed once the manifest is in it: a snapshot folder is always whole.
SaveResult SaveSnapshot(const std::string& parent, const KindLines& files, const Manifest& manifest,
                        const common::DateTime& now);
// SaveSnapshot of a device state read from the device: its files (the
// Ethernet password scrambled with `key`) and its manifest.
SaveResult SaveDeviceState(const std::string& parent, const DeviceState& state,
                           const ethernet::ScrambleKey& key, int userLevel, std::string_view tool,
                           const common::DateTime& now);

// --- comparing ------------------------------------------------------------------

struct CompareRow {
    std::string kind;
    std::string item;
    std::string field;
    std::string a;
    std::string b;
    bool operator==(const CompareRow&) const = default;
};
// The settings in which `b` differs from `a`, kind by kind in kKinds order.
// `netBase` is the record the Ethernet files are laid over (the device's
// when `a` was read from one; empty: a blank record).
std::vector<CompareRow> CompareContent(const SnapshotContent& a, const SnapshotContent& b,
                                       const ethernet::ScrambleKey& key,
                                       const std::string& netBase = {});

// --- loading --------------------------------------------------------------------

struct LoadOptions {
    int userLevel = 0;
    uint16_t accessLevel = 1;
    bool otherDevice = false;  // the serial number may differ
    ethernet::ScrambleKey key;
};

// What a load writes, kind by kind: only what differs from the device.
struct LoadPlan {
    DeviceRead before;
    std::vector<SnapshotError> errors;  // refused: nothing may be written
    std::vector<std::string> warnings;  // nothing refused, but said
    bool otherSerial = false;           // refused only for want of otherDevice
    std::vector<CompareRow> changes;
    std::vector<ParameterSetting> parameters;
    std::vector<CharLineSetting> lines;
    std::vector<std::pair<size_t, int32_t>> displayParameters;  // kDisplaySettings index, value
    std::vector<std::pair<size_t, std::string>> labels;
    std::vector<std::pair<int, link::LMTS_CNL>> limitators;
    std::vector<std::pair<int, link::LMUX_CNL>> multiplexer;
    std::optional<std::vector<sdcard::LoggerEntry>> logger;
    std::optional<ethernet::NetConfigPlan> net;
    bool Ok() const { return before.Ok() && errors.empty(); }
};
// Reads the device once and checks the snapshot against it: the device
// type (never another), the serial number (only with otherDevice), every
// value against the device's ranges, counts and capacities.
LoadPlan PlanLoad(link::Odi& odi, const FolderRead& snapshot, const LoadOptions& options,
                  sdcard::CardJob& job);

// What became of one kind: the items (parameter numbers, channels, keys)
// the device acknowledged and those it did not or that were not sent.
struct KindOutcome {
    Kind kind = Kind::kParameters;
    std::vector<std::string> written;
    std::vector<std::string> notWritten;
    bool operator==(const KindOutcome&) const = default;
};
struct LoadOutcome {
    std::string backup;  // the snapshot saved before writing
    std::string error;   // why nothing was written (the backup failed)
    std::vector<KindOutcome> kinds;
    bool stopped = false;               // the stop flag ended it
    bool readBack = false;              // the device was read again afterwards
    std::vector<CompareRow> remaining;  // what still differs after the read-back
    bool Complete() const;
};
// Saves the state read by PlanLoad as a snapshot in `backupParent`, then
// writes the plan kind by kind (the stop flag is looked at between every
// two writes), then reads the device again and compares it with the
// snapshot.
LoadOutcome ApplyLoad(link::Odi& odi, const FolderRead& snapshot, const LoadPlan& plan,
                      const LoadOptions& options, const std::string& backupParent,
                      std::string_view tool, sdcard::CardJob& job);

}  // namespace mzt::snapshot
