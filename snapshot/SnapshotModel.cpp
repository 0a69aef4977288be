/*
 * Runs the window's snapshot jobs (save, compare, load) against the shell and publishes their
 * state as a SnapshotView, bumping its revision on every change. Each job goes Begin, then its
 * reads and writes through the shared Job, which forwards stop and progress to the shell and
 * mirrors progress into view_.operation, then End, which logs, sounds and releases the shell's
 * busy state. A load stops halfway: PlanLoad leaves an offer numbered by a ticket and tied to the
 * current link, and only ConfirmLoad with that ticket writes. DeclineLoad, or a change of link
 * seen by Refresh or ConfirmLoad, drops the offer.
 */
#include "snapshot/SnapshotModel.h"

#include <algorithm>

#include "link/ParameterAccess.h"
#include "shell/DialogRules.h"
#include "snapshot/SnapshotModels.h"

namespace mzt::shell {

namespace {

// Joins the items with single spaces and no trailing space, so {"3", "7"} gives "3 7" and an empty
// list gives "".
std::string Items(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& i : items) {
        text += (text.empty() ? "" : " ") + i;
    }
    return text;
}

// Joins the error texts with "\r", the line break the end messages use; the dialogs turn it into a
// newline.
std::string ErrorsText(const std::vector<snapshot::SnapshotError>& errors) {
    std::string text;
    for (const snapshot::SnapshotError& e : errors) {
        text += (text.empty() ? "" : "\r") + snapshot::SnapshotErrorText(e);
    }
    return text;
}

}  // namespace

// The shell's stop flag and progress display, and the job's own progress.
class SnapshotModel::Job : public sdcard::CardJob {
  public:
    // Every snapshot job, including each load through LoadJob, reports through this one instance,
    // so view_.operation always shows the job now running.
    Job(Shell& shell, SnapshotModel& model) : shell_(shell), model_(model) {}
    bool Stopping() override { return shell_.StopRequested(); }
    void Log(const std::string& line) override { shell_.LogLine(line); }
    // Resets the mirrored count to 0 of `maximum` and publishes at once, so the progress dialog
    // shows the new phase before its first step arrives.
    void ProgressBegin(const std::string& title, int64_t maximum) override {
        shell_.ProgressBegin(title, maximum);
        sdcard::CardOperationView& op = model_.view_.operation;
        op.total = maximum;
        op.done = 0;
        model_.Changed();
        shell_.Publish();
    }
    // The shown count is capped at the total: position 45 with a total of 40 is shown as 40 of 40.
    void ProgressStep(int64_t position) override {
        sdcard::CardOperationView& op = model_.view_.operation;
        op.done = std::min(position, op.total);
        model_.Changed();
        shell_.ProgressStep(position);
    }
    void ProgressEnd() override { shell_.ProgressEnd(); }

  private:
    Shell& shell_;
    SnapshotModel& model_;
};

// A load driven by the same flag and progress.
class SnapshotModel::LoadJob : public snapshot::SnapshotLoadJob {
  public:
    // Overrides every CardJob hook and forwards it to the model's Job, so a load stops on the
    // shell's stop request and reports progress into view_.operation rather than into the base
    // class's own stop flag and locked progress state.
    LoadJob(Job& job, snapshot::FolderRead read, snapshot::LoadOptions options,
            std::string backupParent, std::string tool)
        : SnapshotLoadJob(std::move(read), std::move(options), std::move(backupParent),
                          std::move(tool)),
          job_(job) {}
    bool Stopping() override { return job_.Stopping(); }
    void Log(const std::string& line) override { job_.Log(line); }
    void ProgressBegin(const std::string& title, int64_t maximum) override {
        job_.ProgressBegin(title, maximum);
    }
    void ProgressStep(int64_t position) override { job_.ProgressStep(position); }
    void ProgressEnd() override { job_.ProgressEnd(); }

  private:
    Job& job_;
};

SnapshotModel::SnapshotModel(Shell& shell, SnapshotServices services)
    : shell_(shell), services_(std::move(services)), job_(std::make_unique<Job>(shell, *this)) {}

SnapshotModel::~SnapshotModel() = default;

bool SnapshotModel::Available() const {
    // A job needs the UI connection, an idle shell and no quit in progress; Refresh and Begin also
    // refuse while a load offer is open.
    return shell_.UiConnected() && !shell_.Busy() && !shell_.Quitting();
}

