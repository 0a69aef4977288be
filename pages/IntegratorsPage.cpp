/*
 * Keeps the integrator page's view in step with the device's integrator table. Enter sizes the
 * rows from the table's count and shows the enable bits, Cycle fills the diagnostic line and at
 * most the first 16 rows, and Clear resets everything except a raised revision. The value buttons
 * find the selected channel through ActiveChannel, offer its current setting through the input
 * service and parse the answer. They then reread the entry before writing, so the fields they
 * leave alone carry the values the device holds now. A refused answer plays the failure sound with
 * a note instead of the key sound.
 */
#include "pages/IntegratorsPage.h"

#include <limits>

#include "common/Format.h"
#include "common/Sound.h"
#include "common/TaggedFile.h"
#include "common/ThreadRole.h"
#include "common/TypedNumber.h"
#include "link/CommandsLimits.h"
#include "link/CommandsSystem.h"
#include "link/CommandsTables.h"
#include "link/ParameterAccess.h"
#include "shell/DialogRules.h"

namespace mzt::pages {

namespace {

using common::HexDigits;

// Read on every cycle for the diagnostic line; a short answer is padded with zero bytes to
// kDiagBytes.
constexpr uint16_t kDiagBlock = 17;
constexpr size_t kDiagBytes = 3;

}  // namespace

std::string IntegratorTypeText(uint32_t typ) {
    switch (typ) {
        case 0:
            return "----";
        case 1:
            return "PULSE";
        case 2:
            return "GATE";
        default:
            // Unknown types show their number in parentheses, so 5 gives "(5)".
            return "(" + std::to_string(typ) + ")";
    }
}

IntegratorRow IntegratorRowText(uint32_t channel, const link::DGRT_ENTRY& e) {
    IntegratorRow r;
    // The Index column counts from 1, so channel 0 shows 1.
    r[0] = std::to_string(channel + 1);
    r[1] = e.ok ? "True" : "False";
    r[2] = IntegratorTypeText(e.typ);
    // The Hex column is sixteen hex digits: the high word, then the low word.
    r[3] = HexDigits(e.valueHigh, 8) + HexDigits(e.valueLow, 8);
    r[4] = std::to_string(e.Value());
    r[5] = std::to_string(e.weight);
    r[6] = HexDigits(e.PrmL, 8);
    r[7] = HexDigits(e.PrmH, 8);
    r[8] = std::to_string(e.SubC);
    r[9] = e.flag != 0 ? "*" : " ";
    return r;
}

std::optional<IntegratorWords> IntegratorValueWords(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;  // no number: refused, never 0
        }
        const uint64_t d = static_cast<uint64_t>(c - '0');
        // Checks before multiplying, so any text whose value exceeds 2^64-1 is refused instead of
        // wrapping.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + d;
    }
    // A minus sign allows a magnitude of at most 2^63, the size of the smallest int64; positive
    // numbers may go up to 2^64-1.
    if (negative && magnitude > (uint64_t{1} << 63)) {
        return std::nullopt;
    }
    IntegratorWords w;
    // The low word negates in 64 bits and then truncates, so -1 gives FFFFFFFF. The high word
    // shifts first and negates after, so -4294967297 (magnitude 0x100000001) gives low FFFFFFFF
    // and high FFFFFFFF.
    w.low = static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
    // The quotient by 2^32, truncated towards zero.
    const uint64_t q = magnitude >> 32;
    w.high = static_cast<uint32_t>(negative ? 0 - q : q);
    return w;
}

IntegratorsPageModel::IntegratorsPageModel(shell::Shell& shell, IntegratorsServices services)
    : shell_(shell), services_(std::move(services)) {}

shell::PageHooks IntegratorsPageModel::Hooks() {
    shell::PageHooks h;
    h.enter = [this] { Enter(); };
    h.cycle = [this] { Cycle(); };
    h.refreshAll = [this] { Enter(); };
    h.clear = [this] { Clear(); };
    return h;
}

void IntegratorsPageModel::ShowEnableBits() {
    const int32_t bits = ParameterAccess(shell_.Odi(), shell_.UserLevel())
                             .ParameterValue(kIntegratorEnableParameter);
    // Only the low 16 bits of the parameter are shown, as four hex digits.
    view_.enabled = "0x" + HexDigits(static_cast<uint32_t>(bits) & 0xFFFF, 4);
}

