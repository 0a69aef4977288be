/*
 * Drives the multiplexer page as a grid. Row 0 and column 0 hold the titles; each channel column
 * holds one multiplexer channel, and relay rows show which channel drives which relay, with
 * override, index, state and counter columns for each relay. SetUp writes the titles and empties
 * the cells, then FillGrid fills in the settings. Cycle updates only the live cells: status text,
 * run lamp, the relays' IDX, REL and CNT, and the STA, LMT and RDY rows. GridCellColours works
 * from the cell texts alone, so it relies on the "1" and "0" that FillGrid and Cycle write.
 */
#include "limits/MultiplexerPage.h"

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

// Cycle passes this block's first 17 bytes to DiagText.
constexpr uint16_t kLmuxStatusBlock = 20;
constexpr size_t kStatusBlockSize = 17;
// The status bar panel that tells why a typed value was refused or limited.
constexpr int kHintPanel = 4;

// The column 0 text of each row; row 0 is the corner and stays empty.
const char* const kRowTitles[kGridRows] = {"",   "LMT", "R0",  "R1",  "R2",  "R3", "R4",
                                           "R5", "R6",  "R7",  "TYP", "PRI", "T1", "T2",
                                           "N",  "REL", "STA", "RDY", "LBL"};

std::string Dec(int64_t v) {
    return std::to_string(v);
}

// Maps a grid column to a channel from 0; title and relay columns give -1.
int ChannelOfColumn(int column) {
    return column >= kColFirstChannel && column < kColFirstChannel + kChannels
               ? column - kColFirstChannel
               : -1;
}

bool IsRelayRow(int row) {
    return row >= kRowFirstRelay && row < kRowFirstRelay + kRelays;
}

}  // namespace

// "." for a channel whose type is 0 or below, "-" when it drives another relay, otherwise 'L' for
// type 1 or 'H' for any other type, followed by the low four bits of the priority. Example: typ 1,
// rel 3, prio 0x25 in relay row 3 gives "L05".
std::string MatrixCellText(const link::LMUX_CNL& c, int relay) {
    if (c.typ <= 0) {
        return ".";
    }
    if (static_cast<int64_t>(c.rel) != relay) {
        return "-";
    }
    char text[8];
    std::snprintf(text, sizeof text, "%c%02u", c.typ == 1 ? 'L' : 'H', c.prio & 15u);
    return text;
}

// Returns nothing for the title row, for cells outside the grid and for channel cells outside the
// LMT and relay rows, so these keep default colours.
std::optional<CellColours> GridCellColours(const GridCells& cells, int row, int column) {
    if (row <= 0 || row >= kGridRows || column < 0 || column >= kGridColumns) {
        return std::nullopt;
    }
    if (row == kRowLmt) {
        if (ChannelOfColumn(column) >= 0) {
            // In the LMT row a channel cell is green for "1" and red for anything else.
            return CellColours{cells[row][column] == "1" ? shell::kRgbGreen : shell::kRgbRed,
                               shell::kColourWindowText};
        }
        return CellColours{kCellPlain, shell::kColourWindowText};
    }
    if (IsRelayRow(row)) {
        if (column == 0) {
            return CellColours{shell::kColourButtonFace, shell::kColourWindowText};
        }
        // A relay row's text is grey unless its OVR cell is "1". Only then do IDX turn green, REL
        // show green or red by its state and channel cells take the override colour.
        const bool override = cells[row][kColOvr] == "1";
        const shell::Colour text = override ? shell::kColourWindowText : kCellGreyText;
        if (column == kColIdx) {
            return CellColours{override ? shell::kRgbGreen : shell::kColourWindow, text};
        }
        if (column == kColRel) {
            if (!override) {
                return CellColours{shell::kColourWindow, text};
            }
            return CellColours{cells[row][column] == "1" ? shell::kRgbGreen : shell::kRgbRed, text};
        }
        return CellColours{override ? kCellOverride : shell::kColourWindow, text};
    }
    if (column == kColOvr || column == kColIdx || column == kColRel || column == kColCnt) {
        return CellColours{kCellPlain, shell::kColourWindowText};
    }
    return std::nullopt;
}

