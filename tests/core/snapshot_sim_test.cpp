// Snapshots of the simulated controller: saved folders hold what the device
// holds and compare equal to it; a damaged or foreign snapshot is refused
// before anything is written; a load writes only what differs, and a load
// cut short says what is on the device and its backup puts the device back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/Sha256.h"
#include "common/TaggedFile.h"
#include "snapshot/Snapshot.h"
#include "snapshot/SnapshotModels.h"
#include "tests/core/sim_fixture.h"
#include "tests/support/SimWrites.h"
#include "tests/support/TempDir.h"

namespace mzt::snapshot {

// Overload found by argument-dependent lookup in this namespace, so a failed expectation on a
// CompareRow prints its kind, item, field and both values instead of raw bytes.
void PrintTo(const CompareRow& r, std::ostream* os) {
    *os << "{" << r.kind << ", " << r.item << ", " << r.field << ", " << r.a << ", " << r.b << "}";
}

// Prints a KindOutcome as its kind's name followed by the items written and the items not written,
// so a mismatch in the cut-short test shows exactly which items reached the device.
void PrintTo(const KindOutcome& k, std::ostream* os) {
    *os << InfoOf(k.kind).name << " written:";
    for (const std::string& i : k.written) {
        *os << " " << i;
    }
    *os << " not written:";
    for (const std::string& i : k.notWritten) {
        *os << " " << i;
    }
}

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A fixed save time keeps folder names the same on every run; two saves given the same time
// produce the lettered second name.
constexpr common::DateTime kNow{2026, 3, 18, 12, 0, 0};

// Each test reads the simulated device, saves it into its own temporary folder, changes the
// device, then compares, plans or loads against that folder.
class SnapshotSimTest : public sim::testing::SimLinkFixture {
  protected:
    // Options shared by planning, loading and comparing. With otherDevice set, a snapshot of
    // another serial number can be planned, but a snapshot of another device type is still refused
    // (see the foreign-snapshot test).
    LoadOptions Options(bool otherDevice = false) const {
        LoadOptions o;
        o.userLevel = 0;
        o.accessLevel = 1;
        o.otherDevice = otherDevice;
        // The same key goes to FilesOf when saving and to CompareContent when comparing, so both
        // sides of a comparison are built with it.
        o.key = ethernet::DefaultScrambleKey();
        return o;
    }
    // A failed read is recorded as a test failure naming the item that failed, but the state read
    // so far is still returned.
    DeviceState Read() {
        sdcard::CardJob job;
        const DeviceRead r = ReadDeviceState(odi, 0, job);
        EXPECT_TRUE(r.Ok()) << r.failed;
        return r.state;
    }
    // Saves the device as it is now; the folder's path.
    std::string Save(const common::DateTime& at = kNow) {
        const DeviceState s = Read();
        // The file set is built from the state just read and the signal catalogue, and is stamped
        // with the given time. A failed save is only an EXPECT, so the test goes on with whatever
        // path came back.
        const SaveResult r = SaveSnapshot(dir_.Path().string(),
                                          FilesOf(s, Options().key, pages::LoadSignalCatalogue()),
                                          ManifestFor(s, 0, "test"), at);
        EXPECT_EQ(r.error, "");
        return r.path;
    }
    // The device against a snapshot's folder.
    std::vector<CompareRow> DeviceAgainst(const std::string& folder) {
        // A folder that fails to read is reported with its first error text, and the comparison
        // still runs.
        const FolderRead f = ReadSnapshotFolder(folder);
        EXPECT_TRUE(f.Ok()) << (f.errors.empty() ? "" : SnapshotErrorText(f.errors[0]));
        const DeviceState s = Read();
        // The device is side a and the folder is side b. For example, 3815 reads "120" on the
        // device against "60" in the snapshot. The current network record is passed so that netcfg
        // fields can be compared.
        return CompareContent(ContentOf(FilesOf(s, Options().key, {})).content, f.content,
                              Options().key, s.net.record);
    }
    // Ten settings on every kind of the snapshot, changed on the device.
    void ChangeTen() {
        // Each edit touches exactly one item, so the ten edits give the ten rows that the
        // comparison and load tests expect.
        sim::SimController& d = Device();
        d.Parameters().Find(3815)->value = 120;
        d.Parameters().Find(6050)->value = 4;
        d.Parameters().FindLine(4800)->points[1] = {33333, 4444};
        d.Parameters().Find(3020)->value = 40;
        d.Display().labels[0] = "Pump 9    ";
        d.Limitators().channels[9].limitA = 1234;
        d.Multiplexer().channels[9].rel = 6;
        // This logger entry is changed through a link request on the device's own path, not by
        // editing the simulator's state.
        Tx(0x07, 0x0010, Word(10) + Long(0x401A0031) + Word(1));  // as the device takes it
        // 10001 is 0x2711; replacing its low byte with 0x50 gives 0x2750, which is 10064, the
        // ServerPort value in the expected row.
        d.Net().record[8] = 0x50;                                 // server port low byte
        // This parameter shows up under netcfg as NtpServerEnabled, not under parameters.
        d.Parameters().Find(3810)->value = 0;
    }
    test::TempDir dir_{"mzt_snapshot_"};
};

TEST_F(SnapshotSimTest, ASavedSnapshotHoldsTheDeviceAndComparesEqual) {
    // Marks the log position, so only the requests sent by this save are checked.
    const size_t before = Device().Log().size();
    const std::string folder = Save();
    // Every item is read once: no request is sent twice.
    std::set<std::tuple<uint8_t, uint16_t, std::string>> requests;
    // A request is keyed by command, sub-command and payload; insert returns false the second time
    // an identical request is sent.
    for (size_t i = before; i < Device().Log().size(); ++i) {
        const sim::SimLogEntry& e = Device().Log()[i];
        EXPECT_TRUE(requests.insert({e.cmd, e.sub, e.payload}).second)
            << e.name << " " << link::PlHexDump(e.payload) << " sent twice";
    }
    // Saving must only read from the device; an empty list means no write request went out.
    EXPECT_EQ(test::Writes(Device().Log(), before), std::vector<std::string>{});

    // The name is the device type, the serial number and the device name, followed by the save
    // time to the second, joined by underscores.
    EXPECT_EQ(fs::path(folder).filename(), "KMC7710_0004711_DemoRig_20260318120000");
    // The folder is readable and writable by its owner only, and the snapshot files give group and
    // others no access.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(fs::path(folder) / "NETCFG_SNAPSHOT.txt").permissions() &
                  (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    const FolderRead f = ReadSnapshotFolder(folder);
    ASSERT_TRUE(f.Ok()) << SnapshotErrorText(f.errors[0]);
    EXPECT_EQ(f.manifest.deviceType, "KMC7710");
    EXPECT_EQ(f.manifest.serialNumber, "0004711");
    // One file for each kind. Each file's checksum is recomputed from disk and must match the one
    // in the manifest.
    ASSERT_EQ(f.manifest.files.size(), kKindCount);
    for (const ManifestFile& m : f.manifest.files) {
        EXPECT_EQ(common::Sha256OfFile((fs::path(folder) / m.name).string()), m.sha256) << m.name;
    }
    // What each file holds, in short.
    EXPECT_THAT(f.content.parameters,
                ::testing::Contains(::testing::Field(&ParameterSetting::number, 3815u)));
    // The parameters list is filtered: these two numbers must not appear in it.
    EXPECT_FALSE(std::any_of(f.content.parameters.begin(), f.content.parameters.end(),
                             [](const ParameterSetting& p) {
                                 return p.number == 3120 || p.number == 6080;  // protected; display
                             }));
    ASSERT_EQ(f.content.lines.size(), 2u);
    EXPECT_EQ(f.content.display.parameters[0], 0x401A0030);
    EXPECT_EQ(f.content.limitators.count, 16u);
    EXPECT_EQ(DeviceAgainst(folder), std::vector<CompareRow>{});

    // A second save in the same second gets a letter.
    const std::string again = Save();
    EXPECT_EQ(fs::path(again).filename(), "KMC7710_0004711_DemoRig_20260318120000A");
}

TEST_F(SnapshotSimTest, TheDifferencesAreRowsOfKindItemAndField) {
    const std::string folder = Save();
    ChangeTen();
    // Rows come in kind order, then item order. Point2 is points[1]. The label's trailing spaces
    // are trimmed, so "Pump 9    " compares as "Pump 9".
    EXPECT_THAT(DeviceAgainst(folder),
                ElementsAre(CompareRow{"parameters", "3815", "Value", "120", "60"},
                            CompareRow{"parameters", "6050", "Value", "4", "2"},
                            CompareRow{"charlines", "4800", "Point2", "33333,4444", "100000,20000"},
                            CompareRow{"display", "3020", "Contrast", "40", "32"},
                            CompareRow{"display", "label0", "Label", "Pump 9", "Pump 7"},
                            CompareRow{"limitators", "9", "limitA", "1234", "0"},
                            CompareRow{"multiplexer", "9", "rel", "6", "0"},
                            CompareRow{"logger", "10", "Code", "401A0031", "00000000"},
                            CompareRow{"netcfg", "module", "ServerPort", "10064", "10001"},
                            CompareRow{"netcfg", "module", "NtpServerEnabled", "0", "1"}));
}

// Rewrites the manifest's checksum of `file` after the file was edited.
void Resign(const std::string& folder, const std::string& file) {
    std::vector<std::string> lines;
    // Because ASSERT is used inside a void helper, a failure only returns from the helper, and the
    // calling test continues.
    ASSERT_TRUE(common::ReadLines(folder + "/SNAPSHOT.txt", lines));
    ManifestRead m = ReadManifest(lines);
    for (ManifestFile& f : m.manifest.files) {
        if (f.name == file) {
            // Only the edited file's entry is recomputed; every other checksum is written back as
            // it was read.
            f.sha256 = *common::Sha256OfFile(folder + "/" + file);
        }
    }
    ASSERT_TRUE(common::WriteLines(folder + "/SNAPSHOT.txt", ManifestLines(m.manifest)));
}

void Edit(const std::string& path, const std::string& from, const std::string& to) {
    std::ifstream in(path, std::ios::binary);
    // The file is read in binary so line endings stay intact, and the file changes only by the
    // replaced text.
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t at = text.find(from);
    // Only the first occurrence is replaced; text that is absent fails the test.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Each case damages a freshly saved folder, then checks which file is blamed first and the reason
// given.
TEST_F(SnapshotSimTest, DamagedFoldersAreRefusedWhole) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> damage;
        const char* file;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a file changed",
         [](const std::string& f) { Edit(f + "/PARAMS_SNAPSHOT.txt", "Value=<60>", "Value=<61>"); },
         "PARAMS_SNAPSHOT.txt", "does not match its checksum"},
        {"a file missing", [](const std::string& f) { fs::remove(f + "/LMXCFG_SNAPSHOT.txt"); },
         "LMXCFG_SNAPSHOT.txt", "missing from the folder"},
        {"a file not listed", [](const std::string& f) { std::ofstream(f + "/notes.txt") << "x"; },
         "notes.txt", "not listed"},
        {"the manifest missing", [](const std::string& f) { fs::remove(f + "/SNAPSHOT.txt"); },
         "SNAPSHOT.txt", "not a snapshot folder"},
        {"a kind not listed",
         [](const std::string& f) {
             // The real display file is now unlisted. The error is reported against the manifest
             // and names the file that should have been listed.
             Edit(f + "/SNAPSHOT.txt", "File=<DISPLAY_SNAPSHOT.txt>", "File=<DISPLAY.txt>");
         },
         "SNAPSHOT.txt", "DISPLAY_SNAPSHOT.txt is not listed"},
        {"a damaged file with a good checksum",
         [](const std::string& f) {
             Edit(f + "/LMTSCFG_SNAPSHOT.txt", "max=<100>", "max=<0>");
             // Re-signing makes the checksum pass, so the range check on the content has to catch
             // max=0.
             Resign(f, "LMTSCFG_SNAPSHOT.txt");
         },
         "LMTSCFG_SNAPSHOT.txt", "0 is outside 1..30000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seconds field is the case's index, so each case gets its own folder: case 2 saves at
        // second 2.
        const std::string folder = Save({2026, 3, 18, 12, 0, static_cast<int>(&c - &cases[0])});
        c.damage(folder);
        const FolderRead f = ReadSnapshotFolder(folder);
        ASSERT_FALSE(f.Ok());
        EXPECT_EQ(f.errors[0].file, c.file);
        EXPECT_THAT(common::InputErrorText(f.errors[0].error), HasSubstr(c.reason));
    }
}

TEST_F(SnapshotSimTest, AForeignSnapshotIsRefusedAndNothingWritten) {
    const std::string folder = Save();
    ChangeTen();
    struct Case {
        const char* name;
        std::function<void()> device;
        bool otherDevice;
        const char* key;
        const char* reason;
    };
    // Each case alters the device, or the saved folder, so that reading the folder still succeeds
    // but planning against the device fails with the given key.
    const std::vector<Case> cases = {
        {"another device type",
         [this] { sim::UseSimModel(Device(), *sim::FindSimModel("KMC7705")); }, true, "DeviceType",
         "the snapshot is of a KMC7710; this device is a KMC7705"},
        {"another serial number", [this] { Device().System().identity.serialNumber = "0004712"; },
         false, "SerialNumber",
         "the snapshot is of serial number 0004711; this device's is 0004712"},
        {"a value beyond the device's range",
         [this, folder] {
             // This edit stays in the folder after the case; it is undone below before the final
             // plan.
             Edit(folder + "/PARAMS_SNAPSHOT.txt", "Value=<60>", "Value=<900>");
             Resign(folder, "PARAMS_SNAPSHOT.txt");
         },
         false, "Value", "parameter 3815: 900 is outside -720..840"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.device();
        const FolderRead f = ReadSnapshotFolder(folder);
        // Refusal must come from planning against the device, not from reading the folder.
        ASSERT_TRUE(f.Ok());
        const size_t before = Device().Log().size();
        sdcard::CardJob job;
        const LoadPlan plan = PlanLoad(odi, f, Options(c.otherDevice), job);
        ASSERT_FALSE(plan.Ok());
        EXPECT_EQ(plan.errors[0].error.key, c.key);
        EXPECT_THAT(plan.errors[0].error.reason, HasSubstr(c.reason));
        // A refused plan makes ApplyLoad return this fixed message, and the log shows no writes
        // since before.
        EXPECT_EQ(ApplyLoad(odi, f, plan, Options(), dir_.Path().string(), "test", job).error,
                  "the snapshot was refused; nothing written");
        EXPECT_EQ(test::Writes(Device().Log(), before), std::vector<std::string>{});
        // Switches back to the first simulated model before the next case.
        sim::UseSimModel(Device(), sim::kSimModels[0]);
    }
    // A replacement device of the same type takes it when asked to.
    Device().System().identity.serialNumber = "0004712";
    Edit(folder + "/PARAMS_SNAPSHOT.txt", "Value=<900>", "Value=<60>");
    Resign(folder, "PARAMS_SNAPSHOT.txt");
    sdcard::CardJob job;
    const LoadPlan plan = PlanLoad(odi, ReadSnapshotFolder(folder), Options(true), job);
    EXPECT_TRUE(plan.Ok());
    EXPECT_EQ(plan.changes.size(), 10u);
}

TEST_F(SnapshotSimTest, ALoadWritesWhatDiffersAndReadsItBack) {
    const std::string folder = Save();
    ChangeTen();
    // The changed state is saved at second 1 and later serves to check the backup.
    const std::string changedFolder = Save({2026, 3, 18, 12, 0, 1});
    const FolderRead f = ReadSnapshotFolder(folder);
    sdcard::CardJob job;
    const LoadPlan plan = PlanLoad(odi, f, Options(), job);
    ASSERT_TRUE(plan.Ok());
    EXPECT_EQ(plan.changes.size(), 10u);
    const size_t before = Device().Log().size();
    // A backup folder is written under the test directory before the writes are made; o.backup
    // holds its path.
    const LoadOutcome o = ApplyLoad(odi, f, plan, Options(), dir_.Path().string(), "test", job);
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.Complete());
    EXPECT_EQ(o.remaining, std::vector<CompareRow>{});
    // Only the changed items went out: one limitator and one multiplexer
    // channel, the logger table (cleared and written in maintenance mode),
    // one module field committed and one of its parameters.
    const std::vector<std::string> writes = test::Writes(Device().Log(), before);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "LmtsWrite"), 1);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "LmuxWrite"), 1);
    // Four parameter writes: 3815, 6050, contrast 3020 and 3810 (NtpServerEnabled). ServerPort
    // goes out as a module field instead.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "ParmWrite"), 4);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "LabelWrite"), 1);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "CharWrite"), 1);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "SdcLogCfgClear"), 1);
    // Maintenance mode entered for the logger table must be left again by the end of the load.
    EXPECT_FALSE(Device().System().maintenance);
    EXPECT_EQ(DeviceAgainst(folder), std::vector<CompareRow>{});
    // The backup holds the device as it was before: what a snapshot of it
    // taken then holds.
    ASSERT_FALSE(o.backup.empty());
    const FolderRead backup = ReadSnapshotFolder(o.backup);
    const FolderRead changed = ReadSnapshotFolder(changedFolder);
    ASSERT_TRUE(backup.Ok());
    // Compared without a network record. The backup must equal a snapshot taken just before the
    // load.
    EXPECT_EQ(CompareContent(backup.content, changed.content, Options().key),
              std::vector<CompareRow>{});
}

