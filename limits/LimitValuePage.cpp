/*
 * Drives one limit value page. A fixed layout chosen by index ties the page to one limitator
 * channel, one multiplexer channel and one byte of status block 18. Enter reads the operating mode
 * and builds the source rows for it, then ShowChannel reads both channels and fills the view,
 * while Cycle refreshes only the relay picture and the live value. Each user action writes one
 * field to the device and then shows the channel again as the device reads it back. Every change
 * to the view raises its revision so the widget knows when to redraw.
 */
#include "limits/LimitValuePage.h"

#include <algorithm>

#include "common/Sound.h"
#include "common/ThreadRole.h"
#include "common/TypedNumber.h"
#include "link/Commands.h"
#include "link/ParameterAccess.h"

namespace mzt::limits {

namespace {

// Cycle reads this block; the byte at layout_.statusByte carries the relay bit 0x80.
constexpr uint16_t kRelayStatusBlock = 18;

// One row per page, in the field order of LimitValueLayout; only the last row sets
// deviceStatusRelay.
const LimitValueLayout kLayouts[kLimitValuePages] = {
    {0, 1, 2, "GW1", 0x0012, "IMG_GW1_ON", "IMG_GW1_OFF", false},
    {1, 2, 5, "GW2", 0x0013, "IMG_GW2_ON", "IMG_GW2_OFF", false},
    {2, 3, 6, "GW3", 0x0014, "IMG_GW3_ON", "IMG_GW3_OFF", false},
    {3, 4, 7, "GW4", 0x0015, "IMG_GW4_ON", "IMG_GW4_OFF", true},
};

}  // namespace

// An index out of range is clamped, so -1 gives the first layout and 9 the last. The reference
// points into a static table, which lets layout_ keep it for the page's life.
const LimitValueLayout& LimitValueLayoutOf(int index) {
    return kLayouts[std::clamp(index, 0, kLimitValuePages - 1)];
}

// Example: 5 gives Soft, 10 and 49 give Medium, 50 gives Hard. The increments IncrementOfFilter
// writes (1, 10, 100) read back as the same choice.
int FilterOfIncrement(uint32_t inc) {
    if (inc < 10) {
        return kFilterSoft;
    }
    return inc < 50 ? kFilterMedium : kFilterHard;
}

// Any choice other than Medium or Soft, including one out of range, writes the Hard increment 100.
uint32_t IncrementOfFilter(int choice) {
    switch (choice) {
        case kFilterMedium:
            return 10;
        case kFilterSoft:
            return 1;
        default:
            return 100;
    }
}

// Reads nothing from the device, so the page stays empty until Enter.
LimitValuePage::LimitValuePage(shell::Shell& shell, int index)
    : shell_(shell), layout_(LimitValueLayoutOf(index)) {
    view_.typeItems = LmtsTypeItems();
    ApplyVisibility();
}

shell::PageHooks LimitValuePage::Hooks() {
    shell::PageHooks h;
    h.enter = [this] { Enter(); };
    h.cycle = [this] { Cycle(); };
    h.clear = [this] { Clear(); };
    return h;
}

// The revision keeps counting upward so a widget holding the old one still sees a change;
// relayState_ -1 makes the next Cycle set the relay picture.
void LimitValuePage::Clear() {
    const uint64_t revision = view_.revision;
    view_ = LimitValueView{};
    view_.typeItems = LmtsTypeItems();
    view_.revision = revision + 1;
    rows_.clear();
    relayState_ = -1;
    ApplyVisibility();
}

// The rows depend on the operating mode parameter, so they are rebuilt on every entry before
// ShowChannel maps the channel's source onto them.
void LimitValuePage::Enter() {
    MZT_DEVICE_SIDE();
    pages::ParameterAccess access(shell_.Odi(), shell_.UserLevel());
    mode_ = access.ParameterValue(kParmOperatingMode);
    view_.typeItems = LmtsTypeItems();
    rows_ = pages::SourceList::Builtin().Rows(mode_);
    view_.sourceItems.clear();
    for (const pages::SourceEntry& row : rows_) {
        view_.sourceItems.push_back(row.label);
    }
    ShowChannel();
}

// A failed read or a missing channel is shown as an all-zero record. muxOn needs the multiplexer
// channel to exist and have a nonzero type.
void LimitValuePage::ShowChannel() {
    const link::Reply<link::LMUX_DATA> mux = link::LmuxRead(shell_.Odi());
    const link::Reply<link::LMTS_DATA> lmts = link::LmtsRead(shell_.Odi());
    const auto at = static_cast<size_t>(layout_.channel);
    const bool hasLmts = lmts.Ok() && at < lmts.count;
    const link::LMTS_CNL c = hasLmts ? lmts.channels[at] : link::LMTS_CNL{};
    const bool muxOn = mux.Ok() && at < mux.count && mux.channels[at].typ != 0;

    if (rows_.empty()) {
        view_.sourceIndex = -1;
    } else {
        const int index = pages::SourceIndex(c.src, muxOn, rows_);
        view_.sourceIndex = std::clamp(index, 0, static_cast<int>(rows_.size()) - 1);
    }
    // The list index is the stored type plus one: type -1 shows item 0, type 3 shows item 4, which
    // ApplyVisibility takes as enabling limit B.
    view_.typeIndex = std::clamp(c.typ + 1, 0, static_cast<int>(view_.typeItems.size()) - 1);
    const pages::SourceFormatInfo format = pages::SourceList::Builtin().Format(mode_, c.src);
    format_ = format.format;
    view_.unit = format.unit;
    // Same order as the edit selectors 0..3. Every edit loses its unsent mark because it now shows
    // the device's value.
    const int32_t values[kLimitEdits] = {c.limitA, c.hystA, c.limitB, c.hystB};
    for (int f = 0; f < kLimitEdits; ++f) {
        view_.limits[static_cast<size_t>(f)] = pages::FormatValue(format_, values[f]);
        view_.unsent[static_cast<size_t>(f)] = false;
    }
    view_.filterIndex = FilterOfIncrement(c.inc);
    view_.typeImage = LmtsTypeImage(view_.typeIndex - 1);
    relayState_ = -1;
    ApplyVisibility();
    Changed();
}

void LimitValuePage::ApplyVisibility() {
    // Source item 0 counts as no source: details are hidden, and on the deviceStatusRelay layout
    // the relay and the hint stay visible.
    const bool sourceSelected = view_.sourceIndex > 0;
    view_.detailsShown = sourceSelected;
    view_.limitBEnabled = sourceSelected && view_.typeIndex >= 4;
    view_.relayShown = sourceSelected || layout_.deviceStatusRelay;
    view_.hintShown = layout_.deviceStatusRelay && !sourceSelected;
}

// The relay bit comes from the status block. On the deviceStatusRelay layout with no source it
// comes from bit 0x80 of the relay reply's word2 instead. A short block or a failed read counts as
// off, and the picture is only replaced when the state changes.
void LimitValuePage::Cycle() {
    MZT_DEVICE_SIDE();
    const link::Bytes block = link::BlockRead(shell_.Odi(), kRelayStatusBlock);
    const link::Reply<link::LMTS_DATA> lmts = link::LmtsRead(shell_.Odi());
    const auto byteAt = static_cast<size_t>(layout_.statusByte);
    bool on = block.size() > byteAt && (static_cast<uint8_t>(block[byteAt]) & 0x80) != 0;
    if (layout_.deviceStatusRelay && view_.sourceIndex <= 0) {
        const link::Reply<link::RELY_DATA> relay = link::RelayRead(shell_.Odi());
        on = relay.Ok() && (relay.word2 & 0x80u) != 0;
    }
    const int state = on ? 1 : 0;
    if (state != relayState_) {
        relayState_ = state;
        view_.relayImage = on ? layout_.onImage : layout_.offImage;
    }
    const auto at = static_cast<size_t>(layout_.channel);
    const int32_t value = lmts.Ok() && at < lmts.count ? lmts.channels[at].value : 0;
    view_.value = pages::FormatValue(format_, value);
    Changed();
}

void LimitValuePage::SourceChosen(int item) {
    // No rows: no selection, nothing written.
    if (rows_.empty()) {
        return;
    }
    const size_t row = static_cast<size_t>(std::clamp(item, 0, static_cast<int>(rows_.size()) - 1));
    const uint32_t code = rows_[row].code;
    SetChannelField(shell_.Odi(), layout_.channel, kLmtsSrc, code);
    // Choosing a source also rewrites the multiplexer channel: type 1 for a nonzero source code,
    // else 0, with this layout's relay and label.
    link::LMUX_CNL mux;
    mux.typ = code != 0 ? 1 : 0;
    mux.rel = layout_.relay;
    mux.label = layout_.label;
    WriteLmuxChannel(shell_.Odi(), layout_.channel, mux);
    ShowChannel();
}

void LimitValuePage::TypeChosen(int item) {
    // The stored type is the item minus one, the inverse of the mapping in ShowChannel.
    SetChannelField(shell_.Odi(), layout_.channel, kLmtsTyp, item - 1);
    ShowChannel();
}

// Writes the increment and decrement as equal values and max 100 into the current record, leaving
// the other fields unchanged. After a failed read nothing is written, but the view is still
// refreshed.
void LimitValuePage::FilterChosen(int choice) {
    const link::Reply<link::LMTS_DATA> lmts = link::LmtsRead(shell_.Odi());
    const auto at = static_cast<size_t>(layout_.channel);
    if (lmts.Ok() && at < lmts.count) {
        link::LMTS_CNL c = lmts.channels[at];
        c.inc = IncrementOfFilter(choice);
        c.dec = c.inc;
        c.max = 100;
        WriteLmtsChannel(shell_.Odi(), layout_.channel, c);
    }
    ShowChannel();
}

int64_t LimitValuePage::ShowField(int field) {
    // The device's value is cast to 32 bits for formatting.
    const int64_t value = ChannelField(shell_.Odi(), layout_.channel, field);
    view_.limits[static_cast<size_t>(field)] =
        pages::FormatValue(format_, static_cast<int32_t>(value));
    view_.unsent[static_cast<size_t>(field)] = false;
    Changed();
    return value;
}

void LimitValuePage::LimitTyped(int field) {
    if (field < 0 || field >= kLimitEdits) {
        return;
    }
    // The edit stays marked unsent until Enter or Escape shows the device's value again.
    view_.unsent[static_cast<size_t>(field)] = true;
    Changed();
}

void LimitValuePage::LimitEnter(int field, const std::string& text) {
    MZT_DEVICE_SIDE();
    if (field < 0 || field >= kLimitEdits) {
        return;
    }
    // An empty text, text that is no number of the source's format or a
    // value beyond 32 bits is refused, never written as 0 or wrapped; the
    // edit then shows the device's value again.
    const common::NumberField form = pages::ValueField(format_);
    const common::TypedNumber typed = common::ReadTypedNumber(text, form);
    if (!typed.Ok()) {
        shell_.PlaySound(common::SND_GLUCK);
        shell_.ShowNote(common::TypedHint(typed.problem, form));
        ShowField(field);
        return;
    }
    // The field is read back after the write, so the edit shows what the device actually stored.
    SetChannelField(shell_.Odi(), layout_.channel, field, typed.value);
    ShowField(field);
}

void LimitValuePage::LimitEscape(int field) {
    if (field < 0 || field >= kLimitEdits) {
        return;
    }
    // Escape drops the typed text and shows the device's value.
    ShowField(field);
}

}  // namespace mzt::limits