MultiplexerPage::MultiplexerPage(shell::Shell& shell, LimitPageServices services)
    : shell_(shell), services_(std::move(services)) {}

shell::PageHooks MultiplexerPage::Hooks() {
    shell::PageHooks h;
    h.enter = [this] { SetUp(); };
    h.cycle = [this] { Cycle(); };
    h.clear = [this] { Clear(); };
    return h;
}

void MultiplexerPage::Clear() {
    const uint64_t revision = view_.revision;
    view_ = MultiplexerView{};
    view_.revision = revision + 1;
}

void MultiplexerPage::SetUp() {
    MZT_DEVICE_SIDE();
    GridCells& g = view_.cells;
    const char* const columnTitles[] = {"OVR", "IDX", "REL", "CNT"};
    g[0][0].clear();
    g[0][kColOvr] = columnTitles[0];
    for (int i = 0; i < kChannels; ++i) {
        g[0][kColFirstChannel + i] = "L" + Dec(i + 1);
    }
    g[0][kColIdx] = columnTitles[1];
    g[0][kColRel] = columnTitles[2];
    g[0][kColCnt] = columnTitles[3];
    // Every cell below the titles is emptied first, so no text from an earlier visit stays where
    // FillGrid or Cycle write nothing.
    for (int row = 1; row < kGridRows; ++row) {
        g[row][0] = kRowTitles[row];
        for (int column = 1; column < kGridColumns; ++column) {
            g[row][column].clear();
        }
    }
    FillGrid();
}

void MultiplexerPage::FillGrid() {
    const link::Reply<link::LMUX_DATA> mux = link::LmuxRead(shell_.Odi());
    const link::Reply<link::RELY_DATA> relays = link::RelayRead(shell_.Odi());
    GridCells& g = view_.cells;
    for (int r = 0; r < kRelays; ++r) {
        // The OVR column takes bit r of the override mask.
        g[kRowFirstRelay + r][kColOvr] = ((relays.overrideMask >> r) & 1u) != 0 ? "1" : "0";
    }
    for (int i = 0; i < kChannels; ++i) {
        // Channels the device does not have show a zero record.
        const link::LMUX_CNL c = mux.Ok() && static_cast<uint32_t>(i) < mux.count
                                     ? mux.channels[static_cast<size_t>(i)]
                                     : link::LMUX_CNL{};
        const int column = kColFirstChannel + i;
        for (int r = 0; r < kRelays; ++r) {
            g[kRowFirstRelay + r][column] = MatrixCellText(c, r);
        }
        g[kRowTyp][column] = LmuxShortText(c.typ);
        // Only the low four bits of the priority are shown, as in the matrix cells.
        g[kRowPri][column] = Dec(c.prio & 15u);
        g[kRowT1][column] = Dec(c.relT1);
        g[kRowT2][column] = Dec(c.relT2);
        g[kRowN][column] = Dec(c.relCnt);
        g[kRowRel][column] = Dec(c.rel);
        g[kRowLbl][column] = c.label;
    }
    Changed();
}