TEST_F(SnapshotSimTest, ALoadCutShortSaysWhatIsOnTheDeviceAndItsBackupUndoesIt) {
    const std::string folder = Save();
    ChangeTen();
    const std::string changed = Save({2026, 3, 18, 12, 0, 1});
    const FolderRead f = ReadSnapshotFolder(folder);
    sdcard::CardJob job;
    const LoadPlan plan = PlanLoad(odi, f, Options(), job);
    ASSERT_TRUE(plan.Ok());
    // Two parameters and the characteristic line are answered, then the
    // device falls silent.
    Faults().linkDropAfter = static_cast<int>(Transport().Answered()) + 3;
    const LoadOutcome o = ApplyLoad(odi, f, plan, Options(), dir_.Path().string(), "test", job);
    EXPECT_FALSE(o.Complete());
    // With the link down, nothing could be read back afterwards.
    EXPECT_FALSE(o.readBack);
    ASSERT_GE(o.kinds.size(), 3u);
    EXPECT_EQ(o.kinds[0], (KindOutcome{Kind::kParameters, {"3815", "6050"}, {}}));
    EXPECT_EQ(o.kinds[1], (KindOutcome{Kind::kCharLines, {"4800"}, {}}));
    // The display kind is listed with both fields unwritten. Kinds after it may or may not be
    // listed, hence the GE check above.
    EXPECT_EQ(o.kinds[2], (KindOutcome{Kind::kDisplay, {}, {"Contrast", "Label"}}));
    EXPECT_EQ(Device().Parameters().Value(3815), 60);
    // 3020 keeps its changed value, and limitator 9 still holds 1234, because the load stopped
    // before reaching them.
    EXPECT_EQ(Device().Parameters().Value(3020), 40);  // not reached
    EXPECT_EQ(Device().Limitators().channels[9].limitA, 1234);

    // The device answers again: its backup loads it back to where it was.
    Faults().linkDropAfter = -1;
    // The fault is lifted and the link is marked connected again before the backup is loaded.
    odi.SetConnected(true);
    const FolderRead backup = ReadSnapshotFolder(o.backup);
    ASSERT_TRUE(backup.Ok());
    // The backup holds the changed state, so the undo plan writes back what the cut-short load
    // replaced.
    const LoadPlan undo = PlanLoad(odi, backup, Options(), job);
    ASSERT_TRUE(undo.Ok());
    EXPECT_TRUE(
        ApplyLoad(odi, backup, undo, Options(), dir_.Path().string(), "test", job).Complete());
    // After the undo, the device matches the snapshot taken before the load.
    EXPECT_EQ(DeviceAgainst(changed), std::vector<CompareRow>{});
}

