/*
 * Runs the display page. It mirrors the device LCD from its page bytes, reads and sets contrast
 * and brightness, shows one value per display line with its source, edits the labels and sends
 * remote key presses. Enter reads the mode and source rows, both levels, a held picture and the
 * settings. Cycle reads the line sources and values, the picture only when LcdChanged reports a
 * change, and the pressed keys. remoteKeys holds what the page shows pressed and sentKeys_ the
 * last mask the device took. releaseDue_ marks a release still owed after a lost link.
 */
#include "pages/DisplayPage.h"

#include <algorithm>

#include "common/Format.h"
#include "common/ThreadRole.h"
#include "link/CommandsNet.h"
#include "link/CommandsSystem.h"
#include "link/CommandsTables.h"
#include "link/ParameterAccess.h"
#include "link/Payload.h"

namespace mzt::pages {

using namespace mzt::link;

namespace {

// Parameter whose value picks the source rows and formats; a failed read in Enter gives mode 0.
constexpr uint16_t kOperatingMode = 6070;
constexpr uint16_t kLineStep = 10;
constexpr shell::Colour kActivityOn = shell::kRgbGreen;
constexpr shell::Colour kActivityOff = 0x808080;

// Source rows left out of this page's chooser, passed to SourceList::Rows.
const std::vector<std::string>& ExcludedSources() {
    static const std::vector<std::string> rows = {"[401A0041]", "[401A0042]", "[401A0043]",
                                                  "[401A0044]", "[401A0046]"};
    return rows;
}

uint16_t LineParameter(uint16_t first, int line) {
    return static_cast<uint16_t>(first + kLineStep * line);
}

}  // namespace

// The names follow the bit order of the key mask, so key k is bit 1 << k, from ESC at bit 0 to OK
// at bit 4.
const std::array<std::string_view, kDisplayKeys>& DisplayKeyNames() {
    static const std::array<std::string_view, kDisplayKeys> names = {"ESC", "INC", "ENTER", "DEC",
                                                                     "OK"};
    return names;
}

// The frame is split into 8-row bands: byte (y / 8) * kLcdWidth + x holds the column, and bit y %
// 8 is row y. A cleared bit means lit. Example: x 3, y 10 reads bit 2 of byte kLcdWidth + 3. Bytes
// past the frame's end read as unlit.
bool LcdPixelLit(std::string_view frame, int x, int y) {
    if (x < 0 || x >= kLcdWidth || y < 0 || y >= kLcdHeight) {
        return false;
    }
    const size_t at = static_cast<size_t>(y / 8) * kLcdWidth + static_cast<size_t>(x);
    if (at >= frame.size()) {
        return false;
    }
    return ((static_cast<uint8_t>(frame[at]) >> (y % 8)) & 1u) == 0;
}

// Each LCD pixel becomes a 2x2 block on screen, and the bottom-right cell of a lit block is scaled
// by kLcdShadePerMille. Inverted swaps the lit and background colours.
shell::Colour LcdScreenColour(std::string_view frame, bool inverted, int sx, int sy) {
    const shell::Colour lit = inverted ? kLcdDark : kLcdLight;
    const shell::Colour background = inverted ? kLcdLight : kLcdDark;
    if (!LcdPixelLit(frame, sx / 2, sy / 2)) {
        return background;
    }
    const bool shaded = (sx % 2) == 1 && (sy % 2) == 1;
    return shaded ? common::ScaleColour(lit, kLcdShadePerMille) : lit;
}

// The screen is filled row by row, so the colour of (sx, sy) is at sy * kLcdScreenWidth + sx.
std::vector<shell::Colour> LcdScreen(std::string_view frame, bool inverted) {
    std::vector<shell::Colour> screen;
    screen.reserve(static_cast<size_t>(kLcdScreenWidth) * kLcdScreenHeight);
    for (int sy = 0; sy < kLcdScreenHeight; ++sy) {
        for (int sx = 0; sx < kLcdScreenWidth; ++sx) {
            screen.push_back(LcdScreenColour(frame, inverted, sx, sy));
        }
    }
    return screen;
}

std::vector<SourceEntry> DisplaySources(int32_t mode) {
    return SourceList::Builtin().Rows(mode, ExcludedSources());
}

// Only the low 24 bits decide whether a line is active; the upper bits are ignored.
bool DisplayLineActive(uint32_t code) {
    return (code & 0xFFFFFF) != kInactiveSource;
}

// Mode 0 or 1 shows only the first label and mode 2 or 3 the other three. No label shows in any
// other mode, or when no line is active.
std::array<bool, kDisplayLabels> DisplayLabelsShown(int32_t mode, bool anyLineActive) {
    const bool single = mode == 0 || mode == 1;
    const bool quadrature = mode == 2 || mode == 3;
    return {single && anyLineActive, quadrature && anyLineActive, quadrature && anyLineActive,
            quadrature && anyLineActive};
}

DisplayPage::DisplayPage(shell::Shell& shell) : shell_(shell) {}

shell::PageHooks DisplayPage::Hooks() {
    shell::PageHooks hooks;
    hooks.enter = [this] { Enter(); };
    hooks.leave = [this] { Leave(); };
    hooks.refreshAll = [this] { Enter(); };
    hooks.cycle = [this] { Cycle(); };
    hooks.clear = [this] { Clear(); };
    return hooks;
}

bool DisplayPage::LinkOpen() const {
    return shell_.Odi().Opened() && shell_.Odi().Connected();
}

void DisplayPage::Enter() {
    MZT_DEVICE_SIDE();
    if (!LinkOpen()) {
        return;
    }
    const Reply<PARM_DATA> mode = ParmRead(shell_.Odi(), kOperatingMode);
    mode_ = mode.Ok() ? mode.value : 0;
    rows_ = DisplaySources(mode_);
    view_.sourceItems.clear();
    for (const SourceEntry& row : rows_) {
        view_.sourceItems.push_back(row.label);
    }
    for (BoundEditView& label : view_.labels) {
        label = {};
    }
    view_.frame.clear();
    // Raising frameRevision makes the cleared picture be drawn again.
    ++view_.frameRevision;
    view_.keyState = 0;
    // A release still owed from a lost link is sent before anything is read.
    if (releaseDue_) {
        SendKeys(0);
    }
    ReadLevel(kLcdContrast, view_.contrast);
    ReadLevel(kLcdBrightness, view_.brightness);
    // A negative brightness means the picture is drawn inverted.
    view_.inverted = view_.brightness.known && view_.brightness.value < 0;
    if (Go()) {
        ReadPicture(true);
    }
    if (Go()) {
        ShowSettings();
    }
    Changed();
}

// The level starts empty, so a failed read, or a reply for another number, leaves known false and
// SetLevel then does nothing.
void DisplayPage::ReadLevel(uint16_t number, DisplayLevelView& level) {
    level = {};
    if (!Go()) {
        return;
    }
    const Reply<PARM_DATA> p = ParmRead(shell_.Odi(), number);
    if (!p.Ok() || p.code != number) {
        return;
    }
    level.known = true;
    // Minimum and maximum are ordered, so the clamps later always have the lower bound first.
    level.minimum = std::min(p.minimum, p.maximum);
    level.maximum = std::max(p.minimum, p.maximum);
    level.value = p.value;
    // The current value: nothing to write, only the slider and text to set.
    SetLevel(number, level, p.value);
}

// Writes only when the clamped value differs from the held one; either way it sets the slider
// position and the text. The position is mirrored: on range 0..100, value 30 gives position 70.
void DisplayPage::SetLevel(uint16_t number, DisplayLevelView& level, int32_t value) {
    if (!level.known) {
        return;
    }
    const int32_t n = std::clamp(value, level.minimum, level.maximum);
    if (n != level.value) {
        if (!LinkOpen()) {
            return;
        }
        ParameterAccess access(
            shell_.Odi(), shell_.UserLevel(), [this](int sound) { shell_.PlaySound(sound); },
            [this](const std::string& line) { shell_.LogLine(line); });
        // The value WriteParameter returns is taken as the held value and clamped to the range
        // again.
        const int32_t held = access.WriteParameter(number, n);
        // What the device holds now, when it answered; otherwise the old value.
        if (LinkOpen()) {
            level.value = std::clamp(held, level.minimum, level.maximum);
        }
    }
    level.position = level.maximum + level.minimum - level.value;
    level.text = "(" + std::to_string(level.value) + ")";
}

void DisplayPage::SetContrast(int32_t value) {
    MZT_DEVICE_SIDE();
    SetLevel(kLcdContrast, view_.contrast, value);
    Changed();
}

void DisplayPage::SetBrightness(int32_t value) {
    MZT_DEVICE_SIDE();
    SetLevel(kLcdBrightness, view_.brightness, value);
    // Brightness crossing zero flips the inversion, which needs a redraw, so frameRevision changes
    // with it.
    const bool inverted = view_.brightness.known && view_.brightness.value < 0;
    if (inverted != view_.inverted) {
        view_.inverted = inverted;
        ++view_.frameRevision;
    }
    Changed();
}

void DisplayPage::ContrastMoved(int32_t position) {
    // This undoes the mirrored position: position 70 on range 0..100 sets the value 30.
    SetContrast(view_.contrast.maximum + view_.contrast.minimum - position);
}

void DisplayPage::BrightnessMoved(int32_t position) {
    SetBrightness(view_.brightness.maximum + view_.brightness.minimum - position);
}

void DisplayPage::ReadPicture(bool hold) {
    Odi& odi = shell_.Odi();
    // The activity colour is published before the page reads begin and turned off after them.
    view_.activity = kActivityOn;
    Changed();
    shell_.Publish();
    if (hold) {
        // A hold the device did not take only risks a torn picture, which the
        // page reads again.
        (void)LcdReadMark(odi, 0);
    }
    std::string frame;
    bool complete = Go();
    // Pages are appended in order; the loop stops at the first page that fails or when Go() no
    // longer allows it.
    for (uint16_t page = 0; complete && page < kLcdPageCount; ++page) {
        const std::optional<Bytes> bytes = LcdPageRead(odi, page);
        complete = bytes.has_value() && Go();
        if (bytes) {
            frame += *bytes;
        }
    }
    // The hold is let go whatever came of the read, while the device listens.
    if (hold && LinkOpen()) {
        (void)LcdReadMark(odi, 1);
    }
    // A picture read only in part keeps the last whole one.
    if (complete) {
        view_.frame = std::move(frame);
        ++view_.frameRevision;
    }
    view_.activity = kActivityOff;
    Changed();
}

void DisplayPage::ShowSettings() {
    Odi& odi = shell_.Odi();
    bool anyActive = false;
    // A failed source read resets that line's view. Whether the labels show depends on whether the
    // source of any line is active.
    for (int line = 0; line < kDisplayLines; ++line) {
        DisplayLineView& l = view_.lines[static_cast<size_t>(line)];
        if (!Go()) {
            return;
        }
        const Reply<PARM_DATA> source = ParmRead(odi, LineParameter(kDisplaySource, line));
        if (!source.Ok()) {
            l = {};
            continue;
        }
        const auto code = static_cast<uint32_t>(source.value);
        l.source = SourceIndex(code, true, rows_);
        const SourceFormatInfo format = SourceList::Builtin().Format(mode_, code);
        l.format = format.format;
        l.unit = format.unit;
        l.shown = l.source != 0;
        anyActive = anyActive || DisplayLineActive(code);
    }
    for (int i = 0; i < kDisplayLabels; ++i) {
        if (!Go()) {
            return;
        }
        BoundEditView& label = view_.labels[static_cast<size_t>(i)];
        const std::string text = LabelRead(odi, static_cast<uint16_t>(i));
        // A read during which the link dropped shows an empty label instead of its text.
        label = {LinkOpen() ? text : std::string(), false};
    }
    view_.labelShown = DisplayLabelsShown(mode_, anyActive);
    Changed();
}

void DisplayPage::Cycle() {
    MZT_DEVICE_SIDE();
    Odi& odi = shell_.Odi();
    if (!Go()) {
        return;
    }
    if (releaseDue_) {
        SendKeys(0);
    }
    // The sources are read anew: another tool or the device's own menu may
    // have changed them.
    std::vector<uint32_t> codes;
    for (int line = 0; line < kDisplayLines; ++line) {
        const Reply<PARM_DATA> source = ParmRead(odi, LineParameter(kDisplaySource, line));
        if (!Go()) {
            return;
        }
        // A failed source read puts code 0, so the list keeps one entry per line and matches the
        // values index by index.
        codes.push_back(source.Ok() ? static_cast<uint32_t>(source.value) : 0);
    }
    const std::optional<std::vector<uint32_t>> values = SignalReadAll(odi, codes);
    if (!Go()) {
        return;
    }
    bool seen = false;
    for (size_t i = 0; i < view_.lines.size(); ++i) {
        DisplayLineView& l = view_.lines[i];
        std::string value =
            values ? FormatValue(l.format, static_cast<int32_t>((*values)[i])) : std::string();
        seen = seen || value != l.value;
        l.value = std::move(value);
    }
    // The picture is read again only when the device reports a change, and without the hold used
    // in Enter.
    const bool changed = LcdChanged(odi);
    if (!Go()) {
        return;
    }
    if (changed) {
        ReadPicture(false);
        if (!Go()) {
            return;
        }
    }
    const uint32_t keys = KeyMaskRead(odi);
    // Only the low five bits, one per key, are kept.
    if (LinkOpen() && view_.keyState != (keys & 0x1F)) {
        view_.keyState = static_cast<uint8_t>(keys & 0x1F);
        seen = true;
    }
    if (seen) {
        Changed();
    }
}

void DisplayPage::Leave() {
    // Leaving the page lets go of any keys still pressed.
    ReleaseKeys();
}

void DisplayPage::Clear() {
    for (DisplayLineView& l : view_.lines) {
        l.value.clear();
    }
    view_.keyState = 0;
    // The live line values and the key display are cleared; the labels, levels and picture stay.
    view_.activity = kActivityOff;
    // Keys held when the link went down are let go once it is back.
    if (sentKeys_ != 0 || view_.remoteKeys != 0) {
        releaseDue_ = true;
    }
    view_.remoteKeys = 0;
    Changed();
}

void DisplayPage::SourceChosen(int line, int item) {
    // An item outside the rows is clamped to the first or last row.
    if (line < 0 || line >= kDisplayLines || !LinkOpen() || rows_.empty()) {
        return;
    }
    const SourceEntry& row =
        rows_[static_cast<size_t>(std::clamp<int>(item, 0, static_cast<int>(rows_.size()) - 1))];
    ParameterAccess access(
        shell_.Odi(), shell_.UserLevel(), [this](int sound) { shell_.PlaySound(sound); },
        [this](const std::string& text) { shell_.LogLine(text); });
    // The source, format and unit are written in that order, the last two only while the link is
    // still open. The format carries kDisplayValueFlag when the source is active.
    access.WriteParameter(LineParameter(kDisplaySource, line), static_cast<int32_t>(row.code));
    const SourceDisplayInfo display = SourceList::Builtin().Display(mode_, row.code);
    uint32_t format = display.format;
    if (DisplayLineActive(row.code)) {
        format |= kDisplayValueFlag;
    }
    if (LinkOpen()) {
        access.WriteParameter(LineParameter(kDisplayFormat, line), static_cast<int32_t>(format));
    }
    if (LinkOpen()) {
        access.WriteParameter(LineParameter(kDisplayUnit, line),
                              static_cast<int32_t>(display.unitSymbol));
    }
    ShowSettings();
}

void DisplayPage::LabelTyped(int label, const std::string& text) {
    if (label < 0 || label >= kDisplayLabels) {
        return;
    }
    // Typed text is held with changed set until Enter or Escape reads the label back.
    view_.labels[static_cast<size_t>(label)] = {text, true};
    Changed();
}

void DisplayPage::LabelEnter(int label) {
    MZT_DEVICE_SIDE();
    if (label < 0 || label >= kDisplayLabels || !LinkOpen()) {
        return;
    }
    const std::string sent = view_.labels[static_cast<size_t>(label)].text;
    // The label read back below decides success, not the write's answer.
    (void)LabelWrite(shell_.Odi(), static_cast<uint16_t>(label), sent);
    // LabelEscape reads the label back into the view. The expected text is the sent text fitted to
    // kLabelSize with spaces, with characters outside 32..254 replaced by spaces, and trimmed on
    // both sides.
    LabelEscape(label);
    // Success only when the device gives back what it was sent, as it
    // cleans a label.
    const std::string expected =
        PlTrimLeft(PlTrimRight(PlReplaceOutside(PlFit(sent, kLabelSize, ' '), 32, 254, ' ')));
    shell_.SoundWriteResult(LinkOpen() &&
                            view_.labels[static_cast<size_t>(label)].text == expected);
}

void DisplayPage::LabelEscape(int label) {
    if (label < 0 || label >= kDisplayLabels || !LinkOpen()) {
        return;
    }
    const std::string text = LabelRead(shell_.Odi(), static_cast<uint16_t>(label));
    view_.labels[static_cast<size_t>(label)] = {LinkOpen() ? text : std::string(), false};
    Changed();
}

void DisplayPage::SendKeys(uint8_t mask) {
    if (!LinkOpen()) {
        // With the link down, only a release is remembered as due; a press is dropped.
        releaseDue_ = releaseDue_ || mask == 0;
        return;
    }
    // Only a lost link keeps the keys due for sending again; the device's
    // answer to a press is not used otherwise.
    (void)KeyMaskSet(shell_.Odi(), mask);
    // The link is checked again after the send. If it was lost during the send, releaseDue_ stays
    // set, so the next Enter or Cycle sends mask 0.
    if (LinkOpen()) {
        sentKeys_ = mask;
        releaseDue_ = false;
    } else {
        releaseDue_ = true;
    }
}

void DisplayPage::KeyDown(int key) {
    MZT_DEVICE_SIDE();
    if (key < 0 || key >= kDisplayKeys) {
        return;
    }
    // A key already down leaves the mask unchanged, so nothing is sent and the revision stays.
    const auto mask = static_cast<uint8_t>(view_.remoteKeys | (1u << key));
    if (mask == view_.remoteKeys) {
        return;
    }
    view_.remoteKeys = mask;
    SendKeys(mask);
    Changed();
}

void DisplayPage::KeyUp(int key) {
    MZT_DEVICE_SIDE();
    if (key < 0 || key >= kDisplayKeys) {
        return;
    }
    // Releasing a key that is not down leaves the mask unchanged and sends nothing.
    const auto mask = static_cast<uint8_t>(view_.remoteKeys & ~(1u << key));
    if (mask == view_.remoteKeys) {
        return;
    }
    view_.remoteKeys = mask;
    SendKeys(mask);
    Changed();
}

void DisplayPage::ReleaseKeys() {
    // When nothing is shown pressed and nothing was sent, there is nothing to release.
    if (view_.remoteKeys == 0 && sentKeys_ == 0) {
        return;
    }
    view_.remoteKeys = 0;
    SendKeys(0);
    Changed();
}

}  // namespace mzt::pages
