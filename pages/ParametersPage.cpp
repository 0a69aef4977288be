/*
 * Keeps the Parameters page's model, apart from its widget. It reads the device's exposed
 * parameters and characteristic lines into a tree, fills a detail panel for the chosen object,
 * writes values and point tables back, and shows the object again when the device reports a
 * change. Hooks() binds Enter, Leave, Cycle and Clear for the page scheduler. Cycle builds the
 * tree while it is empty and the link is open; after that it polls the change reports for the
 * shown key's range. ShowObject is the common last step: each write path ends by calling it to
 * read the device again. View() hands the widget a snapshot, sharing one copy of the tree until
 * treeRevision_ moves.
 */
#include "pages/ParametersPage.h"

#include <algorithm>
#include <cstdio>

#include "common/Format.h"
#include "common/Sound.h"
#include "common/TaggedFile.h"
#include "common/ThreadRole.h"
#include "link/CommandsTables.h"
#include "shell/DialogRules.h"

namespace mzt::pages {

using namespace mzt::link;

namespace {

// Returns the first child of the first top-level group ("Parameters"), or null when either level
// is empty.
const TreeNode* FirstUnderParameters(const TreeNode& root) {
    if (root.children.empty() || root.children[0].children.empty()) {
        return nullptr;
    }
    return &root.children[0].children[0];
}

// Counts every descendant but not the node itself. A root with two groups and three objects under
// the first gives 2 + 3 = 5.
size_t CountNodes(const TreeNode& node) {
    size_t n = 0;
    for (const TreeNode& child : node.children) {
        n += 1 + CountNodes(child);
    }
    return n;
}

}  // namespace

ParametersPage::ParametersPage(shell::Shell& shell, ProcessEvents processEvents,
                               MenuEnable findMenu)
    : shell_(shell), processEvents_(std::move(processEvents)), findMenu_(std::move(findMenu)) {}

shell::PageHooks ParametersPage::Hooks() {
    shell::PageHooks hooks;
    // Each hook captures this, so the page must outlive the hooks it hands out.
    hooks.enter = [this] { Enter(); };
    hooks.leave = [this] { Leave(); };
    hooks.cycle = [this] { Cycle(); };
    hooks.clear = [this] { Clear(); };
    return hooks;
}

bool ParametersPage::LinkOpen() const {
    return shell_.Odi().Opened() && shell_.Odi().Connected();
}

void ParametersPage::Enter() {
    MZT_DEVICE_SIDE();
    buildFailed_ = false;
    // Resetting buildFailed_ lets the next Cycle try a refused build again. With an empty tree,
    // the group key clears both panels and the selection. Otherwise the selected object is read
    // afresh.
    ShowObject(TreeEmpty() ? kGroupKey : selectedKey_);
    if (findMenu_) {
        findMenu_(true);
    }
}

void ParametersPage::Leave() {
    if (findMenu_) {
        findMenu_(false);
    }
}

void ParametersPage::Clear() {
    buildFailed_ = false;
    tree_ = TreeNode{};
    selectedKey_ = kGroupKey;
    // The new revision makes View() copy the tree again and tells the widget to rebuild it.
    ++treeRevision_;
    ShowObject(kGroupKey);
}

void ParametersPage::Cycle() {
    MZT_DEVICE_SIDE();
    // building_ is set for the whole of BuildObjectTree. A refresh reached during the build
    // therefore starts no second build and reads no change reports.
    if (building_) {
        return;
    }
    if (TreeEmpty() && LinkOpen()) {
        if (!buildFailed_) {
            BuildObjectTree();
        }
        return;
    }
    Odi& odi = shell_.Odi();
    bool changed = false;
    // Key ranges: [kParameterKeyBase, kCharLineKeyBase) are parameters, [kCharLineKeyBase,
    // kErrorKeyBase) are characteristic lines, and anything from kErrorKeyBase up uses the error
    // and event reports. A report of 0xFFFF means no change.
    if (shownKey_ >= kParameterKeyBase && shownKey_ < kCharLineKeyBase) {
        changed = ParmChanged(odi) != 0xFFFF;
    } else if (shownKey_ >= kCharLineKeyBase && shownKey_ < kErrorKeyBase) {
        changed = CharChanged(odi) != 0xFFFF;
    } else if (shownKey_ >= kErrorKeyBase) {
        // The two reports are asked into separate constants, so || cannot skip the event query
        // when errors already changed.
        const bool errors = ErroChanged(odi) != 0xFFFF;
        const bool events = EventChanged(odi) != 0xFFFF;
        changed = errors || events;
    }
    // A negative key (a group or nothing) has no object to read again.
    if (changed && LinkOpen() && shownKey_ >= 0) {
        // Follow the object shown, which is also the one written to.
        ShowObject(shownKey_);
    }
}

void ParametersPage::BuildObjectTree() {
    MZT_DEVICE_SIDE();
    Odi& odi = shell_.Odi();
    building_ = true;
    // building_ is published before the device is asked, so the widget can show the build in
    // progress.
    Changed();
    // Built aside and taken over only when complete, so that a disconnect
    // during the build (which clears the page) leaves nothing half made.
    TreeNode root;
    bool complete = false;
    {
        const shell::BusyScope busy(shell_);
        // Looks only at the result of the latest request, so it must be called straight after each
        // one.
        const auto answered = [&odi] { return odi.OdiLastResult() == kOdiOk; };
        const uint32_t parms = ParmCount(odi);
        // If either count request is not answered, countsRead is false and the && at 154 skips
        // every object read.
        bool countsRead = answered();
        const uint32_t lines = CharCount(odi);
        countsRead = countsRead && answered();
        ErroCount(odi);  // asked as the device expects, not used here
        // The tag and the sum are only logged; the build goes on.
        if (parms + lines > 9999) {
            shell_.LogLine(std::string(kTooManyObjectsTag) + std::to_string(parms + lines));
        }
        const int64_t total = static_cast<int64_t>(parms) + lines;
        shell_.ProgressBegin("Reading", total > 0 ? total - 1 : 0);

        // Reads `count` objects and puts the exposed ones into `group`; false
        // when a read was refused, the link closed or the program is ending
        // before the last one.
        auto readGroup = [&](TreeNode& group, uint32_t count, uint32_t progressFrom,
                             int32_t keyBase, auto read, auto exposed) {
            for (uint32_t i = 0; i < count; ++i) {
                // Checked before each read, so a stop request or a lost link ends the group
                // without another request.
                if (!LinkOpen() || shell_.StopRequested()) {
                    return false;
                }
                shell_.ProgressStep(progressFrom + i);
                const auto object = read(static_cast<uint16_t>(i));
                // Checked after the read: the link went during it, the device refused, or the
                // reply was short.
                if (!LinkOpen() || !answered() || object.read.Short()) {
                    return false;
                }
                // Hidden objects still use up an index and a progress step. The key keyBase + i
                // keeps the device index, and ShowObject later takes it from the low 16 bits.
                if (exposed(object.code)) {
                    InsertTreeName(group, object.name, keyBase + static_cast<int32_t>(i));
                }
                if (processEvents_) {
                    processEvents_();
                }
            }
            SortTree(group);
            return true;
        };
        // The group order is fixed: FirstUnderParameters relies on Parameters being child 0.
        root.children.push_back(TreeNode{"Parameters", kGroupKey, {}});
        root.children.push_back(TreeNode{"Charlines", kGroupKey, {}});
        // The && short-circuits, so characteristic lines are read only after every parameter was
        // read.
        complete = countsRead &&
                   readGroup(
                       root.children[0], parms, 0, kParameterKeyBase,
                       [&odi](uint16_t i) { return ParmRead(odi, i); }, IsExposedParameter) &&
                   readGroup(
                       root.children[1], lines, parms, kCharLineKeyBase,
                       [&odi](uint16_t i) { return CharRead(odi, i); }, IsExposedCharLine);
        // Runs whether or not the build was complete, before the busy scope ends.
        shell_.ProgressEnd();
    }
    building_ = false;
    if (!complete) {
        // A refusal is tried again when the page is entered next, not on
        // every refresh; a lost link clears the page and the first refresh
        // after the reconnect builds afresh.
        buildFailed_ = LinkOpen();
        // Publishes building_ as false; the old tree stays untouched.
        Changed();
        return;
    }
    // The only place where a build replaces tree_.
    tree_ = std::move(root);
    ++treeRevision_;
    Changed();
    // More than 2 means more objects than the two group nodes. A tree holding only characteristic
    // lines passes this test, but FirstUnderParameters then returns null and nothing is selected.
    if (CountNodes(tree_) > 2) {
        const TreeNode* first = FirstUnderParameters(tree_);
        if (first != nullptr) {
            if (LinkOpen()) {
                // The widget serves each increase once and then takes the focus to the tree.
                ++focusRequests_;
            }
            // A group node as first child is selected without a device read. An object is read and
            // selected through ShowObject.
            if (first->key == kGroupKey) {
                selectedKey_ = kGroupKey;
                firstSelected_ = true;
            } else {
                ShowObject(first->key);
            }
        }
    }
}

ParametersView ParametersPage::View() const {
    // treeCopyRevision_ starts at ~0, so the first call always copies. After that, views share one
    // immutable copy until the tree changes.
    if (!treeCopy_ || treeCopyRevision_ != treeRevision_) {
        treeCopy_ = std::make_shared<const TreeNode>(tree_);
        treeCopyRevision_ = treeRevision_;
    }
    ParametersView v;
    v.tree = treeCopy_;
    v.treeRevision = treeRevision_;
    v.revision = revision_;
    v.building = building_;
    v.selectedKey = selectedKey_;
    v.firstSelected = firstSelected_;
    v.parameter = parameter_;
    v.line = line_;
    v.focusRequests = focusRequests_;
    return v;
}

bool ParametersPage::ShowObject(int32_t key) {
    Odi& odi = shell_.Odi();
    bool parameterFilled = false;
    bool lineFilled = false;
    if (key >= kParameterKeyBase && key < kCharLineKeyBase) {
        // The device index is the key's low 16 bits. It is checked against a fresh count, so a
        // stale key after a device change shows nothing.
        const uint32_t index = static_cast<uint32_t>(key) & 0xFFFF;
        if (index < ParmCount(odi)) {
            const Reply<PARM_DATA> d = ParmRead(odi, static_cast<uint16_t>(index));
            if (LinkOpen() && !d.read.Short()) {
                ParameterPanel p;
                p.shown = true;
                p.code = common::IntText(d.code, 4, true);
                p.name = d.name;
                p.description = d.description;
                p.unit = d.unit;
                p.value = std::to_string(d.value);
                p.range = std::to_string(d.minimum) + "..." + std::to_string(d.maximum);
                p.minimum = d.minimum;
                p.maximum = d.maximum;
                p.defaultValue = std::to_string(d.defaultValue);
                // The target edit is reset to the value in force, which drops any typed but unsent
                // target.
                p.target = std::to_string(d.value);
                p.protectedShown = (d.flags & kParmFlagProtected) != 0;
                p.unsinkableShown = (d.flags & kParmFlagUnsinkable) != 0;
                p.defaultShown = d.value == d.defaultValue;
                // Protected parameters can be changed only from user level 3 on; ChangeSelected
                // enforces the same rule.
                p.buttonsEnabled = !(p.protectedShown && shell_.UserLevel() < 3);
                if (shell_.UserLevel() >= 3) {
                    char extras[96];
                    // snprintf cuts the text to the 96-byte buffer if the numbers run long.
                    std::snprintf(extras, sizeof extras,
                                  "idx=<%04u> aix=<%04u> adr=<0x%04X> flags=<%02X>", index,
                                  d.arrayIndex, d.address, d.flags);
                    p.extras = extras;
                }
                parameter_ = p;
                parameterFilled = true;
            }
        }
        // Cleared even when the read failed, so no stale red target survives a change of object.
        parameter_.targetChanged = false;
    } else if (key >= kCharLineKeyBase && key < kErrorKeyBase) {
        const uint32_t index = static_cast<uint32_t>(key) & 0xFFFF;
        if (index < CharCount(odi)) {
            const Reply<CHAR_DATA> c = CharRead(odi, static_cast<uint16_t>(index));
            if (LinkOpen() && !c.read.Short()) {
                CharLinePanel l;
                l.shown = true;
                l.code = common::IntText(c.code, 4, true);
                l.name = c.name;
                l.description = c.description;
                l.unit = c.unit;
                l.points = "Points=" + std::to_string(c.pointsInUse) + "(" +
                           std::to_string(c.maximumPoints) + ")";
                l.protectedShown = (c.flags & kCharFlagProtected) != 0;
                l.unsinkableShown = (c.flags & kCharFlagUnsinkable) != 0;
                l.defaultShown = CharIsDefault(c);
                l.buttonsEnabled = !(l.protectedShown && shell_.UserLevel() < 3);
                l.capacity = c.maximumPoints;
                // There is one cell pair for every slot up to the capacity, including slots beyond
                // pointsInUse.
                l.cells.reserve(c.maximumPoints);
                for (uint32_t i = 0; i < c.maximumPoints; ++i) {
                    const CharPoint pt = CharPointAt(c.currentPoints, i);
                    l.cells.emplace_back(std::to_string(pt.x), std::to_string(pt.y));
                }
                // Bumped only on a fill from the device, never by LineCellEdited.
                l.cellsRevision = ++cellsRevision_;
                l.validItems = ValidPointItems(c.maximumPoints);
                l.validSelected = ValidPointSelection(c.pointsInUse, c.maximumPoints);
                l.autoRange = autoRange_;
                // The plot's range depends on autoRange_, and the four range texts are taken from
                // it.
                l.plot = MakeLinePlot(c, autoRange_);
                l.minX = std::to_string(l.plot.range.minX);
                l.maxX = std::to_string(l.plot.range.maxX);
                l.minY = std::to_string(l.plot.range.minY);
                l.maxY = std::to_string(l.plot.range.maxY);
                line_ = l;
                lineFilled = true;
            }
        }
    }
    // Each shown flag reflects only this call. Showing a line hides the parameter panel, and a
    // group key hides both.
    parameter_.shown = parameterFilled;
    line_.shown = lineFilled;
    bool found = false;
    firstSelected_ = false;
    // A non-negative key that is not in the tree leaves selectedKey_ as it was. The call still
    // returns true if a panel was filled.
    if (key < 0) {
        selectedKey_ = kGroupKey;  // a group (or nothing) is chosen
    } else if (FindTreeKey(tree_, key) != nullptr) {
        selectedKey_ = key;
        found = true;
    }
    shownKey_ = key;
    Changed();
    return found || parameterFilled || lineFilled;
}

void ParametersPage::ChangeSelected(int32_t value) {
    // The write goes to the parameter whose details are shown; nothing is
    // sent when none is shown.
    if (!parameter_.shown || shownKey_ < kParameterKeyBase || shownKey_ >= kCharLineKeyBase) {
        shell_.PlaySound(common::SND_GLUCK);
        return;
    }
    // A protected parameter is written from user level 3 on only, on every
    // path: the buttons' rule holds for Enter too.
    if (!parameter_.buttonsEnabled) {
        shell_.PlaySound(common::SND_GLUCK);
        return;
    }
    // The same low 16 bits that ShowObject uses as the device index.
    const uint16_t index = static_cast<uint16_t>(shownKey_ & 0xFFFF);
    const bool taken = ParmWriteAccepted(shell_.Odi(), index, shell_.AccessLevel(), value);
    // Read again whether or not the write was taken, so the panel shows the device's value and the
    // target edit is reset.
    ShowObject(shownKey_);
    shell_.PlaySound(taken ? common::SND_DIDA : common::SND_GLUCK);
}

void ParametersPage::TargetEdited(const std::string& text) {
    // Only stored and marked red; nothing is sent until Enter, Change or Default.
    parameter_.target = text;
    parameter_.targetChanged = true;
    Changed();
}

void ParametersPage::ChangeSelectedText(std::string_view text) {
    common::NumberField field;
    // The range limits apply only while a parameter is shown; otherwise the field keeps its
    // defaults.
    if (parameter_.shown) {
        field.minimum = parameter_.minimum;
        field.maximum = parameter_.maximum;
    }
    const common::TypedNumber typed = common::ReadTypedNumber(text, field);
    if (!typed.Ok()) {
        // Nothing is sent; the edit shows the value in force again, as
        // after a write, and the note says what was wrong.
        if (parameter_.shown) {
            parameter_.target = parameter_.value;
            parameter_.targetChanged = false;
            Changed();
        }
        shell_.PlaySound(common::SND_GLUCK);
        shell_.ShowNote(common::TypedHint(typed.problem, field));
        return;
    }
    ChangeSelected(static_cast<int32_t>(typed.value));
}

bool ParametersPage::TargetEnter() {
    // At user level 0 Enter writes nothing, and the false return passes the key on to the edit.
    if (!EnterWrites()) {
        return false;
    }
    ChangeSelectedText(parameter_.target);
    return true;
}

void ParametersPage::ChangeButton() {
    MZT_DEVICE_SIDE();
    if (!parameter_.shown) {
        return;
    }
    ChangeSelectedText(parameter_.target);
}

void ParametersPage::DefaultButton() {
    MZT_DEVICE_SIDE();
    if (!parameter_.shown) {
        return;
    }
    // The default goes through the same parsing, range and protection checks as a typed value.
    ChangeSelectedText(parameter_.defaultValue);
}

void ParametersPage::LineCellEdited(int column, int row, const std::string& text) {
    // Columns are 1-based. Row 1 sets x and any other row sets y. cellsRevision is not bumped, so
    // the widget keeps its table.
    if (!line_.shown || column < 1 || static_cast<size_t>(column) > line_.cells.size()) {
        return;
    }
    auto& cell = line_.cells[static_cast<size_t>(column) - 1];
    (row == 1 ? cell.first : cell.second) = text;
    Changed();
}

void ParametersPage::ValidPointsChosen(int item) {
    if (!line_.shown || line_.validItems.empty()) {
        return;
    }
    // Clamped into the list: item 9 with 5 items selects 4, and -2 selects 0.
    line_.validSelected = std::clamp(item, 0, static_cast<int>(line_.validItems.size()) - 1);
    Changed();
}

void ParametersPage::SetAutoRange(bool on) {
    autoRange_ = on;
    line_.autoRange = on;
    ShowObject(shownKey_);
}

bool ParametersPage::SaveLine() {
    Odi& odi = shell_.Odi();
    // Every path through done reads the line again, which refills the cells from the device and
    // drops what was typed.
    const auto done = [this](bool accepted) {
        ShowObject(shownKey_);
        shell_.PlaySound(accepted ? common::SND_DOI : common::SND_GLUCK);
        return accepted;
    };
    if (!line_.shown || !line_.buttonsEnabled) {
        return done(false);
    }
    // The shown code, which must be 1..0xFFFF, is used as the read and write index. A read whose
    // code differs from it refuses the save.
    const int32_t number = common::ParseDec(line_.code);
    if (number <= 0 || number > 0xFFFF) {
        return done(false);
    }
    const uint32_t capacity = line_.capacity;
    std::string problem;
    const std::optional<Bytes> points = PointBlockOfCells(line_.cells, capacity, problem);
    if (!points) {
        // The table keeps what was typed, so that the cell can be put right.
        shell_.ShowNote(problem);
        shell_.PlaySound(common::SND_GLUCK);
        return false;
    }
    const Bytes& block = *points;
    const Reply<CHAR_DATA> current = CharRead(odi, static_cast<uint16_t>(number));
    if (!current.Ok() || current.code != static_cast<uint32_t>(number)) {
        return done(false);
    }
    if ((current.flags & kCharFlagUnsinkable) != 0) {
        // Its calibration cannot be brought back: only from user level 3
        // on, and only when the user agrees.
        if (shell_.UserLevel() < 3 || !message_) {
            return done(false);
        }
        shell_.PlaySound(common::SND_MEEPMEEP);
        const int answer = message_(
            "Caution: This object can not be restored. Calibration will be lost!\rSave anyway?",
            shell::kMsgConfirmation, shell::kBtnOk | shell::kBtnCancel);
        if (answer != shell::kAnswerOk) {
            return done(false);
        }
    }
    // Points sent = choice + 1, kept within 1..capacity. With validSelected 3 and capacity 8 that
    // is 4; with capacity 0 it is 1.
    const int64_t valid =
        std::clamp<int64_t>(int64_t{line_.validSelected} + 1, 1, std::max<int64_t>(capacity, 1));
    // CharWrite refuses a table that does not fit one frame without sending.
    const bool accepted = CharWrite(odi, static_cast<uint16_t>(number),
                                    static_cast<uint16_t>(valid), shell_.AccessLevel(), block);
    // Counted as taken only if the link is still open after the write.
    return done(accepted && LinkOpen());
}

bool ParametersPage::RestoreLine() {
    // Without a shown line the number is 0 and the request is refused.
    const int32_t number = line_.shown ? common::ParseDec(line_.code) : 0;
    if (number < 1 || number > 0xFFFF || !line_.buttonsEnabled || !message_) {
        shell_.PlaySound(common::SND_GLUCK);
        return false;
    }
    shell_.PlaySound(common::SND_MEEPMEEP);
    const int answer = message_(
        "Kennlinie auf Werkseinstellung zur\xFC"
        "cksetzen?\rAktuelle Einstellungen gehen dabei verloren!",
        shell::kMsgConfirmation, shell::kBtnOk | shell::kBtnCancel);
    if (answer != shell::kAnswerOk) {
        shell_.PlaySound(common::SND_GLUCK);
        return false;
    }
    Odi& odi = shell_.Odi();
    // Succeeds only on an Ok reply while the link stays open; the line is shown again either way.
    const bool done = CharDefault(odi, static_cast<uint16_t>(number)).Ok() && LinkOpen();
    ShowObject(shownKey_);
    shell_.PlaySound(done ? common::SND_DOI : common::SND_GLUCK);
    return done;
}

}  // namespace mzt::pages
