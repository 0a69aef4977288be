/*
 * Implements the object-tree helpers, the edit-text conversions and the ParameterAccess methods
 * that read a parameter descriptor over the Odi link and write a value back. Each write first
 * reads the descriptor through ParmRead to learn the range, then sends through ParmWriteAccepted
 * with the access-level word derived from the user level. The outcome is signalled by sound and,
 * where set, by a note or log line through optional callbacks that are skipped when empty.
 */
#include "link/ParameterAccess.h"

#include <algorithm>

#include "common/Ascii.h"
#include "common/Format.h"
#include "common/Sound.h"
#include "common/TaggedFile.h"
#include "link/CommandsTables.h"

namespace mzt::pages {

namespace {

// Gives the four-digit form used in the "[NNNN]" prompt and in the not-found log line.
std::string FourDigits(uint32_t number) {
    return common::IntText(number, 4, true);
}

}  // namespace

uint16_t AccessLevelWord(int userLevel) {
    // Only two words ever go out: level 2 (or any lower, including negative) gives 1, level 3 or 5
    // gives 3.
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

std::vector<std::string> TreePath(std::string_view name) {
    // A name is split only when every dot separates two non-empty parts; ".A", "A.", "A..B", "."
    // and "Name" each land whole under kMiscGroup, which keeps the two-text minimum.
    const bool unsplittable = name.empty() || name.front() == '.' || name.back() == '.' ||
                              name.find("..") != std::string_view::npos ||
                              name.find('.') == std::string_view::npos;
    if (unsplittable) {
        return {std::string(kMiscGroup), std::string(name)};
    }
    std::vector<std::string> path;
    size_t start = 0;
    // At most kMaxTreeGroups groups are split off and the remainder, dots included, becomes the
    // leaf: "a.b.c.d.e.f.g.h.i.j" gives groups a to h and the leaf "i.j".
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

void InsertTreeName(TreeNode& node, std::string_view name, int32_t key) {
    const std::vector<std::string> path = TreePath(name);
    TreeNode* at = &node;
    // Walks every text but the last as a group; only text is compared, so an existing leaf with
    // that exact text also serves as the group.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        auto it = std::find_if(at->children.begin(), at->children.end(),
                               [&](const TreeNode& child) { return child.text == path[i]; });
        if (it == at->children.end()) {
            at->children.push_back(TreeNode{path[i], kGroupKey, {}});
            // The new group is taken from back() after the push, and later pushes go into its own
            // children vector, so `at` stays valid.
            at = &at->children.back();
        } else {
            at = &*it;
        }
    }
    // The leaf is always appended, so inserting the same name twice gives two leaves.
    at->children.push_back(TreeNode{path.back(), key, {}});
}

void SortTree(TreeNode& node) {
    // stable_sort keeps insertion order among texts equal without case, such as "abc" and "ABC".
    std::stable_sort(
        node.children.begin(), node.children.end(),
        [](const TreeNode& a, const TreeNode& b) { return common::LessNoCase(a.text, b.text); });
    for (TreeNode& child : node.children) {
        SortTree(child);
    }
}

const TreeNode* FindTreeKey(const TreeNode& node, int32_t key) {
    // Depth-first, parent before children; since group nodes carry kGroupKey, asking for that key
    // returns the first group met, the root itself when it is one.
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
    switch (mode) {
        case EditMode::kAutomatic:
            // Automatic shows -2, -1 and every larger value in decimal; below -2 it shows the
            // 32-bit pattern, -3 giving 0xFFFFFFFD.
            if (value < -2) {
                return "0x" + common::HexDigits(static_cast<uint32_t>(value), 8);
            }
            return std::to_string(value);
        case EditMode::kHexadecimal:
            // The digit count is clamped to 1..8, so a hexDigits of 0 is taken as 1 and 12 as 8.
            return "0x" +
                   common::HexDigits(static_cast<uint32_t>(value), std::clamp(hexDigits, 1, 8));
        case EditMode::kDecimal:
            // Decimal breaks out to the shared decimal return below.
            break;
    }
    return std::to_string(value);
}

common::NumberField EditAnswerField(std::string_view text, EditMode mode) {
    const auto hexPrefixed = [](std::string_view t) {
        // Leading spaces and tabs are skipped first, so " 0x10" still reads as hexadecimal in
        // automatic mode.
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) {
            t.remove_prefix(1);
        }
        return t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    };
    const bool hex =
        mode == EditMode::kHexadecimal || (mode == EditMode::kAutomatic && hexPrefixed(text));
    return hex ? common::kHex32 : common::NumberField{};
}

std::optional<int32_t> EditParseAnswer(std::string_view text, EditMode mode) {
    // The field chosen from the text also bounds the value, so an answer out of range fails here
    // instead of wrapping; a hex 0xFFFFFFFF then casts through uint32_t to -1.
    const common::TypedNumber typed = common::ReadTypedNumber(text, EditAnswerField(text, mode));
    if (!typed.Ok()) {
        return std::nullopt;
    }
    // Hexadecimal gives the value's bits.
    return static_cast<int32_t>(static_cast<uint32_t>(typed.value));
}

