// The window's snapshot jobs on the simulated controller, without a window:
// a load is written only when its offer is confirmed on the link it was
// made on, another serial number is asked about first, and the end message
// never calls a partial load complete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/DialogRules.h"
#include "shell_rig.h"
#include "sim/SimLimitators.h"
#include "sim/SimParameters.h"
#include "sim/SimSystem.h"
#include "snapshot/SnapshotModel.h"
#include "tests/support/SimWrites.h"
#include "tests/support/TempDir.h"

namespace mzt {
namespace {

using sdcard::CardOperationView;
using shell::SnapshotModel;

struct SnapshotRig : shelltest::ShellRig {
    test::TempDir dir{"mzt_snapmodel_"};
    std::vector<int> answers;  // to the device-side questions, in turn
    std::vector<std::string> asked;
    std::unique_ptr<SnapshotModel> model;

    SnapshotRig() {
        shell::SnapshotServices s;
        s.folder = dir.Path().string();
        s.tool = "test";
        s.message = [this](const std::string& text, int, int) {
            asked.push_back(text);
            if (answers.empty()) {
                return shell::kAnswerCancel;
            }
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        s.localNow = [] { return common::DateTime{2026, 3, 1, 12, 0, 0}; };
        model = std::make_unique<SnapshotModel>(*shell, s);
        EXPECT_TRUE(TickUntilConnected());
    }
    std::string Save() {
        model->Save();
        const CardOperationView& op = model->View().operation;
        EXPECT_EQ(op.outcome, CardOperationView::kCompleted) << op.message;
        return op.file;
    }
    void Change() {
        device.Parameters().Find(3815)->value = 120;
        device.Limitators().channels[9].limitA = 1234;
    }
    std::vector<std::string> WritesSince(size_t from) const {
        return test::Writes(device.Log(), from);
    }
};

TEST(SnapshotModel, AnOfferIsWrittenOnlyWhenConfirmedOnItsOwnLink) {
    struct Case {
        const char* name;
        // What happens to the open offer `ticket`; true when it is to be written.
        std::function<bool(SnapshotRig&, uint64_t ticket)> answer;
    };
    const std::vector<Case> cases = {
        {"confirmed",
         [](SnapshotRig& r, uint64_t t) {
             r.model->ConfirmLoad(t);
             return true;
         }},
        {"declined",
         [](SnapshotRig& r, uint64_t t) {
             r.model->DeclineLoad(t);
             r.model->ConfirmLoad(t);  // a late confirmation of a closed offer
             return false;
         }},
        {"another ticket",
         [](SnapshotRig& r, uint64_t t) {
             r.model->ConfirmLoad(t + 1);
             EXPECT_EQ(r.model->View().confirm, t);  // still open
             r.model->DeclineLoad(t);
             return false;
         }},
        {"link lost and back",
         [](SnapshotRig& r, uint64_t t) {
             r.wire.Faults().silent = true;
             r.Ticks(30);
             r.wire.Faults().silent = false;
             EXPECT_TRUE(r.TickUntilConnected(60));
             r.model->Refresh();
             EXPECT_EQ(r.model->View().confirm, 0u);
             r.model->ConfirmLoad(t);
             return false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotRig rig;
        const std::string folder = rig.Save();
        rig.Change();
        rig.model->PlanLoad(folder);
        const shell::SnapshotView& v = rig.model->View();
        ASSERT_NE(v.confirm, 0u) << v.operation.message;
        EXPECT_EQ(v.changes.size(), 2u);
        EXPECT_EQ(v.backup.rfind(rig.dir.Path().string(), 0), 0u) << v.backup;
        EXPECT_FALSE(rig.shell->Busy());
        const size_t before = rig.device.Log().size();
        const bool written = c.answer(rig, v.confirm);
        EXPECT_EQ(rig.WritesSince(before).empty(), !written);
        EXPECT_EQ(rig.device.Parameters().Find(3815)->value != 120, written);
        EXPECT_EQ(v.confirm, 0u);
        if (written) {
            EXPECT_EQ(v.operation.outcome, CardOperationView::kCompleted) << v.operation.message;
            EXPECT_EQ(v.operation.message.rfind("Snapshot load complete", 0), 0u);
        } else {
            EXPECT_NE(v.operation.message.find("nothing was written"), std::string::npos)
                << v.operation.message;
        }
        EXPECT_FALSE(rig.shell->Busy());
    }
}

TEST(SnapshotModel, AnotherSerialNumberIsAskedAboutBeforeAnythingIsOffered) {
    for (const int answer : {shell::kAnswerNo, shell::kAnswerYes}) {
        SCOPED_TRACE(answer);
        SnapshotRig rig;
        const std::string folder = rig.Save();
        rig.Change();
        rig.device.System().identity.serialNumber = "0004712";
        rig.answers = {answer};
        const size_t before = rig.device.Log().size();
        rig.model->PlanLoad(folder);
        ASSERT_EQ(rig.asked.size(), 1u);
        EXPECT_NE(rig.asked[0].find("replacement"), std::string::npos) << rig.asked[0];
        EXPECT_TRUE(rig.WritesSince(before).empty());
        EXPECT_EQ(rig.model->View().confirm != 0, answer == shell::kAnswerYes);
        if (answer == shell::kAnswerNo) {
            EXPECT_EQ(rig.model->View().operation.outcome, CardOperationView::kCancelled);
        }
    }
}

TEST(SnapshotModel, ADamagedSnapshotIsRefusedBeforeTheDeviceIsRead) {
    SnapshotRig rig;
    const std::string folder = rig.Save();
    std::filesystem::remove(std::filesystem::path(folder) / "LMTSCFG_SNAPSHOT.txt");
    const size_t before = rig.device.Log().size();
    rig.model->PlanLoad(folder);
    const CardOperationView& op = rig.model->View().operation;
    EXPECT_EQ(op.outcome, CardOperationView::kFailed);
    EXPECT_NE(op.message.find("LMTSCFG_SNAPSHOT.txt"), std::string::npos) << op.message;
    EXPECT_EQ(rig.model->View().confirm, 0u);
    EXPECT_EQ(rig.device.Log().size(), before);
    EXPECT_FALSE(rig.shell->Busy());
}

// A device that cannot be read whole ends each job at once, failed and
// naming what was not read, or cancelled when the user stopped it; nothing
// is written and the shell is free again.
TEST(SnapshotModel, AnUnreadDeviceEndsEachJobWithoutWriting) {
    constexpr uint8_t kCmdSys = 0x06;  // the device's identity
    const struct {
        const char* name;
        std::function<void(SnapshotModel&, const std::string& folder)> run;
        const char* failed;
        const char* cancelled;
    } jobs[] = {
        {"save", [](SnapshotModel& m, const std::string&) { m.Save(); },
         "Snapshot save failed: the device's identity cannot be read from the device; no "
         "snapshot written.",
         "Snapshot save cancelled; no snapshot written."},
        {"compare", [](SnapshotModel& m, const std::string& f) { m.Compare(f); },
         "Snapshot compare failed: the device's identity cannot be read from the device.",
         "Snapshot compare cancelled."},
        {"load", [](SnapshotModel& m, const std::string& f) { m.PlanLoad(f); },
         "Snapshot load failed: the device's identity cannot be read from the device; nothing "
         "was written.",
         "Snapshot load cancelled; nothing was written."},
    };
    for (const auto& job : jobs) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string(job.name) + (stop ? ", stopped" : ", refused"));
            SnapshotRig rig;
            const std::string folder = rig.Save();
            const size_t before = rig.device.Log().size();
            if (stop) {
                // Stop is pressed while the device is read: at its first
                // transaction and every one after.
                rig.odi.SetTickSource([&rig] {
                    rig.shell->RequestStop();
                    return static_cast<uint32_t>(rig.clock.NowMs());
                });
            } else {
                rig.wire.Faults().refuse = {{kCmdSys, 0x0000}};
            }
            job.run(*rig.model, folder);
            const CardOperationView& op = rig.model->View().operation;
            EXPECT_EQ(op.outcome,
                      stop ? CardOperationView::kCancelled : CardOperationView::kFailed);
            EXPECT_EQ(op.message, stop ? job.cancelled : job.failed);
            EXPECT_EQ(rig.WritesSince(before), std::vector<std::string>{});
            EXPECT_EQ(rig.model->View().confirm, 0u);
            EXPECT_FALSE(rig.shell->Busy());
        }
    }
}

TEST(SnapshotModel, OnlyAWholeVerifiedLoadIsCalledComplete) {
    using snapshot::Kind;
    snapshot::LoadOutcome whole;
    whole.backup = "/b/KMC_1";
    whole.readBack = true;
    whole.kinds = {{Kind::kParameters, {"3815"}, {}}};
    snapshot::LoadOutcome stopped = whole;
    stopped.stopped = true;
    stopped.kinds = {{Kind::kParameters, {"3815"}, {"3020"}}};
    snapshot::LoadOutcome unread = whole;
    unread.readBack = false;
    snapshot::LoadOutcome differs = whole;
    differs.remaining = {{"limitators", "9", "limitA", "1234", "0"}};
    snapshot::LoadOutcome noBackup;
    noBackup.error = "Config/ cannot be written";
    const struct {
        const char* name;
        const snapshot::LoadOutcome& outcome;
        std::vector<std::string> says;
    } cases[] = {
        {"whole", whole, {"Snapshot load complete", "/b/KMC_1"}},
        {"stopped",
         stopped,
         {"incomplete", "Written parameters: 3815", "Not written parameters: 3020", "/b/KMC_1"}},
        {"not read back", unread, {"incomplete", "could not be read back"}},
        {"still differs", differs, {"incomplete", "Still differs: limitators 9 limitA"}},
        {"no backup", noBackup, {"failed", "nothing was written"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = shell::LoadEndText(c.outcome);
        for (const std::string& piece : c.says) {
            EXPECT_NE(text.find(piece), std::string::npos) << text;
        }
        EXPECT_EQ(text.find("complete") != std::string::npos &&
                      text.find("incomplete") == std::string::npos,
                  c.outcome.Complete())
            << text;
    }
}

}  // namespace
}  // namespace mzt