void SnapshotModel::Refresh() {
    // An open offer is tied to the link it was planned on; a different link id means a reconnect,
    // so the offer is dropped before anything can be confirmed.
    if (view_.confirm != 0 && shell_.WatchLink() != loadLink_) {
        DropOffer("the connection to the device was lost; nothing was written");
    }
    const bool available = Available() && view_.confirm == 0;
    // The revision is bumped only when the flag actually changes, so publishing before every
    // update does not republish an unchanged view.
    if (available != view_.available) {
        view_.available = available;
        Changed();
    }
}

bool SnapshotModel::Begin(const std::string& name) {
    // Refuses with a note and a key sound, and leaves the shell's busy state alone; the caller
    // must then return without calling End.
    if (!Available() || view_.confirm != 0) {
        shell_.ShowNote(name + ": no device connected, or another operation runs");
        shell_.PlaySound(kSndKey);
        return false;
    }
    // From here on the shell is busy until End (or, for a load offer, until PlanLoad releases it),
    // so every path after a successful Begin must reach one of those.
    shell_.BusyBegin();
    sdcard::CardOperationView& op = view_.operation;
    op.running = true;
    op.name = name;
    op.done = 0;
    op.total = 0;
    op.timeLeft.clear();
    op.outcome = sdcard::CardOperationView::kNone;
    op.message.clear();
    op.file.clear();
    // Marked unavailable at once so the menu greys out before the next Refresh.
    view_.available = false;
    Changed();
    shell_.Publish();
    return true;
}

void SnapshotModel::End(int outcome, const std::string& message, const std::string& file) {
    sdcard::CardOperationView& op = view_.operation;
    op.running = false;
    op.outcome = outcome;
    op.message = message;
    op.file = file;
    // `ends` counts finished jobs; the menu compares it with the count it last drew to know that a
    // new end message is waiting to be shown.
    ++op.ends;
    shell_.LogLine(message);
    shell_.SoundResult(outcome == sdcard::CardOperationView::kCompleted);
    shell_.BusyEnd();
    Changed();
}

bool SnapshotModel::ReadFolder(const std::string& folder, snapshot::FolderRead& read) {
    // A refused folder ends the job as failed with every error on its own line, before the device
    // is touched.
    read = snapshot::ReadSnapshotFolder(folder);
    if (read.Ok()) {
        return true;
    }
    End(sdcard::CardOperationView::kFailed, view_.operation.name +
                                                " refused, nothing was read or written:\r" +
                                                ErrorsText(read.errors));
    return false;
}

snapshot::LoadOptions SnapshotModel::Options(bool otherDevice) const {
    snapshot::LoadOptions o;
    o.userLevel = shell_.UserLevel();
    // The user level is passed both as is and as its access-level word.
    o.accessLevel = pages::AccessLevelWord(shell_.UserLevel());
    o.otherDevice = otherDevice;
    o.key = services_.key;
    return o;
}

std::unique_ptr<SnapshotModel::LoadJob> SnapshotModel::MakeLoadJob(const snapshot::FolderRead& read,
                                                                   bool otherDevice) {
    return std::make_unique<LoadJob>(*job_, read, Options(otherDevice), services_.folder,
                                     services_.tool);
}

// Returns true when the device read is whole; otherwise it ends the job and the caller just
// returns.
bool SnapshotModel::EndUnlessRead(const snapshot::DeviceRead& read, const std::string& what,
                                  const std::string& consequence) {
    if (read.Ok()) {
        return true;
    }
    // A shell stop request during the read makes this a cancel rather than a failure, so the
    // message does not blame the device.
    if (shell_.StopRequested()) {
        End(sdcard::CardOperationView::kCancelled,
            "Snapshot " + what + " cancelled" + consequence + ".");
    } else {
        End(sdcard::CardOperationView::kFailed, "Snapshot " + what + " failed: " + read.failed +
                                                    " cannot be read from the device" +
                                                    consequence + ".");
    }
    return false;
}

void SnapshotModel::Save() {
    if (!Begin("Snapshot save")) {
        return;
    }
    const snapshot::DeviceRead read =
        snapshot::ReadDeviceState(shell_.Odi(), shell_.UserLevel(), *job_);
    if (!EndUnlessRead(read, "save", "; no snapshot written")) {
        return;
    }
    const snapshot::SaveResult saved =
        snapshot::SaveDeviceState(services_.folder, read.state, services_.key, shell_.UserLevel(),
                                  services_.tool, services_.localNow());
    // A non-empty error text is the only failure signal from the save.
    if (!saved.error.empty()) {
        End(sdcard::CardOperationView::kFailed,
            "Snapshot save failed: " + saved.error + "; no snapshot written.");
        return;
    }
    shell_.ShowNote("Snapshot saved: " + saved.path);
    End(sdcard::CardOperationView::kCompleted, "Snapshot saved in " + saved.path, saved.path);
}

