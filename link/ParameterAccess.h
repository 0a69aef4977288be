// Parameter access used by every device page: read a descriptor, read a
// value, write a value, and edit a value through the input dialog. Also the
// pure pieces of the Parameters page's object tree: which objects it shows,
// where a parameter's name puts it, and the order of the nodes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/TypedNumber.h"
#include "link/Catalog.h"
#include "link/Odi.h"

namespace mzt::pages {

// --- Access level --------------------------------------------------------------

// The access-level word every write carries: 3 from user level 3 on, else 1.
uint16_t AccessLevelWord(int userLevel);

// --- Object tree -----------------------------------------------------------------

// Node keys: a parameter is 0x10000 + its table index, a characteristic line
// 0x20000 + its index; keys from 0x30000 up are reserved for error entries;
// group nodes carry -1.
inline constexpr int32_t kGroupKey = -1;
inline constexpr int32_t kParameterKeyBase = 0x10000;
inline constexpr int32_t kCharLineKeyBase = 0x20000;
inline constexpr int32_t kErrorKeyBase = 0x30000;

// The parameters and characteristic lines the tree shows (the same at every
// user level).
inline constexpr std::array<uint16_t, 28> kExposedParameters = {
    3020, 3021, 3100, 3110, 3111, 3120, 3600, 3601, 3750, 3751, 3815, 3816, 3950, 3951,
    3958, 3959, 6050, 6051, 6060, 6061, 6062, 6070, 6080, 6081, 6082, 6090, 6091, 6092};
inline constexpr std::array<uint16_t, 2> kExposedCharLines = {4800, 4801};
bool IsExposedParameter(uint32_t number);
bool IsExposedCharLine(uint32_t number);

// Group for names that carry no usable group.
inline constexpr std::string_view kMiscGroup = "Misc";
// Most group levels a name opens below its root; the rest of a deeper name
// stays one leaf text.
inline constexpr size_t kMaxTreeGroups = 8;

// Where a device name sits below its root: the group texts, then the leaf.
// "Group.Member" gives {"Group", "Member"} and "A.B.C" {"A", "B", "C"}; a
// name without a dot goes to {"Misc", name}. A name that begins or ends with
// "." or holds ".." (also "." alone) is kept whole as one leaf under "Misc".
// Always at least two texts.
std::vector<std::string> TreePath(std::string_view name);

struct TreeNode {
    std::string text;
    int32_t key = kGroupKey;
    std::vector<TreeNode> children;
};

// Inserts a name under `node` along its TreePath: each group is the child
// whose text equals it exactly (case matters), else a new group node; the
// leaf is a new child with `key`.
void InsertTreeName(TreeNode& node, std::string_view name, int32_t key);
// Sorts the children of `node`, recursively, by text without regard to case;
// nodes whose texts compare equal keep their order.
void SortTree(TreeNode& node);
// The first node with this key in tree order (the node itself first), or
// nullptr.
const TreeNode* FindTreeKey(const TreeNode& node, int32_t key);

// --- Editing a value -----------------------------------------------------------

enum class EditMode {
    kAutomatic,    // decimal; values below -2 as "0x" and 8 hex digits
    kHexadecimal,  // "0x" and a fixed count of hex digits (1..8)
    kDecimal,
};

inline constexpr std::string_view kEditCaption = "Enter new value";
inline constexpr std::string_view kParameterNotFound = "Parameter not found #";

// The text the edit field offers for `value`. `hexDigits` is limited to 1..8;
// a value that needs more digits shows them all.
std::string EditOfferText(int32_t value, EditMode mode, int hexDigits = 8);
// The form a typed answer is read in: automatic reads "0x..." (any case) as
// hexadecimal, anything else as decimal; hexadecimal mode allows "0x" or
// "$"; decimal mode reads decimal. Hexadecimal takes 0..0xFFFFFFFF (the bits
// of the 32-bit value), decimal a signed 32-bit value.
common::NumberField EditAnswerField(std::string_view text, EditMode mode);
// The typed text read that way: nullopt when it is no number of the form
// (also an empty text) or does not fit in 32 bits; such an answer is
// refused, never wrapped or read as 0.
std::optional<int32_t> EditParseAnswer(std::string_view text, EditMode mode);
// The dialog text: name " [NNNN]", then lines "Range: (min...max)", the
// description and "[unit]" (the last two only when not empty), separated by
// carriage returns. Without `rangeKnown` (the device refused the read) only
// "[NNNN]" is shown.
std::string EditPromptText(const link::PARM_DATA& descriptor, uint32_t number,
                           bool rangeKnown = true);

// The value an edit writes: limited to minimum..maximum.
int32_t LimitToRange(int32_t value, int32_t minimum, int32_t maximum);
// The value WriteParameter sends: a value above the maximum is replaced by
// the minimum; a value below the minimum is sent unchanged (the device
// decides).
int32_t WriteValueFor(int32_t value, int32_t minimum, int32_t maximum);

// --- Access over the link ---------------------------------------------------------

// The input dialog: shows `prompt` under `title` with `text` in its edit
// field; true on OK with the typed text in `text`.
using InputTextFn =
    std::function<bool(const std::string& title, const std::string& prompt, std::string& text)>;
using PlaySoundFn = std::function<void(int sound)>;
using LogLineFn = std::function<void(const std::string& line)>;
// Shows a short note to the user (the shell's status bar note).
using NoteFn = std::function<void(const std::string& text)>;

// What became of a typed value.
struct TypedWrite {
    bool sent = false;  // a value went to the device
    int32_t reply = 0;  // the value in force afterwards, when sent
    // Why nothing or another value went out; empty when the value went as typed.
    std::string note;
};

class ParameterAccess {
  public:
    ParameterAccess(link::Odi& odi, int userLevel, PlaySoundFn playSound = {},
                    LogLineFn logLine = {}, InputTextFn inputText = {});

