/*
 * Reads, edits and writes device parameters over the link, and builds a name tree from dotted
 * names. TreePath splits a name into groups, InsertTreeName creates or reuses group nodes along
 * that path, SortTree orders siblings case-insensitively, and FindTreeKey searches the tree depth
 * first. ParameterAccess::EditParameter reads the descriptor, offers its value through
 * EditOfferText, asks through the input callback, parses with EditParseAnswer, keeps the answer in
 * range with LimitToRange and writes it. Its sound and log callbacks are optional, and Play and
 * Log do nothing when they are empty.
 */
#include "pages/ParameterAccess.h"

#include <algorithm>

#include "common/Ascii.h"
#include "common/Format.h"
#include "common/Sound.h"
#include "common/TaggedFile.h"
#include "link/CommandsTables.h"

namespace mzt::pages {

namespace {

std::string FourDigits(uint32_t number) {
    return common::IntText(number, 4, true);
}

}  // namespace

// Levels 3 and above get access word 3; every lower level, zero and negatives included, gets 1.
uint16_t AccessLevelWord(int userLevel) {
    return userLevel >= 3 ? 3 : 1;
}

// --- Object tree -----------------------------------------------------------------

bool IsExposedParameter(uint32_t number) {
    return std::find(kExposedParameters.begin(), kExposedParameters.end(), number) !=
           kExposedParameters.end();
}

bool IsExposedCharLine(uint32_t number) {
    return std::find(kExposedCharLines.begin(), kExposedCharLines.end(), number) !=
           kExposedCharLines.end();
}

// "a.b.c" gives {"a", "b", "c"}. A name with no dot, or with a leading, trailing or doubled dot,
// becomes {kMiscGroup, name}.
std::vector<std::string> TreePath(std::string_view name) {
    const bool unsplittable = name.empty() || name.front() == '.' || name.back() == '.' ||
                              name.find("..") != std::string_view::npos ||
                              name.find('.') == std::string_view::npos;
    if (unsplittable) {
        return {std::string(kMiscGroup), std::string(name)};
    }
    std::vector<std::string> path;
    size_t start = 0;
    // Once kMaxTreeGroups groups are taken, the rest of the name, dots and all, becomes the last
    // element.
    while (path.size() < kMaxTreeGroups) {
        const size_t dot = name.find('.', start);
        if (dot == std::string_view::npos) {
            break;
        }
        path.emplace_back(name.substr(start, dot - start));
        start = dot + 1;
    }
    path.emplace_back(name.substr(start));
    return path;
}

// Only the leaf is ever appended unconditionally, so inserting the same name twice gives two
// leaves under one group. Groups are matched by exact text, so "A" and "a" become separate groups.
void InsertTreeName(TreeNode& node, std::string_view name, int32_t key) {
    const std::vector<std::string> path = TreePath(name);
    TreeNode* at = &node;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        auto it = std::find_if(at->children.begin(), at->children.end(),
                               [&](const TreeNode& child) { return child.text == path[i]; });
        if (it == at->children.end()) {
            at->children.push_back(TreeNode{path[i], kGroupKey, {}});
            at = &at->children.back();
        } else {
            at = &*it;
        }
    }
    at->children.push_back(TreeNode{path.back(), key, {}});
}

// stable_sort keeps the insertion order of names that are equal ignoring case.
void SortTree(TreeNode& node) {
    std::stable_sort(
        node.children.begin(), node.children.end(),
        [](const TreeNode& a, const TreeNode& b) { return common::LessNoCase(a.text, b.text); });
    for (TreeNode& child : node.children) {
        SortTree(child);
    }
}

// The search is pre-order, so the node itself is checked first. Every group carries kGroupKey, so
// searching for that key returns the first group reached.
const TreeNode* FindTreeKey(const TreeNode& node, int32_t key) {
    if (node.key == key) {
        return &node;
    }
    for (const TreeNode& child : node.children) {
        if (const TreeNode* found = FindTreeKey(child, key)) {
            return found;
        }
    }
    return nullptr;
}

// --- Editing a value -----------------------------------------------------------

std::string EditOfferText(int32_t value, EditMode mode, int hexDigits) {
    // In automatic mode only values below -2 show as eight hexadecimal digits: -3 gives
    // "0xFFFFFFFD", while -2 and -1 stay decimal. Hexadecimal mode keeps hexDigits within 1..8.
    switch (mode) {
        case EditMode::kAutomatic:
            if (value < -2) {
                return "0x" + common::HexDigits(static_cast<uint32_t>(value), 8);
            }
            return std::to_string(value);
        case EditMode::kHexadecimal:
            return "0x" +
                   common::HexDigits(static_cast<uint32_t>(value), std::clamp(hexDigits, 1, 8));
        case EditMode::kDecimal:
            break;
    }
    return std::to_string(value);
}

std::optional<int32_t> EditParseAnswer(std::string_view text, EditMode mode) {
    // The unsigned result is cast, so "0xFFFFFFFF" gives -1.
    const auto hex = [](std::string_view t) -> std::optional<int32_t> {
        const std::optional<uint32_t> v = common::ParseHexInRange(t);
        if (!v) {
            return std::nullopt;
        }
        return static_cast<int32_t>(*v);
    };
    switch (mode) {
        case EditMode::kAutomatic:
            // In automatic mode a "0x" or "0X" prefix selects hexadecimal; anything else is read
            // as decimal.
            if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
                return hex(text);
            }
            return common::ParseDecInRange(text);
        case EditMode::kHexadecimal:
            return hex(text);
        case EditMode::kDecimal:
            break;
    }
    return common::ParseDecInRange(text);
}