void SnapshotModel::Compare(const std::string& folder) {
    if (!Begin("Snapshot compare")) {
        return;
    }
    // The folder is read and checked before the device, so a bad snapshot fails without any device
    // traffic.
    snapshot::FolderRead snap;
    if (!ReadFolder(folder, snap)) {
        return;
    }
    const snapshot::DeviceRead read =
        snapshot::ReadDeviceState(shell_.Odi(), shell_.UserLevel(), *job_);
    if (!EndUnlessRead(read, "compare", "")) {
        return;
    }
    const snapshot::ContentRead device =
        snapshot::ContentOf(snapshot::FilesOf(read.state, services_.key, {}));
    view_.compareRows = snapshot::CompareContent(device.content, snap.content, services_.key,
                                                 read.state.net.record);
    view_.compareFolder = folder;
    const snapshot::Manifest& m = snap.manifest;
    const link::SYST_DATA& s = read.state.system;
    view_.compareNote.clear();
    // A different device type or serial number does not stop the comparison; it only adds a note
    // above the table.
    if (m.deviceType != s.deviceType || m.serialNumber != s.serialNumber) {
        view_.compareNote = "The snapshot is of " + m.deviceType + " " + m.serialNumber +
                            "; this device is " + s.deviceType + " " + s.serialNumber + ".";
    }
    // Bumped whether or not rows differ, so the menu opens a new table for every finished compare,
    // including an empty one.
    ++view_.compares;
    const size_t n = view_.compareRows.size();
    // For example 1 row gives "Snapshot compare: 1 difference." and 3 rows give "... 3
    // differences."
    End(sdcard::CardOperationView::kCompleted,
        n == 0 ? std::string("Snapshot compare: no differences.")
               : "Snapshot compare: " + std::to_string(n) +
                     (n == 1 ? " difference." : " differences."));
}

void SnapshotModel::PlanLoad(const std::string& folder) {
    if (!Begin("Snapshot load")) {
        return;
    }
    snapshot::FolderRead snap;
    if (!ReadFolder(folder, snap)) {
        return;
    }
    // The first plan assumes the same device; a refusal only because of another serial number is
    // asked about below.
    std::unique_ptr<LoadJob> job = MakeLoadJob(snap, false);
    bool planned = job->Plan(shell_.Odi());
    if (!planned && job->PlanOf().before.Ok() && job->PlanOf().otherSerial) {
        // Another serial number: the user says whether this is a
        // replacement device before anything is offered.
        const std::string question = ErrorsText(job->PlanOf().errors) +
                                     "\r\rIs this device a replacement for the one the "
                                     "snapshot was taken from? Load the snapshot onto it?";
        // With no message service the answer is kAnswerCancel, so a replacement device is never
        // accepted without a question.
        const int answer = services_.message
                               ? services_.message(question, kMsgConfirmation, kBtnYes | kBtnNo)
                               : kAnswerCancel;
        if (answer != kAnswerYes) {
            End(sdcard::CardOperationView::kCancelled,
                "Snapshot load cancelled; nothing was written.");
            return;
        }
        // A fresh job is planned with otherDevice set; the first job and its plan are discarded.
        job = MakeLoadJob(snap, true);
        planned = job->Plan(shell_.Odi());
    }
    const snapshot::LoadPlan& plan = job->PlanOf();
    // Checked after the replan, so a device read failing in either plan ends the job as failed or
    // cancelled before refusals are reported.
    if (!EndUnlessRead(plan.before, "load", "; nothing was written")) {
        return;
    }
    if (!planned) {
        End(sdcard::CardOperationView::kFailed,
            "Snapshot load refused, nothing was written:\r" + ErrorsText(plan.errors));
        return;
    }
    // Identical content ends as completed without an offer, so no confirmation is shown.
    if (plan.changes.empty()) {
        End(sdcard::CardOperationView::kCompleted,
            "Snapshot load: the device already holds the snapshot; nothing was written.");
        return;
    }
    view_.loadFolder = folder;
    view_.changes = plan.changes;
    view_.backup = job->BackupPreview();
    view_.warnings = plan.warnings;
    // Tickets start at 1 and only grow, so 0 keeps meaning "no offer" and an answer to an older
    // offer never matches a newer one.
    view_.confirm = ++tickets_;
    // The link id recorded here is what Refresh and ConfirmLoad compare against.
    loadLink_ = shell_.WatchLink();
    load_ = std::move(job);
    // The question is the window's; the shell is free meanwhile, but no
    // other snapshot job starts until it is answered.
    sdcard::CardOperationView& op = view_.operation;
    // Unlike End, `ends` is not counted up here, so no end notice appears; the menu shows the
    // confirmation table instead.
    op.running = false;
    shell_.BusyEnd();
    Changed();
}