    uint16_t AccessLevel() const { return AccessLevelWord(userLevel_); }

    // The descriptor of parameter `number` (0x50/0x0001); zeros when the
    // device gave no answer or too short an answer (Reply::Ok tells). A
    // reply whose code differs from `number` means that the device has no
    // such parameter.
    link::Reply<link::PARM_DATA> ReadParameter(uint16_t number);
    // The value field of that reply, whether or not the number matched.
    int32_t ParameterValue(uint16_t number);
    // Reads the descriptor, sends the value (a value above the maximum is
    // replaced by the minimum) and returns the value in force afterwards.
    // Sound: SND_DIDA when the reply equals the value sent, else SND_GLUCK.
    // When the descriptor cannot be read, nothing is sent and 0 comes back.
    int32_t WriteParameter(uint16_t number, int32_t value);
    // Asks for a new value and writes it, limited to the parameter's range.
    // An empty answer stands for `fallback`. When the device refuses the
    // descriptor read, the dialog is still offered (with the fallback text)
    // and the value goes out as typed: the device limits or refuses it.
    // Returns the value in force afterwards, or 0 when the link is lost, the
    // dialog was cancelled or the answer was refused (beyond 32 bits).
    int32_t EditParameter(uint16_t number, std::string_view fallback,
                          EditMode mode = EditMode::kAutomatic, int hexDigits = 8);
    // Reads a typed text in `field`'s form and writes it as WriteParameter
    // does. The range is the parameter's, narrowed by `field`'s own. Refused
    // with the failure sound, nothing sent: an empty text, text that is no
    // number, more decimals than the form keeps, a value outside `field`'s
    // range or below the parameter's minimum. A value above the parameter's
    // maximum sends the minimum, as WriteParameter does, and says so.
    TypedWrite WriteTypedParameter(uint16_t number, std::string_view text,
                                   const common::NumberField& field);
    // Where EditParameter's notes go (a refused answer, a value limited to
    // the range); none when not set.
    void SetNote(NoteFn note) { note_ = std::move(note); }

  private:
    void Play(int sound);
    void Log(const std::string& line);
    void Note(const std::string& text);

    link::Odi& odi_;
    int userLevel_;
    PlaySoundFn playSound_;
    LogLineFn logLine_;
    InputTextFn inputText_;
    NoteFn note_;
};

}  // namespace mzt::pages