void IntegratorsPageModel::Enter() {
    MZT_DEVICE_SIDE();
    const link::Reply<link::DGRT_DATA> table = link::DgrtRead(shell_.Odi());
    // A failed table read sets the count to 0 and leaves no rows.
    count_ = table.Ok() ? table.Record().count : 0;
    view_.count = std::to_string(count_);
    ShowEnableBits();
    // Rows start blank except for their index; Cycle fills them later.
    view_.rows.assign(count_, IntegratorRow{});
    for (uint32_t c = 0; c < count_; ++c) {
        view_.rows[c][0] = std::to_string(c + 1);
    }
    Changed();
}

void IntegratorsPageModel::Cycle() {
    MZT_DEVICE_SIDE();
    link::Odi& odi = shell_.Odi();
    link::Bytes diag = link::BlockRead(odi, kDiagBlock);
    if (diag.size() < kDiagBytes) {
        diag.resize(kDiagBytes, '\0');
    }
    // Three bytes 01 02 03 give "DIAG:(003) 01 02 03".
    std::string text = "DIAG:(" + HexDigits(diag.size(), 3) + ")";
    for (char c : diag) {
        text += " " + HexDigits(static_cast<uint8_t>(c), 2);
    }
    view_.diag = text;
    const link::Reply<link::DGRT_DATA> table = link::DgrtRead(odi);
    if (table.Ok()) {
        // A failed read leaves the rows as they were: never zeros as values.
        const link::DGRT_DATA& d = table.Record();
        // Only rows held by both the table and the view are updated, at most 16; any rows past
        // kIntegratorLiveChannels keep the blank contents Enter gave them.
        const uint32_t n = std::min<uint32_t>(
            {kIntegratorLiveChannels, d.count, static_cast<uint32_t>(view_.rows.size())});
        for (uint32_t c = 0; c < n; ++c) {
            view_.rows[c] = IntegratorRowText(c, d.entries[c]);
        }
        view_.running = d.running;
        view_.runningKnown = true;
    } else {
        view_.runningKnown = false;
    }
    // The revision rises on every cycle, even when nothing changed.
    Changed();
}

void IntegratorsPageModel::Clear() {
    // Resetting the view would set the revision back to 0, so it is carried over and raised, and
    // the widget still sees a change.
    const uint64_t revision = view_.revision;
    view_ = IntegratorsView{};
    view_.revision = revision + 1;
    count_ = 0;
}

void IntegratorsPageModel::SelectRow(int row) {
    view_.selectedRow = row;
    Changed();
}

std::optional<link::DGRT_ENTRY> IntegratorsPageModel::ReadEntry(uint32_t channel) {
    const link::Reply<link::DGRT_DATA> table = link::DgrtRead(shell_.Odi());
    if (!table.Ok() || channel >= table.Record().count) {
        return std::nullopt;
    }
    return table.Record().entries[channel];
}

std::optional<uint32_t> IntegratorsPageModel::ActiveChannel() {
    // Grid row 1 is channel 0. Rows outside 1..16, or a channel beyond the device's current count,
    // give no channel.
    const int c = view_.selectedRow - 1;
    if (c < 0 || static_cast<uint32_t>(c) >= kIntegratorLiveChannels) {
        return std::nullopt;
    }
    if (!ReadEntry(static_cast<uint32_t>(c))) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(c);
}

std::optional<std::string> IntegratorsPageModel::Ask(std::string offer) {
    // Caption and prompt are both empty; a missing input service counts as a cancel.
    if (!services_.input || !services_.input("", "", offer)) {
        return std::nullopt;
    }
    return offer;
}

bool IntegratorsPageModel::Confirm(const std::string& text) {
    // Without a message service nothing is confirmed, so the clear actions only play their sounds.
    return services_.message &&
           services_.message(text, shell::kMsgConfirmation, shell::kBtnOk | shell::kBtnCancel) ==
               shell::kAnswerOk;
}