// Ends an open offer as cancelled without touching the device; the shell's busy state was already
// released by PlanLoad, so BusyEnd is not called here.
void SnapshotModel::DropOffer(const std::string& why) {
    view_.confirm = 0;
    view_.changes.clear();
    load_.reset();
    sdcard::CardOperationView& op = view_.operation;
    op.outcome = sdcard::CardOperationView::kCancelled;
    op.message = "Snapshot load cancelled: " + why + ".";
    op.file.clear();
    // Counted up so the menu shows the cancel message as an end notice.
    ++op.ends;
    shell_.LogLine(op.message);
    Changed();
}

void SnapshotModel::DeclineLoad(uint64_t ticket) {
    // Ticket 0 never names an offer, and any ticket other than the open one is ignored.
    if (ticket == 0 || ticket != view_.confirm) {
        return;
    }
    DropOffer("nothing was written");
}

void SnapshotModel::ConfirmLoad(uint64_t ticket) {
    if (ticket == 0 || ticket != view_.confirm) {
        return;
    }
    // The link is checked again at confirmation, since a reconnect between the last Refresh and
    // this call would otherwise write using a plan from the previous connection.
    if (shell_.WatchLink() != loadLink_ || !shell_.UiConnected()) {
        DropOffer("the connection to the device was lost; nothing was written");
        return;
    }
    std::unique_ptr<LoadJob> job = std::move(load_);
    // The offer is cleared before Begin, because Begin refuses while an offer is open.
    view_.confirm = 0;
    view_.changes.clear();
    if (!Begin("Snapshot load")) {
        return;
    }
    const snapshot::LoadOutcome outcome = job->Apply(shell_.Odi());
    // A complete outcome ends as completed, a stopped one as cancelled, anything else as failed;
    // the backup path becomes the operation's file.
    End(outcome.Complete() ? sdcard::CardOperationView::kCompleted
        : outcome.stopped  ? sdcard::CardOperationView::kCancelled
                           : sdcard::CardOperationView::kFailed,
        LoadEndText(outcome), outcome.backup);
    if (!outcome.backup.empty()) {
        shell_.ShowNote("Snapshot backup: " + outcome.backup);
    }
}

std::string LoadEndText(const snapshot::LoadOutcome& o) {
    // An error text means the load stopped before writing, so the message says nothing was
    // written.
    if (!o.error.empty()) {
        return "Snapshot load failed: " + o.error + "; nothing was written.";
    }
    if (o.Complete()) {
        return "Snapshot load complete: the device holds the snapshot (read back).\rThe device "
               "as it was before is in " +
               o.backup;
    }
    // A partial load lists, per kind, what was written and what was not, then what still differs
    // on read-back, so the user can see the device's actual state.
    std::string text =
        o.stopped ? "Snapshot load cancelled, incomplete:" : "Snapshot load incomplete:";
    for (const snapshot::KindOutcome& k : o.kinds) {
        const std::string kind = snapshot::InfoOf(k.kind).name;
        if (!k.written.empty()) {
            text += "\rWritten " + kind + ": " + Items(k.written);
        }
        if (!k.notWritten.empty()) {
            text += "\rNot written " + kind + ": " + Items(k.notWritten);
        }
    }
    // Without a read-back only the written items are known to be on the device; the remaining list
    // is not used.
    if (o.readBack) {
        for (const snapshot::CompareRow& r : o.remaining) {
            text += "\rStill differs: " + r.kind + " " + r.item + " " + r.field + " (device " +
                    r.a + ", snapshot " + r.b + ")";
        }
    } else {
        text +=
            "\rThe device could not be read back: it holds the written items; the others "
            "are not known to be there.";
    }
    text += "\rThe device as it was before is in " + o.backup + " (load it to go back).";
    return text;
}

}  // namespace mzt::shell
