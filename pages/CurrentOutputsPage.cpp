/*
 * Drives the two current outputs. Enter reads the operating mode, builds this page's source rows
 * and chooser items, and clears the live values. ShowSettings then reads each output's fixed
 * value, card record, scale line and filter into the view. Cycle refreshes only the output
 * current, actual value, status colour and load warning. Each user action writes one parameter or
 * scale point and then shows the device's values again. Every change to the view goes through
 * Changed, which raises the revision, and each device step first checks that the link is open.
 */
#include "pages/CurrentOutputsPage.h"

#include <algorithm>

#include "common/Sound.h"
#include "common/ThreadRole.h"
#include "common/TypedNumber.h"
#include "link/CommandsSystem.h"
#include "link/CommandsTables.h"
#include "shell/Dictionary.h"

namespace mzt::pages {

using namespace mzt::link;

namespace {

// Parameter whose value picks the source rows and formats; ReadMode falls back to mode 0 when it
// cannot be read.
constexpr uint16_t kOperatingMode = 6070;
// Dictionary text of item 0 of the source chooser; DictText is also given a fallback string.
constexpr uint32_t kFixedValueText = 0x00200001;

// Source rows left out of this page's chooser, passed to SourceList::Rows.
const std::vector<std::string>& ExcludedSources() {
    static const std::vector<std::string> rows = {"[401A0046]", "[401A0045]", "[401A0047]",
                                                  "[401A0048]", "[401A0049]", "[401A004A]"};
    return rows;
}

int32_t ReadMode(Odi& odi) {
    const Reply<PARM_DATA> p = ParmRead(odi, kOperatingMode);
    // A failed read gives mode 0 rather than stopping the page.
    return p.Ok() ? p.value : 0;
}

// Formats a card's conversion value with kCurrentSource as the FormatValue format, giving the
// output current text.
std::string MilliAmps(int32_t microAmps) {
    return FormatValue(kCurrentSource, microAmps);
}

}  // namespace

std::vector<SourceEntry> CurrentOutputSources(int32_t mode) {
    return SourceList::Builtin().Rows(mode, ExcludedSources());
}

int CurrentSourceItem(int32_t value, const std::vector<SourceEntry>& rows) {
    // Any value 0..50000 is a fixed current in uA and maps to item 0. Other values are looked up
    // by their code without bit 31. Example: 0x8000012A with a row of code 0x12A at index 2 gives
    // item 3.
    if (value >= 0 && value <= kMostFixedCurrent) {
        return 0;
    }
    const uint32_t code = static_cast<uint32_t>(value) & ~kSourceCodeBit;
    // Code 0 never matches a row, so a value of exactly 0x80000000 reads as the fixed item.
    if (code == 0) {
        return 0;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].code == code) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

int32_t ScaleY(int32_t value, int32_t minY, int32_t maxY) {
    const int64_t lo = std::min(minY, maxY);
    const int64_t hi = std::max(minY, maxY);
    // Value x 100 is computed in 64 bits, so it cannot overflow, and is then held to the y range
    // whichever way round minY and maxY are given. Example: 12 with range 0..1000 gives 1200, held
    // to 1000.
    int64_t y = std::clamp(int64_t{value} * kScaleDivisor, lo, hi);
    // This can only happen when the lower end of the range is INT32_MIN.
    if (y == static_cast<int64_t>(INT32_MIN)) {
        y += 1;  // 0x80000000 would leave the device's value unchanged
    }
    return static_cast<int32_t>(y);
}

// The bound edits are given the same shell as the page.
CurrentOutputsPage::CurrentOutputsPage(shell::Shell& shell) : shell_(shell), edits_(shell) {}

// Refresh-all re-runs Enter, so the mode, rows and settings are all read again.
shell::PageHooks CurrentOutputsPage::Hooks() {
    shell::PageHooks hooks;
    hooks.enter = [this] { Enter(); };
    hooks.refreshAll = [this] { Enter(); };
    hooks.cycle = [this] { Cycle(); };
    hooks.clear = [this] { Clear(); };
    return hooks;
}

bool CurrentOutputsPage::LinkOpen() const {
    return shell_.Odi().Opened() && shell_.Odi().Connected();
}

// Returns null for any output index outside 0..1; every user action checks this before touching
// the view.
CurrentOutputView* CurrentOutputsPage::Output(int output) {
    if (output < 0 || output >= kCurrentOutputs) {
        return nullptr;
    }
    return &view_.outputs[static_cast<size_t>(output)];
}

void CurrentOutputsPage::Enter() {
    MZT_DEVICE_SIDE();
    if (!LinkOpen()) {
        return;
    }
    // The rows must be rebuilt before ShowSettings, because CurrentSourceItem and the format
    // lookups there use them for the current mode.
    mode_ = ReadMode(shell_.Odi());
    rows_ = CurrentOutputSources(mode_);
    // Item 0 is always the fixed value, so the chooser item of a row is its index + 1.
    view_.sourceItems.clear();
    view_.sourceItems.push_back(shell::DictText(kFixedValueText, "Festwert"));
    for (const SourceEntry& row : rows_) {
        view_.sourceItems.push_back(row.label);
    }
    // Live values are cleared here and come back on the next Cycle.
    for (CurrentOutputView& o : view_.outputs) {
        o.loadWarning = false;
        o.colour = SlotStatusColour::kNormal;
        o.output.clear();
        o.actual.clear();
    }
    ShowSettings();
}

// The y values of points 0 and 1 of the scale line are From and To, stored x 100. which 0 updates
// From, 1 updates To and -1 updates both. Only 0 or 1 returns the raw y, and only when the read
// succeeded.
std::optional<int32_t> CurrentOutputsPage::ShowScale(int output, int which) {
    CurrentOutputView& o = view_.outputs[static_cast<size_t>(output)];
    const Reply<CHAR_DATA> line =
        CharRead(shell_.Odi(), static_cast<uint16_t>(kCurrentScaleLine + output));
    // A failed or short read shows nothing rather than zeros.
    const auto shown = [&o, &line](size_t point) {
        if (!line.Ok()) {
            return BoundEditView{};
        }
        const int32_t y = CharPointAt(line.currentPoints, point).y;
        // Integer division cuts towards zero: y 1234 is passed to FormatValue as 12, and y -1234
        // as -12.
        return BoundEditView{FormatValue(o.format, static_cast<int32_t>(y / kScaleDivisor)), false};
    };
    if (which != 1) {
        o.from = shown(0);
    }
    if (which != 0) {
        o.to = shown(1);
    }
    if (!line.Ok() || which < 0) {
        return std::nullopt;
    }
    // The raw y as read is returned, so ScaleEnter can compare it with the y it sent.
    return CharPointAt(line.currentPoints, static_cast<size_t>(which)).y;
}

// The link is checked before each output, so a dropped link stops reading partway. An output whose
// card read fails keeps its earlier range, source and format.
void CurrentOutputsPage::ShowSettings() {
    Odi& odi = shell_.Odi();
    for (int i = 0; i < kCurrentOutputs; ++i) {
        if (!LinkOpen()) {
            break;
        }
        CurrentOutputView& o = view_.outputs[static_cast<size_t>(i)];
        edits_.Show(static_cast<uint16_t>(kCurrentSource + i), o.fixed);
        const Reply<CARD_DATA> card = CardInfo(odi, static_cast<uint16_t>(kCurrentSlot + i));
        if (card.Ok()) {
            // A nonzero card offset is shown as the 4-20 mA range (item 1), and zero as 0-20 mA.
            o.range = card.offset != 0 ? 1 : 0;
            o.source = CurrentSourceItem(card.fixVal, rows_);
            // The fixed item uses code 0 for the format lookup.
            const uint32_t code = o.source > 0 ? rows_[static_cast<size_t>(o.source) - 1].code : 0;
            const SourceFormatInfo format = SourceList::Builtin().Format(mode_, code);
            o.format = format.format;
            o.unit = format.unit;
        }
        ShowScale(i);
        edits_.Show(static_cast<uint16_t>(kCurrentFilter + i), o.filter);
        o.fixedShown = o.source == 0;
        // Neither the fixed value nor the first row ("Inactive") is scaled.
        o.scaleShown = o.source > 1;
        // Output 0 is always shown; output 1 is shown only when the mode is not 0.
        o.shown = i == 0 || mode_ != 0;
    }
    Changed();
}

// Each output is worked on as a copy and replaced only when a shown field differs, so an unchanged
// cycle leaves the revision alone. A stop request or a lost link returns before Changed is called.
void CurrentOutputsPage::Cycle() {
    MZT_DEVICE_SIDE();
    Odi& odi = shell_.Odi();
    bool changed = false;
    for (int i = 0; i < kCurrentOutputs; ++i) {
        if (!LinkOpen() || shell_.StopRequested()) {
            return;
        }
        CurrentOutputView& o = view_.outputs[static_cast<size_t>(i)];
        const Reply<CARD_DATA> card = CardInfo(odi, static_cast<uint16_t>(kCurrentSlot + i));
        CurrentOutputView next = o;
        if (card.Ok()) {
            next.output = MilliAmps(static_cast<int32_t>(card.conv));
            next.actual = FormatValue(o.format, card.appVal);
            // The lowest three status bits pick the colour, and either of bits 1 and 2 sets the
            // load warning.
            next.colour = StatusColourOf(card.appStat & 0x07);
            next.loadWarning = (card.appStat & 0x06) != 0;
        } else {
            next.output.clear();
            next.actual.clear();
        }
        if (next.output != o.output || next.actual != o.actual || next.colour != o.colour ||
            next.loadWarning != o.loadWarning) {
            o = next;
            changed = true;
        }
    }
    if (changed) {
        Changed();
    }
}

// Clears only the live values; the settings stay as they were read.
void CurrentOutputsPage::Clear() {
    for (CurrentOutputView& o : view_.outputs) {
        o.output.clear();
        o.actual.clear();
        o.colour = SlotStatusColour::kNormal;
        o.loadWarning = false;
    }
    Changed();
}

void CurrentOutputsPage::RangeChosen(int output, int item) {
    if (Output(output) == nullptr || !LinkOpen()) {
        return;
    }
    // Item 1 writes kLiveZero4mA (4000) and any other item writes 0. The settings are read back
    // afterwards, so the view shows what the device kept.
    ParmWrite(shell_.Odi(), static_cast<uint16_t>(kCurrentRange + output), shell_.AccessLevel(),
              item == 1 ? kLiveZero4mA : 0);
    ShowSettings();
}

void CurrentOutputsPage::SourceChosen(int output, int item) {
    // An item equal to rows_.size() is allowed, because item 0 is the fixed value and rows start
    // at item 1.
    if (Output(output) == nullptr || !LinkOpen() || item < 0 ||
        static_cast<size_t>(item) > rows_.size()) {
        return;
    }
    // Item 0 writes 0, a fixed current of 0 uA. Any other item writes the row's code with bit 31
    // set, which CurrentSourceItem recognises on the read-back.
    const int32_t value =
        item == 0
            ? 0
            : static_cast<int32_t>(rows_[static_cast<size_t>(item) - 1].code | kSourceCodeBit);
    ParmWrite(shell_.Odi(), static_cast<uint16_t>(kCurrentSource + output), shell_.AccessLevel(),
              value);
    ShowSettings();
}

// Typing only changes the view; nothing is sent until Enter.
void CurrentOutputsPage::FixedTyped(int output, const std::string& text) {
    if (CurrentOutputView* o = Output(output)) {
        edits_.Typed(o->fixed, text);
        Changed();
    }
}

void CurrentOutputsPage::FixedEnter(int output) {
    MZT_DEVICE_SIDE();
    if (CurrentOutputView* o = Output(output); o != nullptr && LinkOpen()) {
        // Only a current: a value outside 0..50 mA would be taken as a source.
        edits_.Enter(static_cast<uint16_t>(kCurrentSource + output), o->fixed, 0,
                     kMostFixedCurrent);
        // The whole page is read again, since a changed source decides which edits are shown.
        ShowSettings();
    }
}

void CurrentOutputsPage::FixedEscape(int output) {
    if (CurrentOutputView* o = Output(output); o != nullptr && LinkOpen()) {
        edits_.Escape(static_cast<uint16_t>(kCurrentSource + output), o->fixed);
        Changed();
    }
}

void CurrentOutputsPage::FilterTyped(int output, const std::string& text) {
    if (CurrentOutputView* o = Output(output)) {
        edits_.Typed(o->filter, text);
        Changed();
    }
}

void CurrentOutputsPage::FilterEnter(int output) {
    MZT_DEVICE_SIDE();
    if (CurrentOutputView* o = Output(output); o != nullptr && LinkOpen()) {
        edits_.Enter(static_cast<uint16_t>(kCurrentFilter + output), o->filter);
        Changed();
    }
}

void CurrentOutputsPage::FilterEscape(int output) {
    if (CurrentOutputView* o = Output(output); o != nullptr && LinkOpen()) {
        edits_.Escape(static_cast<uint16_t>(kCurrentFilter + output), o->filter);
        Changed();
    }
}

// The typed text is held with changed set until Enter or Escape replaces it with the device's
// value.
void CurrentOutputsPage::ScaleTyped(int output, bool to, const std::string& text) {
    if (CurrentOutputView* o = Output(output)) {
        BoundEditView& edit = to ? o->to : o->from;
        edit.text = text;
        edit.changed = true;
        Changed();
    }
}

void CurrentOutputsPage::ScaleEnter(int output, bool to) {
    MZT_DEVICE_SIDE();
    CurrentOutputView* o = Output(output);
    if (o == nullptr || !LinkOpen()) {
        return;
    }
    Odi& odi = shell_.Odi();
    const uint16_t number = static_cast<uint16_t>(kCurrentScaleLine + output);
    const std::string& text = (to ? o->to : o->from).text;
    // The text is first read against the output's format alone; the line is read only if that
    // succeeds, so its y range can narrow the limits.
    common::NumberField field = ValueField(o->format);
    const common::TypedNumber form = common::ReadTypedNumber(text, field);
    const Reply<CHAR_DATA> line = form.Ok() ? CharRead(odi, number) : Reply<CHAR_DATA>{};
    bool sent = false;
    int32_t y = 0;
    // Unreadable text sounds and shows the hint without reading the line or sending anything.
    if (!form.Ok()) {
        shell_.PlaySound(common::SND_GLUCK);
        shell_.ShowNote(common::TypedHint(form.problem, field));
    } else if (line.Ok() && line.code == number) {
        // The values whose y (x 100) the line can hold.
        const int64_t lo = std::min(line.minimumY, line.maximumY);
        const int64_t hi = std::max(line.minimumY, line.maximumY);
        // The limits are the y range divided by 100, rounded inwards so that value x 100 stays in
        // range. Example: y -150..250 gives -1..2.
        field.minimum = lo >= 0 ? (lo + kScaleDivisor - 1) / kScaleDivisor : lo / kScaleDivisor;
        field.maximum = hi >= 0 ? hi / kScaleDivisor : (hi - kScaleDivisor + 1) / kScaleDivisor;
        const common::TypedNumber typed = common::ReadTypedNumber(text, field);
        if (!typed.Ok()) {
            shell_.PlaySound(common::SND_GLUCK);
            shell_.ShowNote(common::TypedHint(typed.problem, field));
        } else {
            // ScaleY holds the value to the y range and keeps it off the "unchanged" marker.
            y = ScaleY(static_cast<int32_t>(typed.value), line.minimumY, line.maximumY);
            // Only this y is sent: every other coordinate and the point count
            // go as "unchanged".
            Bytes block;
            PlPutLong(block, kCharKeepCoordinate);
            PlPutLong(block, to ? kCharKeepCoordinate : static_cast<uint32_t>(y));
            PlPutLong(block, kCharKeepCoordinate);
            PlPutLong(block, to ? static_cast<uint32_t>(y) : kCharKeepCoordinate);
            // kCharKeepPointCount leaves the line's point count as it is.
            CharWrite(odi, number, kCharKeepPointCount, shell_.AccessLevel(), block);
            sent = true;
        }
    } else {
        // A failed line read, or a reply for another line number, only sounds; nothing is sent.
        shell_.PlaySound(common::SND_GLUCK);
    }
    // The edited end is read back, and the write sound reports success only when the stored y
    // equals the y sent.
    const std::optional<int32_t> stored = ShowScale(output, to ? 1 : 0);
    if (sent) {
        shell_.SoundWriteResult(stored == y);
    }
    Changed();
}

void CurrentOutputsPage::ScaleEscape(int output, bool to) {
    if (Output(output) != nullptr && LinkOpen()) {
        // Escape drops the typed text by showing the device's value again.
        ShowScale(output, to ? 1 : 0);
        Changed();
    }
}

}  // namespace mzt::pages