// Every value button reads the channel once to offer its current setting
// and once more after the dialog: counts gathered while the dialog was open
// are not written back stale.
// The writes of this page and its buttons go unchecked: the table shows
// what the device holds on the next refresh, and the page ends with the key
// sound whatever the answers were.
void IntegratorsPageModel::SetValue() {
    MZT_DEVICE_SIDE();
    link::Odi& odi = shell_.Odi();
    if (const std::optional<uint32_t> c = ActiveChannel()) {
        const std::optional<link::DGRT_ENTRY> e = ReadEntry(*c);
        std::optional<std::string> typed;
        // The dialog appears only when the entry read succeeds, and it offers the current decimal
        // value.
        if (e && (typed = Ask(std::to_string(e->Value())))) {
            const std::optional<IntegratorWords> w = IntegratorValueWords(*typed);
            if (!w) {
                return Refuse(
                    "Refused: enter a whole number of at most 64 bits "
                    "(-9223372036854775808..18446744073709551615)");
            }
            // Rereads after the dialog so that the sub-count written with the new value is the one
            // the device holds now.
            if (const std::optional<link::DGRT_ENTRY> now = ReadEntry(*c)) {
                (void)link::DgrtSet(odi, static_cast<uint16_t>(*c), w->low, w->high, now->SubC);
                (void)link::DgrtFlush(odi);
            }
        }
    }
    shell_.PlaySound(common::SND_KEY);
}

void IntegratorsPageModel::Refuse(const std::string& note) {
    shell_.PlaySound(common::SND_GLUCK);
    shell_.ShowNote(note);
}

std::optional<uint32_t> IntegratorsPageModel::ReadWord(const std::string& text,
                                                       const common::NumberField& field) {
    const common::TypedNumber typed = common::ReadTypedNumber(text, field);
    if (!typed.Ok()) {
        Refuse(common::TypedHint(typed.problem, field));
        return std::nullopt;
    }
    // The field's form and range decide whether the text is accepted; only then is the value
    // narrowed to 32 bits.
    return static_cast<uint32_t>(typed.value);
}

void IntegratorsPageModel::SetSubCount() {
    MZT_DEVICE_SIDE();
    link::Odi& odi = shell_.Odi();
    if (const std::optional<uint32_t> c = ActiveChannel()) {
        const std::optional<link::DGRT_ENTRY> e = ReadEntry(*c);
        std::optional<std::string> typed;
        if (e && (typed = Ask(std::to_string(e->SubC)))) {
            const std::optional<uint32_t> subC = ReadWord(*typed, common::kUnsigned32);
            if (!subC) {
                return;
            }
            // The value words come from the fresh read, so counts gathered while the dialog was
            // open are kept.
            if (const std::optional<link::DGRT_ENTRY> now = ReadEntry(*c)) {
                (void)link::DgrtSet(odi, static_cast<uint16_t>(*c), now->valueLow, now->valueHigh,
                                    *subC);
                (void)link::DgrtFlush(odi);
            }
        }
    }
    shell_.PlaySound(common::SND_KEY);
}

void IntegratorsPageModel::SetWeight() {
    MZT_DEVICE_SIDE();
    link::Odi& odi = shell_.Odi();
    if (const std::optional<uint32_t> c = ActiveChannel()) {
        const std::optional<link::DGRT_ENTRY> e = ReadEntry(*c);
        std::optional<std::string> typed;
        // Weight has its own set command, so no reread follows the dialog.
        if (e && (typed = Ask(std::to_string(e->weight)))) {
            const std::optional<uint32_t> weight = ReadWord(*typed, common::kUnsigned32);
            if (!weight) {
                return;
            }
            (void)link::DgrtSetWeight(odi, static_cast<uint16_t>(*c), *weight);
            (void)link::DgrtFlush(odi);
        }
    }
    shell_.PlaySound(common::SND_KEY);
}

void IntegratorsPageModel::SetPrmL() {
    MZT_DEVICE_SIDE();
    link::Odi& odi = shell_.Odi();
    if (const std::optional<uint32_t> c = ActiveChannel()) {
        const std::optional<link::DGRT_ENTRY> e = ReadEntry(*c);
        std::optional<std::string> typed;
        if (e && (typed = Ask(HexDigits(e->PrmL, 8)))) {
            const std::optional<uint32_t> prm = ReadWord(*typed, common::kHex32);
            if (!prm) {
                return;
            }
            // PrmH from the fresh read goes back unchanged beside the new PrmL; SetPrmH does the
            // reverse.
            if (const std::optional<link::DGRT_ENTRY> now = ReadEntry(*c)) {
                (void)link::DgrtSetPrm(odi, static_cast<uint16_t>(*c), *prm, now->PrmH);
                (void)link::DgrtFlush(odi);
            }
        }
    }
    shell_.PlaySound(common::SND_KEY);
}

