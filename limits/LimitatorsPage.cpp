/*
 * Drives the limitators page, which shows every channel's alarm lamp and the settings of one
 * selected channel. SetUp reads all limitator channels, clamps the selection, rebuilds the
 * filtered signal source list and fills the settings. Cycle refreshes the lamps, live values and
 * status text from status block 18 and a fresh channel read. Edits go through the input dialog in
 * services_, are checked against the settings table's range and are written one field at a time; a
 * full success is followed by SetUp. Saving and loading go through the configuration file
 * services, and ChannelLoad performs the load.
 */
#include "limits/LimitatorsPage.h"

#include <algorithm>
#include <cstdio>

#include "common/Sound.h"
#include "common/TaggedFile.h"
#include "common/ThreadRole.h"
#include "limits/ChannelLoad.h"
#include "link/Commands.h"
#include "shell/DialogRules.h"
#include "shell/SystemPageModel.h"

namespace mzt::limits {

namespace {

constexpr uint16_t kLmtsStatusBlock = 18;
// Cycle pads the status block with zero bytes to this size before DiagText and the lamp loop use
// it, so a short or failed read shows quiet lamps.
constexpr size_t kStatusBlockMinimum = 17;

std::string Dec(int64_t v) {
    return std::to_string(v);
}

// The status bar panel that tells why a typed value was refused or limited.
constexpr int kHintPanel = 4;

// Eight uppercase hex digits, zero-padded: 0x1A gives "0000001A".
std::string Hex8(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// The dialogs' names of the settings; their ranges come from the
// settings table (link::kLmtsSettings).
struct NumberField {
    int selector;
    const char* name;
};

// Selectors with their dialog names; EditNumber ignores any selector that is not listed here.
constexpr NumberField kNumberFields[] = {
    {kLmtsLimitA, "limitA"}, {kLmtsHystA, "hystA"},   {kLmtsLimitB, "limitB"},
    {kLmtsHystB, "hystB"},   {kLmtsInc, "increment"}, {kLmtsDec, "decrement"},
    {kLmtsMax, "maximum"},
};

// Without a message service the answer counts as No, so nothing is cleared.
bool AskOk(const LimitPageServices& s, const std::string& text) {
    return s.message &&
           s.message(text, shell::kMsgConfirmation,
                     shell::kMsgButtonOk | shell::kMsgButtonCancel) == shell::kMsgAnswerOk;
}

}  // namespace

// Examples: selected 20 with count 8 gives 7, -3 gives 0, and count 0 gives 0. Callers check the
// count before indexing.
int ShownChannel(int selected, uint32_t count) {
    if (count == 0) {
        return 0;
    }
    return std::clamp(selected, 0, static_cast<int>(count) - 1);
}

LimitatorsPage::LimitatorsPage(shell::Shell& shell, LimitPageServices services)
    : shell_(shell), services_(std::move(services)) {
    view_.typeItems = LmtsTypeItems();
    view_.lamps.fill(kLampQuiet);
}

shell::PageHooks LimitatorsPage::Hooks() {
    shell::PageHooks h;
    h.enter = [this] { SetUp(); };
    h.cycle = [this] { Cycle(); };
    h.clear = [this] { Clear(); };
    return h;
}

// A new view is built, but the revision keeps counting upward so the widget still sees a change.
void LimitatorsPage::Clear() {
    const uint64_t revision = view_.revision;
    view_ = LimitatorsView{};
    view_.typeItems = LmtsTypeItems();
    view_.lamps.fill(kLampQuiet);
    view_.revision = revision + 1;
}

void LimitatorsPage::ShowSettings(const link::LMTS_CNL& c) {
    // typeIndex is the stored type plus one, as on the limit value pages. Numbers are shown in
    // decimal and the source as "0x" plus eight hex digits.
    view_.typeImage = LmtsTypeImage(c.typ);
    view_.typeIndex = std::clamp(c.typ + 1, 0, static_cast<int>(view_.typeItems.size()) - 1);
    view_.source = "0x" + Hex8(c.src);
    view_.limitA = Dec(c.limitA);
    view_.hystA = Dec(c.hystA);
    view_.limitB = Dec(c.limitB);
    view_.hystB = Dec(c.hystB);
    view_.inc = Dec(c.inc);
    view_.dec = Dec(c.dec);
    view_.max = Dec(c.max);
    view_.a0 = Dec(c.a0);
    view_.a1 = Dec(c.a1);
    view_.b0 = Dec(c.b0);
    view_.b1 = Dec(c.b1);
    view_.label = c.label;
}

// selected_ is kept across visits and clamped into 0..count-1; with no channels it is only raised
// to 0. The search and both type filters are reset on every SetUp, and SetUp also runs after each
// successful edit.
void LimitatorsPage::SetUp() {
    MZT_DEVICE_SIDE();
    const link::Reply<link::LMTS_DATA> data = link::LmtsRead(shell_.Odi());
    const uint32_t count = data.Ok() ? data.count : 0;
    if (selected_ < 0) {
        selected_ = 0;
    }
    if (count > 0 && selected_ >= static_cast<int>(count)) {
        selected_ = static_cast<int>(count) - 1;
    }
    view_.count = static_cast<int>(count);
    view_.selected = selected_;
    view_.typeItems = LmtsTypeItems();
    view_.want16 = true;
    view_.want32 = true;
    view_.search.clear();
    view_.clearSearchEnabled = false;
    catalogue_ = pages::LoadSignalCatalogue();
    FillSources();
    // With no channels an all-zero record is shown.
    const link::LMTS_CNL shown =
        count > 0 ? data.channels[static_cast<size_t>(ShownChannel(selected_, count))]
                  : link::LMTS_CNL{};
    ShowSettings(shown);
    SelectSourceOf(shown.src);
    view_.notifications.clear();
    Changed();
}

// The caption shows "(n)" when unfiltered and "(shown/total)" when a search or type filter is
// active, e.g. "Signal Sources (12/340)".
void LimitatorsPage::FillSources() {
    shown_ =
        pages::FilterSignals(catalogue_, true, false, view_.want16, view_.want32, view_.search);
    view_.sourceItems = pages::SignalChooserTexts(shown_, true);
    if (view_.search.empty() && view_.want16 && view_.want32) {
        view_.sourceCaption = "Signal Sources (" + Dec(static_cast<int64_t>(shown_.size())) + ")";
    } else {
        view_.sourceCaption = "Signal Sources (" + Dec(static_cast<int64_t>(shown_.size())) + "/" +
                              Dec(static_cast<int64_t>(catalogue_.size())) + ")";
    }
    view_.clearSearchEnabled = !view_.search.empty();
}

// Compares without bit 31, so a source with that bit set still finds its catalogue entry. If
// nothing matches, item 0 is selected.
void LimitatorsPage::SelectSourceOf(uint32_t src) {
    view_.sourceIndex = 0;
    for (size_t i = 0; i < shown_.size(); ++i) {
        if ((shown_[i].code & 0x7FFFFFFFu) == (src & 0x7FFFFFFFu)) {
            view_.sourceIndex = static_cast<int>(i);
            break;
        }
    }
}

void LimitatorsPage::Cycle() {
    MZT_DEVICE_SIDE();
    const link::Bytes block = link::BlockRead(shell_.Odi(), kLmtsStatusBlock);
    std::string padded = block;
    if (padded.size() < kStatusBlockMinimum) {
        padded.resize(kStatusBlockMinimum, '\0');
    }
    // DiagText receives the first 17 bytes of the padded block.
    view_.statusInfo = DiagText(padded, kStatusBlockMinimum);
    const link::Reply<link::LMTS_DATA> data = link::LmtsRead(shell_.Odi());
    // Live values keep their last text when the read fails or no channel exists.
    if (data.Ok() && data.count > 0) {
        const link::LMTS_CNL& c =
            data.channels[static_cast<size_t>(ShownChannel(selected_, data.count))];
        view_.value = Dec(c.value);
        view_.counter = Dec(c.count);
        view_.status = BinaryText(c.diagnosis, 8);
        view_.label = c.label;
    }
    for (int i = 0; i < kChannels; ++i) {
        // Lamp i shows alarm when bit 0x80 of byte i+1 is set; byte 0 belongs to no lamp.
        const auto b = static_cast<uint8_t>(padded[static_cast<size_t>(i) + 1]);
        view_.lamps[static_cast<size_t>(i)] = (b & 0x80) != 0 ? kLampAlarm : kLampQuiet;
    }
    if (data.Ok()) {
        view_.runLamp = data.running ? kLampRunning : kLampStopped;
        // Only the low 16 notification bits are shown, as 16 binary digits.
        view_.notifications = BinaryText(data.notifications & 0xFFFFu, 16);
    }
    Changed();
}

void LimitatorsPage::ChannelClicked(int channel) {
    MZT_DEVICE_SIDE();
    const link::Reply<link::LMTS_DATA> data = link::LmtsRead(shell_.Odi());
    // A click outside the device's channels leaves the selection unchanged, but SetUp still
    // refreshes the page.
    if (data.Ok() && channel >= 0 && channel < static_cast<int>(data.count)) {
        selected_ = channel;
    }
    SetUp();
    Play(common::SND_KEY);
}

void LimitatorsPage::EditNumber(int selector) {
    const auto* field =
        std::find_if(std::begin(kNumberFields), std::end(kNumberFields),
                     [selector](const NumberField& f) { return f.selector == selector; });
    const link::SettingField<link::LMTS_CNL>* setting =
        link::SettingOf(link::kLmtsSettings, selector);
    // An unknown selector returns before any sound or read.
    if (field == std::end(kNumberFields) || setting == nullptr) {
        return;
    }
    Play(common::SND_KEY);
    const link::Reply<link::LMTS_DATA> data = link::LmtsRead(shell_.Odi());
    // Without channels there is nothing to edit.
    if (!data.Ok() || data.count == 0 || !services_.input) {
        return;
    }
    const int channel = ShownChannel(selected_, data.count);
    // The shown channel's current value fills the dialog; a field without a value shows 0.
    const int64_t current =
        LmtsField(data.channels[static_cast<size_t>(channel)], selector).value_or(0);
    std::string text = Dec(current);
    const std::string caption = std::string("Enter value <") + field->name + ">";
    const std::string prompt =
        "Range=[" + Dec(setting->minimum) + "..." + Dec(setting->maximum) + "]";
    if (!services_.input(caption, prompt, text)) {
        Play(common::SND_KEY);
        return;
    }
    const std::optional<TypedValue> typed =
        ReadTypedValue(text, setting->minimum, setting->maximum);
    if (!typed) {
        shell_.ShowPanelText(
            kHintPanel, RefusedValueText(field->name, text, setting->minimum, setting->maximum));
        Play(common::SND_GLUCK);
        return;
    }
    // A value that was limited is still written, but the panel says so, no SetUp follows, and only
    // the key sound plays instead of the success sound.
    if (typed->limited) {
        shell_.ShowPanelText(kHintPanel, LimitedValueText(field->name, *typed));
    }
    const bool accepted = SetChannelField(shell_.Odi(), channel, selector, typed->value);
    if (!typed->limited && accepted) {
        Play(common::SND_DIDA);
        SetUp();
    } else {
        Play(common::SND_KEY);
    }
}

void LimitatorsPage::EditSource() {
    Play(common::SND_KEY);
    const link::Reply<link::LMTS_DATA> data = link::LmtsRead(shell_.Odi());
    if (!data.Ok() || data.count == 0 || !services_.input) {
        return;
    }
    const int channel = ShownChannel(selected_, data.count);
    // The dialog starts with the source as eight hex digits without "0x".
    std::string text = Hex8(data.channels[static_cast<size_t>(channel)].src);
    const std::string prompt = "Range=[" + Dec(INT32_MIN) + "..." + Dec(INT32_MAX) + "]";
    if (!services_.input("Enter value <source>", prompt, text)) {
        Play(common::SND_KEY);
        return;
    }
    const std::optional<TypedValue> typed = ReadTypedValue(text, 0, UINT32_MAX, true);
    if (!typed) {
        shell_.ShowPanelText(kHintPanel, RefusedValueText("source", text, INT32_MIN, INT32_MAX));
        Play(common::SND_GLUCK);
        return;
    }
    // On success SetUp redraws the page; a refused write only plays the key sound.
    if (SetChannelField(shell_.Odi(), channel, kLmtsSrc, typed->value)) {
        Play(common::SND_DIDA);
        SetUp();
    } else {
        Play(common::SND_KEY);
    }
}

void LimitatorsPage::EditLabel() {
    const link::Reply<link::LMTS_DATA> data = link::LmtsRead(shell_.Odi());
    if (!data.Ok() || data.count == 0 || !services_.input) {
        Play(common::SND_KEY);
        return;
    }
    const int channel = ShownChannel(selected_, data.count);
    std::string text = data.channels[static_cast<size_t>(channel)].label;
    if (!services_.input("Enter value <label>", "(ASCII text)", text)) {
        Play(common::SND_KEY);
        return;
    }
    // A refused write is not reported as a success.
    const bool accepted = SetChannelLabel(shell_.Odi(), channel, text);
    shell_.SoundWriteResult(accepted);
    // SetUp runs whether or not the write was accepted, so the label shows the device's value.
    SetUp();
}

void LimitatorsPage::TypeChosen(int item) {
    // The stored type is the item minus one, written to the selection clamped to 0..kChannels-1.
    const int channel = std::clamp(selected_, 0, kChannels - 1);
    const bool accepted = SetChannelField(shell_.Odi(), channel, kLmtsTyp, item - 1);
    shell_.SoundWriteResult(accepted);
    SetUp();
}

void LimitatorsPage::SourceChosen(int item) {
    if (item < 0 || item >= static_cast<int>(shown_.size())) {
        return;
    }
    const int channel = std::clamp(selected_, 0, kChannels - 1);
    // The source is written without bit 31. No SetUp follows, so the settings shown stay as they
    // were until the next SetUp.
    SetChannelField(shell_.Odi(), channel, kLmtsSrc,
                    shown_[static_cast<size_t>(item)].code & 0x7FFFFFFFu);
}

// After refiltering, the selection is moved back to the channel's current source, or to item 0
// when that source is filtered out.
void LimitatorsPage::SearchChanged(const std::string& text) {
    view_.search = text;
    FillSources();
    const link::Reply<link::LMTS_DATA> data = link::LmtsRead(shell_.Odi());
    const uint32_t src =
        data.Ok() && data.count > 0
            ? data.channels[static_cast<size_t>(ShownChannel(selected_, data.count))].src
            : 0;
    SelectSourceOf(src);
    Changed();
}

void LimitatorsPage::TypeFilterChanged(bool want16, bool want32) {
    view_.want16 = want16;
    view_.want32 = want32;
    // Refilters with the current search so the search and type filters apply together.
    SearchChanged(view_.search);
}

void LimitatorsPage::ClearThis() {
    MZT_DEVICE_SIDE();
    Play(common::SND_MEEPMEEP);
    // The question counts channels from 1.
    const std::string question = "Clear LMTS channel #" + Dec(selected_ + 1) + " data?";
    if (AskOk(services_, question)) {
        WriteLmtsChannel(shell_.Odi(), std::clamp(selected_, 0, kChannels - 1),
                         link::LmtsChannelDefault());
        SetUp();
    }
    Play(common::SND_KEY);
}

// Stops early when the user asks for a stop; channels already cleared stay cleared, and SetUp runs
// after any confirmed run.
void LimitatorsPage::ClearAll() {
    MZT_DEVICE_SIDE();
    Play(common::SND_MEEPMEEP);
    if (AskOk(services_, "Clear all LMTS channels?")) {
        shell_.ProgressBegin("Clear LMTS", kChannels);
        for (int i = 0; i < kChannels && !shell_.StopRequested(); ++i) {
            WriteLmtsChannel(shell_.Odi(), i, link::LmtsChannelDefault());
            shell_.ProgressStep(i + 1);
        }
        shell_.ProgressEnd();
        SetUp();
    }
    Play(common::SND_KEY);
}

// Returns "" and plays the glug sound when the read fails, there is no file service, or writing
// fails.
std::string LimitatorsPage::SaveConfig() {
    std::string written;
    const link::Reply<link::LMTS_DATA> data = link::LmtsRead(shell_.Odi());
    // A failed read leaves no file of zeros behind.
    if (data.Ok() && services_.newConfigFile) {
        const std::string path = services_.newConfigFile(kLmtsFilePrefix);
        if (common::WriteLines(path, LimitatorsFileLines(data), services_.written)) {
            written = path;
        }
    }
    Play(written.empty() ? common::SND_GLUCK : common::SND_KEY);
    return written;
}

bool LimitatorsPage::LoadConfig(const std::string& path) {
    Play(common::SND_MEEPMEEP);
    // Bundles the read, parse, difference, file-text and load functions for limitator files;
    // LoadChannelFile does the work. SetUp runs whatever the result.
    static constexpr ChannelLoadKind<link::LMTS_DATA, link::LMTS_CNL> kKind{
        kLmtsFilePrefix, link::LmtsRead,      ReadLimitatorsFile,
        LmtsChanges,     LimitatorsFileLines, LoadLimitators};
    const bool ok = LoadChannelFile(shell_, services_, kKind, path);
    SetUp();
    Play(ok ? common::SND_DIDA : common::SND_KEY);
    return ok;
}

}  // namespace mzt::limits
