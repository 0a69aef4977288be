// The Parameters page (logical page 10) without its widget: the object tree
// of the exposed parameters and characteristic lines, the detail panels,
// writing to the object shown, and following the device's changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/Catalog.h"
#include "link/ParameterAccess.h"
#include "pages/CharLine.h"
#include "shell/Shell.h"

namespace mzt::pages {

struct ParameterPanel {
    bool shown = false;
    std::string code;
    std::string name;
    std::string description;
    std::string unit;
    std::string value;
    std::string range;
    int32_t minimum = 0;  // the range as numbers
    int32_t maximum = 0;
    std::string defaultValue;
    std::string target;          // the target edit ("Custom")
    bool targetChanged = false;  // typed but not sent: shown red
    bool protectedShown = false;
    bool unsinkableShown = false;
    bool defaultShown = false;  // the value equals the default
    bool buttonsEnabled = false;
    std::string extras;  // user level 3 and above
};

struct CharLinePanel {
    bool shown = false;
    std::string code;
    std::string name;
    std::string description;
    std::string unit;
    std::string points;  // "Points=" valid points "(" capacity ")"
    bool protectedShown = false;
    bool unsinkableShown = false;
    bool defaultShown = false;  // current points equal the factory points
    bool buttonsEnabled = false;
    // Point table: column c (1..capacity) holds x and y of point c - 1.
    uint32_t capacity = 0;
    std::vector<std::pair<std::string, std::string>> cells;
    // Bumped when the cells were filled from the device (the widget then
    // redraws the table; the user's own edits do not bump it).
    uint64_t cellsRevision = 0;
    std::vector<std::string> validItems;  // "Valid points"
    int validSelected = 0;
    bool autoRange = true;  // "Adapt range"
    std::string minX, maxX, minY, maxY;
    LinePlot plot;
};

// What the page's widget draws, as a copy the window thread may keep.
struct ParametersView {
    std::shared_ptr<const TreeNode> tree = std::make_shared<TreeNode>();
    uint64_t treeRevision = 0;  // bumped when the tree changed
    uint64_t revision = 0;      // bumped on any change
    bool building = false;
    int32_t selectedKey = kGroupKey;
    bool firstSelected = false;
    ParameterPanel parameter;
    CharLinePanel line;
    // Raised each time the tree should take the focus; served once.
    uint64_t focusRequests = 0;
};

class ParametersPage {
  public:
    // Called after each object of a tree build, to show the progress.
    using ProcessEvents = std::function<void()>;
    // The message dialog: text ("\r" for a line break), kind, buttons; the answer.
    using Message = std::function<int(const std::string& text, int kind, int buttons)>;
    using MenuEnable = std::function<void(bool)>;

    ParametersPage(shell::Shell& shell, ProcessEvents processEvents = {}, MenuEnable findMenu = {});

    // Hooks for the page scheduler.
    shell::PageHooks Hooks();
    // Entering also lets a build that failed be tried again.
    void Enter();
    void Leave();
    // Builds the tree when it is empty and no build failed since the page
    // was entered; then follows the device's changes.
    void Cycle();
    // The disconnect side: the tree goes, nothing is shown.
    void Clear();

    void BuildObjectTree();
    // Fills the panels for a key and selects its node; true when the key
    // showed an object or names a node.
    bool ShowObject(int32_t key);
    // Writes `value` to the parameter whose details are shown.
    void ChangeSelected(int32_t value);
    // The same for a typed text. An empty text, text that is no whole number
    // and a value outside the parameter's range are refused: nothing is
    // sent, the failure sound plays and the note names the range.
    void ChangeSelectedText(std::string_view text);

    // User actions.
    void NodeChosen(int32_t key) { ShowObject(key); }
    void TargetEdited(const std::string& text);
    // Enter in the target edit; false when it does nothing (user level 0),
    // so the key goes on to the edit.
    bool TargetEnter();
    // Whether Enter in the target edit writes (fixed by the user level).
    bool EnterWrites() const { return shell_.UserLevel() >= 1; }
    void ChangeButton();
    void DefaultButton();

    // The characteristic line panel.
    void SetMessage(Message message) { message_ = std::move(message); }
    // A table cell typed into: column 1..capacity, row 1 (x) or 2 (y).
    void LineCellEdited(int column, int row, const std::string& text);
    void ValidPointsChosen(int item);
    // "Adapt range" clicked: the line is shown again in the other range.
    void SetAutoRange(bool on);
    // "Save": the table's points and the valid points chosen. True when the
    // device took them.
    bool SaveLine();
    // "Default": the factory line, after the user agreed.
    bool RestoreLine();

    const TreeNode& Tree() const { return tree_; }
    bool TreeEmpty() const { return tree_.children.empty(); }
    bool Building() const { return building_; }
    // The key of the selected node; -1 for a group or none.
    int32_t SelectedKey() const { return selectedKey_; }
    // The build selected the first node under "Parameters", a group.
    bool FirstNodeSelected() const { return firstSelected_; }
    int32_t ShownKey() const { return shownKey_; }
    const ParameterPanel& Parameter() const { return parameter_; }
    const CharLinePanel& CharLine() const { return line_; }
    // Bumped when the tree changed (rebuild the tree widget), and on any change.
    uint64_t TreeRevision() const { return treeRevision_; }
    uint64_t Revision() const { return revision_; }
    uint64_t FocusRequests() const { return focusRequests_; }
    // A copy of everything the widget draws.
    ParametersView View() const;

    static constexpr const char* kTooManyObjectsTag = "DEV:ObjectCount=";

  private:
    void Changed() { ++revision_; }
    bool LinkOpen() const;

    shell::Shell& shell_;
    ProcessEvents processEvents_;
    MenuEnable findMenu_;
    TreeNode tree_;
    bool building_ = false;
    // The last build stopped at a refused or lost read.
    bool buildFailed_ = false;
    int32_t selectedKey_ = kGroupKey;
    bool firstSelected_ = false;
    int32_t shownKey_ = kGroupKey;
    ParameterPanel parameter_;
    CharLinePanel line_;
    Message message_;
    bool autoRange_ = true;
    uint64_t cellsRevision_ = 0;
    uint64_t treeRevision_ = 0;
    uint64_t revision_ = 0;
    uint64_t focusRequests_ = 0;
    // The tree as last handed out by View(), shared until it changes.
    mutable std::shared_ptr<const TreeNode> treeCopy_;
    mutable uint64_t treeCopyRevision_ = ~uint64_t{0};
};

}  // namespace mzt::pages