// Prompt lines are separated by "\r". Without a range, only the four-digit number in brackets is
// shown.
std::string EditPromptText(const link::PARM_DATA& descriptor, uint32_t number, bool rangeKnown) {
    if (!rangeKnown) {
        return "[" + FourDigits(number) + "]";
    }
    std::string text = descriptor.name + " [" + FourDigits(number) + "]";
    text += "\rRange: (" + std::to_string(descriptor.minimum) + "..." +
            std::to_string(descriptor.maximum) + ")";
    if (!descriptor.description.empty()) {
        text += "\r" + descriptor.description;
    }
    if (!descriptor.unit.empty()) {
        text += "\r[" + descriptor.unit + "]";
    }
    return text;
}

// The maximum is applied before the minimum, so when minimum > maximum the minimum wins: (5, 10,
// 3) gives 3 and then 10.
int32_t LimitToRange(int32_t value, int32_t minimum, int32_t maximum) {
    if (value > maximum) {
        value = maximum;
    }
    if (value < minimum) {
        value = minimum;
    }
    return value;
}

// A value above the maximum is replaced by the minimum, not the maximum: 15 in 0..10 sends 0.
// Values below the minimum pass unchanged.
int32_t WriteValueFor(int32_t value, int32_t minimum, int32_t maximum) {
    return value > maximum ? minimum : value;
}

// --- Access over the link ---------------------------------------------------------

ParameterAccess::ParameterAccess(link::Odi& odi, int userLevel, PlaySoundFn playSound,
                                 LogLineFn logLine, InputTextFn inputText)
    : odi_(odi),
      userLevel_(userLevel),
      playSound_(std::move(playSound)),
      logLine_(std::move(logLine)),
      inputText_(std::move(inputText)) {}

void ParameterAccess::Play(int sound) {
    if (playSound_) {
        playSound_(sound);
    }
}

void ParameterAccess::Log(const std::string& line) {
    if (logLine_) {
        logLine_(line);
    }
}

link::Reply<link::PARM_DATA> ParameterAccess::ReadParameter(uint16_t number) {
    return link::ParmRead(odi_, number);
}

int32_t ParameterAccess::ParameterValue(uint16_t number) {
    return ReadParameter(number).value;
}

// Returns the device's reply word, or 0 when the descriptor could not be read.
int32_t ParameterAccess::WriteParameter(uint16_t number, int32_t value) {
    const link::Reply<link::PARM_DATA> d = ReadParameter(number);
    if (!d.Ok()) {
        // Without the range a limit of 0..0 would be applied: send nothing.
        Play(common::SND_GLUCK);
        return 0;
    }
    const int32_t sent = WriteValueFor(value, d.minimum, d.maximum);
    // A refused write answers 0: writing 0 must not count as taken then.
    int32_t reply = 0;
    const bool taken = link::ParmWriteAccepted(odi_, number, AccessLevel(), sent, &reply);
    Play(taken ? common::SND_DIDA : common::SND_GLUCK);
    return reply;
}

int32_t ParameterAccess::EditParameter(uint16_t number, std::string_view fallback, EditMode mode,
                                       int hexDigits) {
    if (!odi_.Opened() || !odi_.Connected()) {
        return 0;
    }
    const link::Reply<link::PARM_DATA> d = ReadParameter(number);
    // The link state is checked again after the read, because the read itself can lose the
    // connection.
    if (!odi_.Connected()) {
        // No answer at all: the link is lost and there is nothing to ask.
        return 0;
    }
    // A refusal or a short answer carries no descriptor: no value to offer
    // and no range to keep.
    const bool answered = d.Ok();
    // A wrong parameter code is logged and played as NEIN, but the dialog is still shown.
    if (answered && d.code == number) {
        Play(common::SND_KEY);
    } else {
        Log(std::string(kParameterNotFound) + FourDigits(number));
        Play(common::SND_NEIN);
    }

    std::string text = answered ? EditOfferText(d.value, mode, hexDigits) : std::string(fallback);
    const bool ok = inputText_ && inputText_(std::string(kEditCaption),
                                             EditPromptText(d, number, answered), text);
    if (!ok) {
        Play(common::SND_GLUCK);
        return 0;
    }
    // An empty confirmed answer falls back to the given default, such as the "-1" that ConvClicked
    // passes.
    if (text.empty()) {
        text = std::string(fallback);
    }
    const std::optional<int32_t> parsed = EditParseAnswer(text, mode);
    if (!parsed) {
        Play(common::SND_GLUCK);
        return 0;
    }
    const int32_t typed = *parsed;
    // Without a descriptor there is no range, so the typed value is sent as it is.
    const int32_t sent = answered ? LimitToRange(typed, d.minimum, d.maximum) : typed;
    int32_t reply = 0;
    const bool taken = link::ParmWriteAccepted(odi_, number, AccessLevel(), sent, &reply);
    // DIDA plays only when the write is taken and no clamping happened: typed 150 in 0..100 sends
    // 100 and plays GLUCK.
    Play(taken && sent == typed ? common::SND_DIDA : common::SND_GLUCK);
    return reply;
}

}  // namespace mzt::pages