void IntegratorsPageModel::SetPrmH() {
    MZT_DEVICE_SIDE();
    link::Odi& odi = shell_.Odi();
    if (const std::optional<uint32_t> c = ActiveChannel()) {
        const std::optional<link::DGRT_ENTRY> e = ReadEntry(*c);
        std::optional<std::string> typed;
        if (e && (typed = Ask(HexDigits(e->PrmH, 8)))) {
            const std::optional<uint32_t> prm = ReadWord(*typed, common::kHex32);
            if (!prm) {
                return;
            }
            if (const std::optional<link::DGRT_ENTRY> now = ReadEntry(*c)) {
                (void)link::DgrtSetPrm(odi, static_cast<uint16_t>(*c), now->PrmL, *prm);
                (void)link::DgrtFlush(odi);
            }
        }
    }
    shell_.PlaySound(common::SND_KEY);
}

void IntegratorsPageModel::Add() {
    MZT_DEVICE_SIDE();
    if (const std::optional<uint32_t> c = ActiveChannel()) {
        (void)link::DgrtAdd(shell_.Odi(), static_cast<uint16_t>(*c), 1);
    }
    shell_.PlaySound(common::SND_KEY);
}

void IntegratorsPageModel::Reload() {
    MZT_DEVICE_SIDE();
    (void)link::DgrtReload(shell_.Odi());
    shell_.PlaySound(common::SND_KEY);
}

void IntegratorsPageModel::Flush() {
    MZT_DEVICE_SIDE();
    (void)link::DgrtFlush(shell_.Odi());
    shell_.PlaySound(common::SND_KEY);
}

void IntegratorsPageModel::ClearChannel(uint32_t channel) {
    link::Odi& odi = shell_.Odi();
    // A cleared channel has value and sub-count 0, weight 1 and both parameters 0, and is then
    // flushed.
    const auto ch = static_cast<uint16_t>(channel);
    (void)link::DgrtSet(odi, ch, 0, 0, 0);
    (void)link::DgrtSetWeight(odi, ch, 1);
    (void)link::DgrtSetPrm(odi, ch, 0, 0);
    (void)link::DgrtFlush(odi);
}

void IntegratorsPageModel::ClearSingle() {
    MZT_DEVICE_SIDE();
    // The warning sound plays before the question; the key sound follows whatever the answer.
    shell_.PlaySound(common::SND_MEEPMEEP);
    const int row = view_.selectedRow;
    if (Confirm("Clear DGRT channel #" + std::to_string(row) + " data?")) {
        // The row is checked only after confirming, so an out-of-range row still asks but clears
        // nothing; the device's count is not consulted here.
        const int c = row - 1;
        if (c >= 0 && static_cast<uint32_t>(c) < kIntegratorLiveChannels) {
            ClearChannel(static_cast<uint32_t>(c));
        }
    }
    shell_.PlaySound(common::SND_KEY);
}

void IntegratorsPageModel::ClearAll() {
    MZT_DEVICE_SIDE();
    shell_.PlaySound(common::SND_MEEPMEEP);
    if (Confirm("Clear all DGRT channels?")) {
        // Clears all 16 live channels, whatever count the table reports.
        for (uint32_t c = 0; c < kIntegratorLiveChannels; ++c) {
            ClearChannel(c);
        }
    }
    shell_.PlaySound(common::SND_KEY);
}

void IntegratorsPageModel::EditEnableBits() {
    MZT_DEVICE_SIDE();
    // Keeps the shell busy for the whole edit dialog.
    const shell::BusyScope busy(shell_);
    ParameterAccess access(
        shell_.Odi(), shell_.UserLevel(), [this](int sound) { shell_.PlaySound(sound); },
        [this](const std::string& line) { shell_.LogLine(line); }, services_.input);
    access.SetNote([this](const std::string& note) { shell_.ShowNote(note); });
    access.EditParameter(kIntegratorEnableParameter, "0", EditMode::kHexadecimal, 4);
    // Reruns Enter so the count, the rows and the enable bits are read again after the edit.
    Enter();
}

}  // namespace mzt::pages