void MultiplexerPage::Cycle() {
    MZT_DEVICE_SIDE();
    view_.statusInfo = DiagText(link::BlockRead(shell_.Odi(), kLmuxStatusBlock), kStatusBlockSize);
    const link::Reply<link::LMTS_DATA> lmts = link::LmtsRead(shell_.Odi());
    const link::Reply<link::LMUX_DATA> mux = link::LmuxRead(shell_.Odi());
    const link::Reply<link::RELY_DATA> relays = link::RelayRead(shell_.Odi());
    // The run lamp is red when the read fails.
    const shell::Colour run = mux.Ok() && mux.running ? shell::kRgbGreen : shell::kRgbRed;
    view_.runLamp = run;
    GridCells& g = view_.cells;
    for (int r = 0; r < kRelays; ++r) {
        const int row = kRowFirstRelay + r;
        const auto& fields = relays.groupA[static_cast<size_t>(r)];
        g[row][kColIdx] = Dec(fields[link::RELY_DATA::kRelayIdxField]);
        g[row][kColRel] = ((relays.relayStates >> r) & 1u) != 0 ? "1" : "0";
        g[row][kColCnt] = Dec(fields[link::RELY_DATA::kRelayCntField]);
    }
    for (int i = 0; i < kChannels; ++i) {
        const auto at = static_cast<size_t>(i);
        const bool hasMux = mux.Ok() && static_cast<uint32_t>(i) < mux.count;
        const bool hasLmts = lmts.Ok() && static_cast<uint32_t>(i) < lmts.count;
        const link::LMUX_CNL c = hasMux ? mux.channels[at] : link::LMUX_CNL{};
        const int column = kColFirstChannel + i;
        char sta[8];
        // STA shows the low byte of the channel state as two hex digits.
        std::snprintf(sta, sizeof sta, "%02X", c.state & 0xFFu);
        g[kRowSta][column] = sta;
        // LMT is "1" when limitator diagnosis bit 0x40 is set; GridCellColours turns that cell
        // green.
        g[kRowLmt][column] = hasLmts && (lmts.channels[at].diagnosis & 0x40u) != 0 ? "1" : "0";
        g[kRowRdy][column] = Dec(c.ready);
    }
    Changed();
}

// Returns true only when the value was written and not limited. A cancel, a refused value or a
// missing dialog or setting returns false, so DoubleClicked plays the glug sound.
bool MultiplexerPage::EditValue(int channel, int selector, const char* name) {
    const link::SettingField<link::LMUX_CNL>* setting =
        link::SettingOf(link::kLmuxSettings, selector);
    if (!services_.input || setting == nullptr) {
        return false;
    }
    Play(common::SND_KEY);
    const link::Reply<link::LMUX_DATA> mux = link::LmuxRead(shell_.Odi());
    const link::LMUX_CNL c = mux.Ok() && static_cast<uint32_t>(channel) < mux.count
                                 ? mux.channels[static_cast<size_t>(channel)]
                                 : link::LMUX_CNL{};
    // The dialog starts from the device's value, or from 0 for a channel the device lacks.
    std::string text = Dec(LmuxField(c, selector).value_or(0));
    const std::string caption = std::string("Enter value <") + name + ">";
    const std::string prompt =
        "Range=[" + Dec(setting->minimum) + "..." + Dec(setting->maximum) + "]";
    if (!services_.input(caption, prompt, text)) {
        return false;
    }
    const std::optional<TypedValue> typed =
        ReadTypedValue(text, setting->minimum, setting->maximum);
    if (!typed) {
        // Beyond 32 bits: refused, nothing written.
        shell_.ShowPanelText(kHintPanel,
                             RefusedValueText(name, text, setting->minimum, setting->maximum));
        return false;
    }
    if (typed->limited) {
        shell_.ShowPanelText(kHintPanel, LimitedValueText(name, *typed));
    }
    const bool accepted = SetMuxField(shell_.Odi(), channel, selector, typed->value);
    return accepted && !typed->limited;
}