std::string EditPromptText(const link::PARM_DATA& descriptor, uint32_t number, bool rangeKnown) {
    // Without a known range the descriptor holds zeros, so name, range, description and unit are
    // all left out.
    if (!rangeKnown) {
        return "[" + FourDigits(number) + "]";
    }
    std::string text = descriptor.name + " [" + FourDigits(number) + "]";
    // Lines are joined by '\r', giving for example "Speed [3100]\rRange: (0...100)".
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

int32_t LimitToRange(int32_t value, int32_t minimum, int32_t maximum) {
    // The maximum is applied first, so when minimum exceeds maximum the minimum wins: 5 in 10..0
    // becomes 0, then 10.
    if (value > maximum) {
        value = maximum;
    }
    if (value < minimum) {
        value = minimum;
    }
    return value;
}

int32_t WriteValueFor(int32_t value, int32_t minimum, int32_t maximum) {
    // Only the upper bound is checked: with range 10..100, 150 is sent as 10 and 5 as 5.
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

void ParameterAccess::Note(const std::string& text) {
    if (note_) {
        note_(text);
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
    // Nothing is read or asked unless the port is open and the link connected.
    if (!odi_.Opened() || !odi_.Connected()) {
        return 0;
    }
    const link::Reply<link::PARM_DATA> d = ReadParameter(number);
    if (!odi_.Connected()) {
        // No answer at all: the link is lost and there is nothing to ask.
        return 0;
    }
    // A refusal or a short answer carries no descriptor: no value to offer
    // and no range to keep.
    const bool answered = d.Ok();
    // When the reply is Ok but names another code, the not-found line is logged yet `answered`
    // stays true, so the offer, prompt and range below still come from that reply.
    if (answered && d.code == number) {
        Play(common::SND_KEY);
    } else {
        Log(std::string(kParameterNotFound) + FourDigits(number));
        Play(common::SND_NEIN);
    }

    std::string text = answered ? EditOfferText(d.value, mode, hexDigits) : std::string(fallback);
    // A missing input callback counts as a cancel.
    const bool ok = inputText_ && inputText_(std::string(kEditCaption),
                                             EditPromptText(d, number, answered), text);
    if (!ok) {
        Play(common::SND_GLUCK);
        return 0;
    }
    // A cleared field stands for `fallback`, which is then parsed like typed text.
    if (text.empty()) {
        text = std::string(fallback);
    }
    const std::optional<int32_t> parsed = EditParseAnswer(text, mode);
    if (!parsed) {
        // The text is read again only for its problem; the hint shows the descriptor's range when
        // known, else the field's own.
        const common::NumberField field = EditAnswerField(text, mode);
        common::NumberField shown = field;
        if (answered) {
            shown.minimum = d.minimum;
            shown.maximum = d.maximum;
        }
        Play(common::SND_GLUCK);
        Note(common::TypedHint(common::ReadTypedNumber(text, field).problem, shown));
        return 0;
    }
    const int32_t typed = *parsed;
    // With a descriptor, 150 typed into 0..100 is sent as 100 and noted; without one the value
    // goes out as typed.
    const int32_t sent = answered ? LimitToRange(typed, d.minimum, d.maximum) : typed;
    if (sent != typed) {
        Note("Limited to " + std::to_string(d.minimum) + ".." + std::to_string(d.maximum) +
             ": sent " + std::to_string(sent) + " instead of " + std::to_string(typed));
    }
    int32_t reply = 0;
    const bool taken = link::ParmWriteAccepted(odi_, number, AccessLevel(), sent, &reply);
    // A value that had to be limited gets the failure sound even when the device takes it.
    Play(taken && sent == typed ? common::SND_DIDA : common::SND_GLUCK);
    return reply;
}

TypedWrite ParameterAccess::WriteTypedParameter(uint16_t number, std::string_view text,
                                                const common::NumberField& field) {
    TypedWrite result;
    const link::Reply<link::PARM_DATA> d = ReadParameter(number);
    // What may go out: the field's own range, and from the parameter's
    // minimum up (above its maximum the minimum goes out instead). The note
    // names the range that takes a value as typed.
    common::NumberField allowed = field;
    common::NumberField shown = field;
    // Only the minimum narrows what is accepted; the maximum stays the field's so a value above
    // the parameter's maximum reaches WriteValueFor and is swapped for the minimum. With field
    // 0..1000 and parameter 10..100, 5 is refused and 150 sends 10.
    if (d.Ok()) {
        allowed.minimum = std::max<int64_t>(field.minimum, d.minimum);
        shown.minimum = allowed.minimum;
        shown.maximum = std::min<int64_t>(field.maximum, d.maximum);
    }
    // The text is checked before the descriptor, so a malformed entry gets its parse hint even
    // when the read failed; then `allowed` equals `field`.
    const common::TypedNumber typed = common::ReadTypedNumber(text, allowed);
    if (!typed.Ok()) {
        Play(common::SND_GLUCK);
        result.note = common::TypedHint(typed.problem, shown);
        return result;
    }
    if (!d.Ok()) {
        // Without the range a limit of 0..0 would be applied: send nothing.
        Play(common::SND_GLUCK);
        result.note = "The device did not give the parameter's range: nothing sent";
        return result;
    }
    const int32_t value = static_cast<int32_t>(typed.value);
    const int32_t sent = WriteValueFor(value, d.minimum, d.maximum);
    if (sent != value) {
        result.note = "Above the maximum " + common::TypedValueText(d.maximum, field) +
                      ": sent the minimum " + common::TypedValueText(d.minimum, field);
    }
    // `sent` is set whatever the device answers; the sound tells whether the write was taken and
    // `reply` holds the device's answer.
    const bool taken = link::ParmWriteAccepted(odi_, number, AccessLevel(), sent, &result.reply);
    result.sent = true;
    Play(taken ? common::SND_DIDA : common::SND_GLUCK);
    return result;
}

}  // namespace mzt::pages