TEST_F(SnapshotSimTest, TheStopFlagEndsALoadBetweenTwoWrites) {
    const std::string folder = Save();
    ChangeTen();
    const FolderRead f = ReadSnapshotFolder(folder);
    // The job bundles planning and applying with the same options, backup folder and name.
    SnapshotLoadJob job(f, Options(), dir_.Path().string(), "test");
    ASSERT_TRUE(job.Plan(odi));
    EXPECT_EQ(job.Changes().RowCount(), 10u);
    EXPECT_THAT(job.BackupPreview(), HasSubstr("KMC7710_0004711_DemoRig_"));
    // Stopping before Apply ends the load before its first write, yet the device is still read
    // back, so all ten rows remain.
    job.Stop();
    const LoadOutcome o = job.Apply(odi);
    EXPECT_TRUE(o.stopped);
    EXPECT_TRUE(o.readBack);  // what is on the device is still read
    EXPECT_EQ(o.remaining.size(), 10u);
    EXPECT_FALSE(job.Progress().running);
    // 3815 still holds its changed value, which proves nothing was written.
    EXPECT_EQ(Device().Parameters().Value(3815), 120);
}

TEST(SnapshotCompareTable, SortsNumbersAsNumbersAndCopiesRowsAsLines) {
    CompareTable t({{"limitators", "10", "limitA", "5", "6"},
                    {"limitators", "9", "label", "a\tb", "c"},
                    {"display", "label0", "Label", "x", "y\nz"}},
                   "Device", "Snapshot");
    // Item sorts numerically, so 9 comes before 10; the text item comes after the numbers.
    t.Sort(CompareTable::kItem, true);
    EXPECT_EQ(t.Cell(0, CompareTable::kItem), "9");
    EXPECT_EQ(t.Cell(1, CompareTable::kItem), "10");
    EXPECT_EQ(t.Cell(2, CompareTable::kItem), "label0");
    // Descending by kind. The two limitator rows keep their previous order, 9 before 10.
    t.Sort(CompareTable::kKind, false);
    EXPECT_EQ(t.Cell(0, CompareTable::kKind), "limitators");
    EXPECT_EQ(t.Cell(0, CompareTable::kItem), "9");  // stable
    // Copies rows 0 and 2 under a header of column titles. A tab or newline inside a cell becomes
    // a space, so each row stays on one tab-separated line.
    EXPECT_EQ(t.CopyText({0, 2}),
              "Kind\tItem\tField\tDevice\tSnapshot\n"
              "limitators\t9\tlabel\ta b\tc\n"
              "display\tlabel0\tLabel\tx\ty z\n");
    EXPECT_EQ(t.Title(CompareTable::kB), "Snapshot");
}

}  // namespace
}  // namespace mzt::snapshot
