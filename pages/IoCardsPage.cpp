#include "pages/IoCardsPage.h"

#include <cstdlib>

#include "common/Format.h"
#include "common/Sound.h"
#include "common/TaggedFile.h"
#include "common/ThreadRole.h"
#include "common/TypedNumber.h"
#include "link/CommandsSystem.h"
#include "link/CommandsTables.h"
#include "link/ParameterAccess.h"
#include "link/Payload.h"

namespace mzt::pages {

using namespace mzt::link;

namespace {

constexpr shell::Colour kGrey = 0x808080;
constexpr shell::Colour kBlack = 0x000000;
constexpr shell::Colour kLightGreen = 0x80FF80;
constexpr shell::Colour kLightYellow = 0xFFFFDF;
constexpr shell::Colour kLightCyan = 0xDFFFFF;
// Terminal B keeps the colour it had.
constexpr shell::Colour kUnchanged = 0xFFFFFFFF;
// Terminal A green on odd slots and black on even ones, terminal C the other
// way round.
constexpr shell::Colour kBySlot = 0xFFFFFFFE;

// The diagnostic bits of a slot record the page reads.
namespace diag {
// "bit 0 set": the card type is wrong (and, with bit 4, "Card type is ok,
// but there are other errors"); the panel turns red.
constexpr int kWrongType = 0;
// "bits 1, 2 and 7 all set" / "bits 1, 4 and 7 all set": a virtual card,
// a card that is ok.
constexpr int kStatusOne = 1;
// "when diagnostic bit 2 is set and the found byte is 0 or 255" the expected
// byte is the card type.
constexpr int kExpectedStands = 2;
constexpr int kStatusFour = 4;
// "0xDFFFFF when bit 5 is set" (the conv field's background).
constexpr int kConvCyan = 5;
// "bit 6 set": "CARD is obsolete".
constexpr int kObsolete = 6;
constexpr int kStatusSeven = 7;
// "the diagnostic bits masked with 0x104 equal 0x100": the check button's
// condition; bit 8 asks for the check, bit 2 forbids it.
constexpr uint32_t kCheckMask = 0x104;
constexpr uint32_t kCheckWanted = 0x100;
// "diagnostic bit 9 is clear" enables the check; set, its text is green.
constexpr int kChecked = 9;
// "red when diagnostic bit 0 or bit 10 is set, else orange when bit 11 is
// set, else yellow (0x00FFFF) when bit 12 is set" (the panel background).
constexpr int kPanelRed = 10;
constexpr int kPanelOrange = 11;
constexpr int kPanelYellow = 12;
// "0x80FF80 when diagnostic bit 14 is set, else 0xFFFFDF when bit 13 is set".
constexpr int kConvYellow = 13;
constexpr int kConvGreen = 14;
}  // namespace diag

bool Bit(uint32_t bits, int n) {
    return ((bits >> n) & 1u) != 0;
}

// What the offset field offers for a card type.
enum class OffsetKind : uint8_t {
    kNone,     // "-", the field disabled
    kCurrent,  // "0-20 mA" (0), "4-20 mA" (4000), else "?"
    kVoltage,  // "0-10 V" (0), "2-10 V" (2000), else "?"
};

// What the conv field shows for a card type.
enum class ConvKind : uint8_t {
    kMilliamps,        // conv / 1000 "," conv % 1000 in three digits "mA"
    kVolts,            // the same with "V"
    kSwitch,           // "Open" when appVal is 0, else "Closed"
    kTensPerSecond,    // filt "0/s", or "0/s" when filt is 0
    kFixedOrMeasured,  // fixVal < 0: raw2 "/s"; else filt "0/s"
    kRaw2Decimal,      // raw2 in decimal
    kPerSecond,        // filt "/s", or "/s" when filt is 0
    kRaw2Hex,          // raw2 in four hexadecimal digits
};

// One row of the card type table.
struct IoCardType {
    uint32_t type;
    shell::Colour terminalA;  // or kBySlot
    shell::Colour terminalB;  // or kUnchanged
    OffsetKind offset;
    ConvKind conv;
    int appDecimals;     // appVal with this many decimals; -1 shows "-"
    bool limits;         // the range field and the check button apply
    bool rawFixedPoint;  // raw is valu with 1 (even slot) or 2 (odd slot) decimals
};

// The card type table, one row per card type.
constexpr shell::Colour kRed = shell::kRgbRed;
constexpr shell::Colour kOrange = shell::kRgbOrange;
constexpr shell::Colour kDarkGreen = shell::kRgbDarkGreen;
constexpr OffsetKind kNoOffset = OffsetKind::kNone;
constexpr OffsetKind kMilliampOffset = OffsetKind::kCurrent;
constexpr OffsetKind kVoltOffset = OffsetKind::kVoltage;

// clang-format off
constexpr IoCardType kIoCardTypes[] = {
    // type terminal A  terminal B  offset           conv                        app  limits raw as fixed point
    {160,   kGrey,      kRed,       kMilliampOffset, ConvKind::kMilliamps,       3,   true,  false},
    {161,   kGrey,      kRed,       kMilliampOffset, ConvKind::kMilliamps,       3,   true,  false},
    {162,   kGrey,      kRed,       kMilliampOffset, ConvKind::kMilliamps,       3,   true,  false},
    {163,   kRed,       kDarkGreen, kVoltOffset,     ConvKind::kVolts,           3,   true,  false},
    {208,   kRed,       kUnchanged, kMilliampOffset, ConvKind::kMilliamps,       1,   true,  false},
    {209,   kBySlot,    kUnchanged, kNoOffset,       ConvKind::kSwitch,          -1,  false, false},
    {210,   kOrange,    kGrey,      kNoOffset,       ConvKind::kSwitch,          -1,  false, false},
    {211,   kRed,       kOrange,    kNoOffset,       ConvKind::kTensPerSecond,   -1,  false, false},
    {212,   kRed,       kOrange,    kNoOffset,       ConvKind::kFixedOrMeasured, -1,  false, false},
    {213,   kOrange,    kGrey,      kNoOffset,       ConvKind::kSwitch,          -1,  false, false},
    {224,   kRed,       kDarkGreen, kNoOffset,       ConvKind::kRaw2Decimal,     -1,  true,  true},
    {241,   kRed,       kOrange,    kNoOffset,       ConvKind::kPerSecond,       -1,  false, false},
    {243,   kRed,       kOrange,    kNoOffset,       ConvKind::kRaw2Hex,         -1,  false, false},
};
// clang-format on

// The row of a card type; nullptr for a type the table does not know.
const IoCardType* TypeRow(uint32_t type) {
    for (const IoCardType& row : kIoCardTypes) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

// v / 10^decimals with that many decimals.
std::string Fixed(int64_t v, int decimals) {
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    const int64_t a = std::llabs(v);
    return std::string(v < 0 ? "-" : "") + std::to_string(a / scale) + "." +
           common::IntText(a % scale, decimals, true);
}

std::string OffsetText(OffsetKind kind, uint32_t offset) {
    switch (kind) {
        case OffsetKind::kCurrent:
            return offset == 0 ? "0-20 mA" : offset == 4000 ? "4-20 mA" : "?";
        case OffsetKind::kVoltage:
            return offset == 0 ? "0-10 V" : offset == 2000 ? "2-10 V" : "?";
        case OffsetKind::kNone:
            break;
    }
    return "-";
}

std::string ConvText(ConvKind kind, const CARD_DATA& c) {
    switch (kind) {
        case ConvKind::kMilliamps:
        case ConvKind::kVolts:
            return std::to_string(c.conv / 1000) + "," + common::IntText(c.conv % 1000, 3, true) +
                   (kind == ConvKind::kVolts ? "V" : "mA");
        case ConvKind::kSwitch:
            return c.appVal == 0 ? "Open" : "Closed";
        case ConvKind::kTensPerSecond:
            return c.filt == 0 ? "0/s" : std::to_string(c.filt) + "0/s";
        case ConvKind::kFixedOrMeasured:
            return c.fixVal < 0 ? std::to_string(c.raw2) + "/s" : std::to_string(c.filt) + "0/s";
        case ConvKind::kRaw2Decimal:
            return std::to_string(c.raw2);
        case ConvKind::kPerSecond:
            return c.filt == 0 ? "/s" : std::to_string(c.filt) + "/s";
        case ConvKind::kRaw2Hex:
            return common::HexDigits(c.raw2, 4);
    }
    return "";
}

}  // namespace

uint32_t IoCardEffectiveType(const CARD_DATA& c) {
    if (Bit(c.diagBits, diag::kExpectedStands) && (c.idFnd == 0 || c.idFnd == 255)) {
        return c.idExp;
    }
    return c.idFnd;
}

std::string IoCardIdText(const CARD_DATA& c) {
    std::string text = "0x" + common::HexDigits(c.idFnd, 2);
    if (c.idFnd != c.idExp) {
        text += " [" + common::HexDigits(c.idExp, 2) + "]";
    }
    return text;
}

IoCardStatus IoCardStatusOf(uint32_t d) {
    using namespace diag;
    if (Bit(d, kWrongType) && Bit(d, kStatusFour)) {
        return {kGrey, "Card type is ok, but there are other errors"};
    }
    if (Bit(d, kWrongType)) {
        return {shell::kRgbRed, "Wrong card type"};
    }
    if (Bit(d, kObsolete)) {
        return {shell::kRgbOrange, "CARD is obsolete"};
    }
    if (Bit(d, kStatusOne) && Bit(d, kExpectedStands) && Bit(d, kStatusSeven)) {
        return {common::ScaleColour(shell::kRgbGreen, 600), "CARD is virtual (OK)"};
    }
    if (Bit(d, kStatusOne) && Bit(d, kStatusFour) && Bit(d, kStatusSeven)) {
        return {shell::kRgbGreen, "CARD ok"};
    }
    return {shell::kRgbSilver, ""};
}

std::string IoCardHint(const CARD_DATA& c) {
    std::string hint = IoCardStatusOf(c.diagBits).text;
    if (c.cardSerial != 0) {
        if (!hint.empty()) {
            hint += "\n";
        }
        hint += "S/N: 0x" + common::HexDigits(c.cardSerial, 4);
    }
    return hint;
}

std::string IoShortNumber(int64_t value) {
    const std::string text = std::to_string(value);
    if (value == 0) {
        return text;
    }
    size_t zeros = 0;
    while (zeros < text.size() && text[text.size() - 1 - zeros] == '0') {
        ++zeros;
    }
    if (zeros >= 9 && zeros <= 11) {
        return text.substr(0, text.size() - 9) + "G";
    }
    if (zeros >= 6 && zeros <= 8) {
        return text.substr(0, text.size() - 6) + "M";
    }
    if (zeros >= 3 && zeros <= 5) {
        return text.substr(0, text.size() - 3) + "K";
    }
    return text;
}

std::string IoDiagText(const Bytes& block) {
    if (block.empty()) {
        return "";
    }
    std::string text = "DIAG:" + common::HexDigits(static_cast<uint8_t>(block[0]), 2);
    for (size_t i = 1; i < block.size(); i += 2) {
        uint32_t word = static_cast<uint8_t>(block[i]);
        if (i + 1 < block.size()) {
            word |= static_cast<uint32_t>(static_cast<uint8_t>(block[i + 1])) << 8;
        } else {
            word = 0;  // a single trailing byte reads as a word 0
        }
        text += " " + common::HexDigits(word, 4);
    }
    return text;
}

void IoCardSetUp(int slot, const CARD_DATA& c, bool connected, IoCardPanel& p) {
    const IoCardType* row = TypeRow(IoCardEffectiveType(c));
    const bool input = slot < 8;
    // Terminal numbers and layout.
    const int n = input ? slot : slot - 8;
    const int numbers[3] = {input ? 20 + 3 * n : 4 + 2 * n, input ? 21 + 3 * n : -1,
                            input ? 22 + 3 * n : 5 + 2 * n};
    const bool three = c.cardType == 16 || (c.cardType != 32 && input);
    for (int t = 0; t < 3; ++t) {
        IoCardTerminal& term = p.terminals[static_cast<size_t>(t)];
        term.text = numbers[t] < 0 ? "" : common::IntText(numbers[t], 2, true);
    }
    p.terminals[0].x = 2;
    p.terminals[0].width = three ? 27 : 39;
    p.terminals[1].x = 30;
    p.terminals[1].width = 26;
    p.terminals[1].visible = three;
    p.terminals[2].x = three ? 57 : 42;
    p.terminals[2].width = three ? 27 : 40;

    const IoCardStatus status = IoCardStatusOf(c.diagBits);
    const bool limits = row != nullptr && row->limits;
    p.id = IoCardIdText(c);
    p.idBackground = status.background;
    p.idHint = IoCardHint(c);
    p.offset = row == nullptr ? "" : OffsetText(row->offset, c.offset);
    p.offsetEnabled = row != nullptr && row->offset != OffsetKind::kNone;
    p.range = limits ? IoShortNumber(c.limitLo) + "..." + IoShortNumber(c.limitHi) : "---";
    p.checkEnabled = limits && (c.diagBits & diag::kCheckMask) == diag::kCheckWanted &&
                     !Bit(c.diagBits, diag::kChecked);
    p.checkText = !connected                        ? shell::kColourWindowText
                  : Bit(c.diagBits, diag::kChecked) ? shell::kRgbDarkGreen
                                                    : shell::kRgbRed;

    if (row == nullptr) {
        p.enabled = false;
        for (IoCardTerminal& term : p.terminals) {
            term.colour = kGrey;
        }
        p.raw.clear();
        p.conv.clear();
        p.state.clear();
        p.appVal.clear();
        p.convBackground = shell::kRgbSilver;
        p.panelBackground = shell::kColourButtonFace;
        return;
    }
    p.enabled = true;
    const bool odd = slot % 2 != 0;
    p.terminals[0].colour = row->terminalA != kBySlot ? row->terminalA
                            : odd                     ? shell::kRgbDarkGreen
                                                      : kBlack;
    if (row->terminalB != kUnchanged) {
        p.terminals[1].colour = row->terminalB;
    }
    p.terminals[2].colour = row->terminalA == kBySlot && !odd ? shell::kRgbDarkGreen : kBlack;
    IoCardLive(slot, c, p);
}

void IoCardLive(int slot, const CARD_DATA& c, IoCardPanel& p) {
    if (!p.enabled) {
        return;
    }
    using namespace diag;
    const uint32_t d = c.diagBits;
    p.panelBackground = Bit(d, kWrongType) || Bit(d, kPanelRed) ? shell::kRgbRed
                        : Bit(d, kPanelOrange)                  ? shell::kRgbOrange
                        : Bit(d, kPanelYellow)                  ? shell::kRgbYellow
                                                                : shell::kColourButtonFace;
    p.convBackground = Bit(d, kConvGreen)    ? kLightGreen
                       : Bit(d, kConvYellow) ? kLightYellow
                       : Bit(d, kConvCyan)   ? kLightCyan
                                             : shell::kRgbSilver;
    const IoCardType* row = TypeRow(IoCardEffectiveType(c));
    if (row == nullptr) {
        return;
    }
    p.raw = row->rawFixedPoint ? Fixed(c.valu, slot % 2 == 0 ? 1 : 2)
                               : "0x" + common::HexDigits(c.valu, 4);
    p.conv = ConvText(row->conv, c);
    p.state = "%" + common::BinText(c.stat & 0x0F, 4);
    p.appVal = row->appDecimals < 0 ? "-" : Fixed(c.appVal, row->appDecimals);
}

// ------------------------------------------------------------------ page

IoCardsPage::IoCardsPage(shell::Shell& shell, IoCardsServices services)
    : shell_(shell), services_(std::move(services)) {
    Clear();
}

shell::PageHooks IoCardsPage::Hooks() {
    shell::PageHooks hooks;
    hooks.enter = [this] { Enter(); };
    hooks.refreshAll = [this] { Enter(); };
    hooks.cycle = [this] { Refresh(); };
    hooks.clear = [this] { Clear(); };
    return hooks;
}

bool IoCardsPage::Connected() const {
    return shell_.Odi().Opened() && shell_.Odi().Connected();
}

bool IoCardsPage::LinkUp() const {
    return Connected() && !shell_.StopRequested();
}

void IoCardsPage::SetUp(int slot, const CARD_DATA& card) {
    IoCardPanel& panel = view_.panels[static_cast<size_t>(slot)];
    const IoCardPanel before = panel;
    IoCardSetUp(slot, card, Connected(), panel);
    if (!(panel == before)) {
        Changed();
    }
}

void IoCardsPage::Clear() {
    for (int slot = 0; slot < kIoCardSlots; ++slot) {
        IoCardSetUp(slot, CARD_DATA{}, false, view_.panels[static_cast<size_t>(slot)]);
    }
    view_.diag.clear();
    Changed();
}

void IoCardsPage::Enter() {
    MZT_DEVICE_SIDE();
    for (int slot = 0; slot < kIoCardSlots; ++slot) {
        if (!LinkUp()) {
            return;
        }
        const Reply<CARD_DATA> card = CardInfo(shell_.Odi(), static_cast<uint16_t>(slot));
        // A failed or short read sets the panel up as empty, never from zeros.
        SetUp(slot, card.Ok() ? card.Record() : CARD_DATA{});
    }
}

void IoCardsPage::Refresh() {
    MZT_DEVICE_SIDE();
    if (!LinkUp()) {
        return;
    }
    const std::string diag = IoDiagText(BlockRead(shell_.Odi(), kIoDiagBlock));
    if (diag != view_.diag) {
        view_.diag = diag;
        Changed();
    }
    for (int slot = 0; slot < kIoCardSlots; ++slot) {
        if (!LinkUp()) {
            return;
        }
        const Reply<CARD_DATA> card = CardInfo(shell_.Odi(), static_cast<uint16_t>(slot));
        if (!card.Ok()) {
            continue;  // the panel keeps what it showed
        }
        IoCardPanel& panel = view_.panels[static_cast<size_t>(slot)];
        const IoCardPanel before = panel;
        IoCardLive(slot, card, panel);
        if (!(panel == before)) {
            Changed();
        }
    }
}

void IoCardsPage::RefreshSlot(int slot) {
    if (Connected()) {
        const Reply<CARD_DATA> card = CardInfo(shell_.Odi(), static_cast<uint16_t>(slot));
        if (card.Ok()) {
            SetUp(slot, card);
        }
    }
    for (IoCardPanel& panel : view_.panels) {
        panel.checkCaption = "Check";
    }
    Changed();
}

void IoCardsPage::ConvClicked(int slot) {
    MZT_DEVICE_SIDE();
    if (slot < 0 || slot >= kIoCardSlots || !Connected()) {
        return;
    }
    const shell::BusyScope busy(shell_);
    ParameterAccess access(
        shell_.Odi(), shell_.UserLevel(), [this](int sound) { shell_.PlaySound(sound); },
        [this](const std::string& line) { shell_.LogLine(line); },
        [this](const std::string& title, const std::string& prompt, std::string& text) {
            return services_.input && services_.input(title, prompt, text);
        });
    access.SetNote([this](const std::string& note) { shell_.ShowNote(note); });
    access.EditParameter(static_cast<uint16_t>(kIoFixedValueParameter + slot), "-1");
    RefreshSlot(slot);
}

void IoCardsPage::OffsetClicked(int slot) {
    MZT_DEVICE_SIDE();
    if (slot < 0 || slot >= kIoCardSlots || !Connected()) {
        return;
    }
    Odi& odi = shell_.Odi();
    const Reply<CARD_DATA> card = CardInfo(odi, static_cast<uint16_t>(slot));
    if (!card.Ok()) {
        shell_.PlaySound(common::SND_GLUCK);
        return;
    }
    const int32_t value = card.offset != 0 ? 0 : card.idFnd == 163 ? 2000 : 4000;
    const bool taken = ParmWriteAccepted(odi, static_cast<uint16_t>(kIoOffsetParameter + slot),
                                         shell_.AccessLevel(), value);
    RefreshSlot(slot);
    shell_.PlaySound(taken ? common::SND_DIDA : common::SND_GLUCK);
}

bool IoCardsPage::AskLimit(int slot, const char* which, int32_t current, int32_t minimum,
                           int32_t maximum, int32_t& value, bool& refused) {
    std::string text = std::to_string(current);
    const std::string prompt = "Card slot #" + common::IntText(slot, 2, true) + " (" + which + ")";
    refused = false;
    if (!services_.input || !services_.input(kIoLimitCaption, prompt, text)) {
        return false;
    }
    // The range is told, not enforced here: a value beyond it is limited
    // to it below, and the note says so.
    common::NumberField shown;
    shown.minimum = minimum;
    shown.maximum = maximum;
    const common::TypedNumber typed = common::ReadTypedNumber(text, common::NumberField{});
    if (!typed.Ok()) {
        refused = true;
        shell_.ShowNote(std::string(which) + ": " + common::TypedHint(typed.problem, shown));
        return false;
    }
    value = LimitToRange(static_cast<int32_t>(typed.value), minimum, maximum);
    if (value != typed.value) {
        shell_.ShowNote(std::string(which) + " limited to " + common::NumberRangeText(shown) +
                        ": sent " + std::to_string(value) + " instead of " +
                        std::to_string(typed.value));
    }
    return true;
}

void IoCardsPage::RangeClicked(int slot) {
    MZT_DEVICE_SIDE();
    if (slot < 0 || slot >= kIoCardSlots || !Connected()) {
        return;
    }
    const shell::BusyScope busy(shell_);
    const shell::CycleHold hold(shell_);
    Odi& odi = shell_.Odi();
    const uint16_t number = static_cast<uint16_t>(kIoLimitLine + slot);
    const Reply<CHAR_DATA> line = CharRead(odi, number);
    int sound = common::SND_GLUCK;
    if (line.Ok() && line.code == number) {
        const CharPoint p0 = CharPointAt(line.currentPoints, 0);
        const CharPoint p1 = CharPointAt(line.currentPoints, 1);
        int32_t low = 0;
        int32_t high = 0;
        bool refused = false;
        shell_.PlaySound(common::SND_KEY);
        sound = common::SND_KEY;
        if (AskLimit(slot, "MIN", p0.y, line.minimumY, line.maximumY, low, refused)) {
            shell_.PlaySound(common::SND_KEY);
            if (AskLimit(slot, "MAX", p1.y, line.minimumY, line.maximumY, high, refused) &&
                Connected()) {
                Bytes block;
                PlPutLong(block, kCharKeepCoordinate);
                PlPutLong(block, static_cast<uint32_t>(low));
                PlPutLong(block, kCharKeepCoordinate);
                PlPutLong(block, static_cast<uint32_t>(high));
                const bool written =
                    CharWrite(odi, number, kCharKeepPointCount, shell_.AccessLevel(), block);
                sound = written ? common::SND_DIDA : common::SND_GLUCK;
            }
        }
        if (refused) {
            sound = common::SND_GLUCK;
        }
    }
    RefreshSlot(slot);
    shell_.PlaySound(sound);
}

}  // namespace mzt::pages