// Only channel columns are editable. The TYP row steps the type without a dialog, and the other
// rows open the input dialog. The grid is always refilled, so the cell shows the device's value.
bool MultiplexerPage::DoubleClicked(int row, int column) {
    const int channel = ChannelOfColumn(column);
    bool done = false;
    if (channel >= 0) {
        switch (row) {
            case kRowTyp:
                done = CycleMuxType(shell_.Odi(), channel);
                break;
            case kRowPri:
                done = EditValue(channel, kLmuxPrio, "priority");
                break;
            case kRowT1:
                done = EditValue(channel, kLmuxRelT1, "relT1 [0.1s]");
                break;
            case kRowT2:
                done = EditValue(channel, kLmuxRelT2, "relT2 [0.1s]");
                break;
            case kRowN:
                done = EditValue(channel, kLmuxRelCnt, "relCnt");
                break;
            case kRowRel:
                done = EditValue(channel, kLmuxRel, "destination");
                break;
            case kRowLbl: {
                if (!services_.input) {
                    break;
                }
                Play(common::SND_KEY);
                const link::Reply<link::LMUX_DATA> mux = link::LmuxRead(shell_.Odi());
                // A channel the device lacks starts the dialog with empty text.
                std::string text = mux.Ok() && static_cast<uint32_t>(channel) < mux.count
                                       ? mux.channels[static_cast<size_t>(channel)].label
                                       : std::string();
                if (services_.input("Enter value <label>", "(ASCII text)", text)) {
                    done = SetMuxLabel(shell_.Odi(), channel, text);
                }
                break;
            }
            default:
                break;
        }
    }
    FillGrid();
    Play(done ? common::SND_DIDA : common::SND_GLUCK);
    return done;
}

// A column that is not a channel only plays the key sound.
void MultiplexerPage::ClearThis(int column) {
    MZT_DEVICE_SIDE();
    const int channel = ChannelOfColumn(column);
    if (channel >= 0) {
        Play(common::SND_MEEPMEEP);
        const std::string question = "Clear LMUX channel #" + Dec(channel + 1) + " data?";
        if (services_.message && services_.message(question, shell::kMsgConfirmation,
                                                   shell::kMsgButtonOk | shell::kMsgButtonCancel) ==
                                     shell::kMsgAnswerOk) {
            WriteLmuxChannel(shell_.Odi(), channel, link::LmuxChannelDefault());
            SetUp();
        }
    }
    Play(common::SND_KEY);
}

// Stops early when the user asks for a stop; channels already cleared stay cleared, and SetUp runs
// after any confirmed run.
void MultiplexerPage::ClearAll() {
    MZT_DEVICE_SIDE();
    Play(common::SND_MEEPMEEP);
    if (services_.message &&
        services_.message("Clear all LMUX channels?", shell::kMsgConfirmation,
                          shell::kMsgButtonOk | shell::kMsgButtonCancel) == shell::kMsgAnswerOk) {
        shell_.ProgressBegin("Clear LMUX", kChannels);
        for (int i = 0; i < kChannels && !shell_.StopRequested(); ++i) {
            WriteLmuxChannel(shell_.Odi(), i, link::LmuxChannelDefault());
            shell_.ProgressStep(i + 1);
        }
        shell_.ProgressEnd();
        SetUp();
    }
    Play(common::SND_KEY);
}

// Returns "" and plays the glug sound when the read fails, there is no file service, or writing
// fails.
std::string MultiplexerPage::SaveConfig() {
    std::string written;
    const link::Reply<link::LMUX_DATA> data = link::LmuxRead(shell_.Odi());
    if (data.Ok() && services_.newConfigFile) {
        const std::string path = services_.newConfigFile(kLmuxFilePrefix);
        if (common::WriteLines(path, MultiplexerFileLines(data), services_.written)) {
            written = path;
        }
    }
    Play(written.empty() ? common::SND_GLUCK : common::SND_KEY);
    return written;
}

bool MultiplexerPage::LoadConfig(const std::string& path) {
    Play(common::SND_MEEPMEEP);
    // The same load sequence as the limitators page, with the multiplexer's read, parse,
    // difference, file-text and load functions. SetUp runs whatever the result.
    static constexpr ChannelLoadKind<link::LMUX_DATA, link::LMUX_CNL> kKind{
        kLmuxFilePrefix, link::LmuxRead,       ReadMultiplexerFile,
        LmuxChanges,     MultiplexerFileLines, LoadMultiplexer};
    const bool ok = LoadChannelFile(shell_, services_, kKind, path);
    SetUp();
    Play(ok ? common::SND_DIDA : common::SND_KEY);
    return ok;
}

}  // namespace mzt::limits
