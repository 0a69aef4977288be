// The window's snapshot jobs without the widgets: save the device into a
// new snapshot, compare it with one, load one (plan, confirmation, writes).
// Every action runs on the device thread; the window draws View() and
// posts the actions.
//
// A load is two steps: PlanLoad reads the device and checks the snapshot
// whole, then offers the changes and the backup's path for confirmation
// (View().confirm names the offer); ConfirmLoad writes, DeclineLoad drops
// the offer. An offer belongs to the link it was made on: when that link
// is lost the offer is dropped and nothing is written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ethernet/NetConfig.h"
#include "sdcard/SdCardPage.h"
#include "shell/Shell.h"
#include "snapshot/Snapshot.h"

namespace mzt::snapshot {
class SnapshotLoadJob;
}

namespace mzt::shell {

struct SnapshotServices {
    // Where new snapshots and the backups of loads go.
    std::string folder;
    // The program's version line, for the manifest.
    std::string tool;
    ethernet::ScrambleKey key;
    // A question on the device thread: text (8-bit), kind and buttons; the
    // answer (shell/DialogRules.h). Unset: every question is declined.
    std::function<int(const std::string& text, int kind, int buttons)> message;
    std::function<common::DateTime()> localNow = common::LocalNow;
};

struct SnapshotView {
    // The running job and how the last one ended.
    sdcard::CardOperationView operation;
    // A device and the shell free for a job.
    bool available = false;

    // The last comparison: counted up each time one ends with a table.
    uint64_t compares = 0;
    std::string compareFolder;
    std::vector<snapshot::CompareRow> compareRows;
    std::string compareNote;  // the snapshot is of another device

    // The load offered for confirmation; 0: none open.
    uint64_t confirm = 0;
    std::string loadFolder;
    std::vector<snapshot::CompareRow> changes;
    std::string backup;
    std::vector<std::string> warnings;

    uint64_t revision = 0;
};

class SnapshotModel {
  public:
    SnapshotModel(Shell& shell, SnapshotServices services);
    ~SnapshotModel();

    const SnapshotView& View() const { return view_; }
    uint64_t Revision() const { return view_.revision; }

    // Takes the shell's state (connected, busy) and drops an offer whose
    // link is gone. Called before every publication.
    void Refresh();

    void Save();
    void Compare(const std::string& folder);
    void PlanLoad(const std::string& folder);
    // Writes the offer `ticket`; nothing when it is no longer the open one.
    void ConfirmLoad(uint64_t ticket);
    void DeclineLoad(uint64_t ticket);

  private:
    class Job;
    class LoadJob;
    bool Available() const;
    // False (and said) when no job may start now.
    bool Begin(const std::string& name);
    void End(int outcome, const std::string& message, const std::string& file = {});
    bool ReadFolder(const std::string& folder, snapshot::FolderRead& read);
    // Ends the job "Snapshot <what> ..." when `read` did not arrive whole:
    // cancelled when the user stopped it, else failed naming what was not
    // read; `consequence` ("; nothing was written") closes either message.
    bool EndUnlessRead(const snapshot::DeviceRead& read, const std::string& what,
                       const std::string& consequence);
    snapshot::LoadOptions Options(bool otherDevice) const;
    std::unique_ptr<LoadJob> MakeLoadJob(const snapshot::FolderRead& read, bool otherDevice);
    void DropOffer(const std::string& why);
    void Changed() { ++view_.revision; }

    Shell& shell_;
    SnapshotServices services_;
    SnapshotView view_;
    std::unique_ptr<Job> job_;
    std::unique_ptr<LoadJob> load_;
    uint64_t loadLink_ = 0;
    uint64_t tickets_ = 0;
};

// The end message of a load: what is on the device now.
std::string LoadEndText(const snapshot::LoadOutcome& outcome);

}  // namespace mzt::shell
