#include "pages/IoCardsPage.h"

#include <cstdlib>

#include "common/Format.h"
#include "common/Sound.h"
#include "common/TaggedFile.h"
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
constexpr shell::Colour kUnchanged = 0xFFFFFFFF;

bool Bit(uint32_t bits, int n) {
    return ((bits >> n) & 1u) != 0;
}

bool IsCurrentOrVoltage(uint32_t type) {
    return (type >= 160 && type <= 163) || type == 208;
}

bool IsSwitch(uint32_t type) {
    return type == 209 || type == 210 || type == 213;
}

bool IsKnown(uint32_t type) {
    return IsCurrentOrVoltage(type) || (type >= 209 && type <= 213) || type == 224 || type == 241 ||
           type == 243;
}

bool HasLimits(uint32_t type) {
    return IsCurrentOrVoltage(type) || type == 224;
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

struct TypeColours {
    shell::Colour a, b;
};

TypeColours TerminalColours(uint32_t type, int slot) {
    switch (type) {
        case 160:
        case 161:
        case 162:
            return {kGrey, shell::kRgbRed};
        case 163:
        case 224:
            return {shell::kRgbRed, shell::kRgbDarkGreen};
        case 208:
            return {shell::kRgbRed, kUnchanged};
        case 209:
            return {slot % 2 != 0 ? shell::kRgbDarkGreen : kBlack, kUnchanged};
        case 210:
        case 213:
            return {shell::kRgbOrange, kGrey};
        case 211:
        case 212:
        case 241:
        case 243:
            return {shell::kRgbRed, shell::kRgbOrange};
        default:
            return {kGrey, kGrey};
    }
}

std::string OffsetText(uint32_t type, uint32_t offset) {
    if (type == 163) {
        return offset == 0 ? "0-10 V" : offset == 2000 ? "2-10 V" : "?";
    }
    if (IsCurrentOrVoltage(type)) {
        return offset == 0 ? "0-20 mA" : offset == 4000 ? "4-20 mA" : "?";
    }
    return IsKnown(type) ? "-" : "";
}

std::string ConvText(uint32_t type, const CARD_DATA& c) {
    if (IsCurrentOrVoltage(type)) {
        return std::to_string(c.conv / 1000) + "," + common::IntText(c.conv % 1000, 3, true) +
               (type == 163 ? "V" : "mA");
    }
    if (IsSwitch(type)) {
        return c.appVal == 0 ? "Open" : "Closed";
    }
    switch (type) {
        case 211:
            return c.filt == 0 ? "0/s" : std::to_string(c.filt) + "0/s";
        case 212:
            return c.fixVal < 0 ? std::to_string(c.raw2) + "/s" : std::to_string(c.filt) + "0/s";
        case 224:
            return std::to_string(c.raw2);
        case 241:
            return c.filt == 0 ? "/s" : std::to_string(c.filt) + "/s";
        case 243:
            return common::HexDigits(c.raw2, 4);
        default:
            return "";
    }
}

std::string AppValText(uint32_t type, const CARD_DATA& c) {
    if (type >= 160 && type <= 163) {
        return Fixed(c.appVal, 3);
    }
    if (type == 208) {
        return Fixed(c.appVal, 1);
    }
    return IsKnown(type) ? "-" : "";
}

}  // namespace

uint32_t IoCardEffectiveType(const CARD_DATA& c) {
    if (Bit(c.diagBits, 2) && (c.idFnd == 0 || c.idFnd == 255)) {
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
    if (Bit(d, 0) && Bit(d, 4)) {
        return {kGrey, "Card type is ok, but there are other errors"};
    }
    if (Bit(d, 0)) {
        return {shell::kRgbRed, "Wrong card type"};
    }
    if (Bit(d, 6)) {
        return {shell::kRgbOrange, "CARD is obsolete"};
    }
    if (Bit(d, 1) && Bit(d, 2) && Bit(d, 7)) {
        return {common::ScaleColour(shell::kRgbGreen, 600), "CARD is virtual (OK)"};
    }
    if (Bit(d, 1) && Bit(d, 4) && Bit(d, 7)) {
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
    const uint32_t type = IoCardEffectiveType(c);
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
    p.id = IoCardIdText(c);
    p.idBackground = status.background;
    p.idHint = IoCardHint(c);
    p.offset = OffsetText(type, c.offset);
    p.offsetEnabled = IsCurrentOrVoltage(type);
    p.range = HasLimits(type) ? IoShortNumber(c.limitLo) + "..." + IoShortNumber(c.limitHi) : "---";
    p.checkEnabled = HasLimits(type) && (c.diagBits & 0x104) == 0x100 && !Bit(c.diagBits, 9);
    p.checkText = !connected           ? shell::kColourWindowText
                  : Bit(c.diagBits, 9) ? shell::kRgbDarkGreen
                                       : shell::kRgbRed;

    if (!IsKnown(type)) {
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
    const TypeColours colours = TerminalColours(type, slot);
    p.terminals[0].colour = colours.a;
    if (colours.b != kUnchanged) {
        p.terminals[1].colour = colours.b;
    }
    p.terminals[2].colour = type == 209 && slot % 2 == 0 ? shell::kRgbDarkGreen : kBlack;
    IoCardLive(slot, c, p);
}

void IoCardLive(int slot, const CARD_DATA& c, IoCardPanel& p) {
    if (!p.enabled) {
        return;
    }
    const uint32_t type = IoCardEffectiveType(c);
    const uint32_t d = c.diagBits;
    p.panelBackground = Bit(d, 0) || Bit(d, 10) ? shell::kRgbRed
                        : Bit(d, 11)            ? shell::kRgbOrange
                        : Bit(d, 12)            ? shell::kRgbYellow
                                                : shell::kColourButtonFace;
    p.convBackground = Bit(d, 14)   ? kLightGreen
                       : Bit(d, 13) ? kLightYellow
                       : Bit(d, 5)  ? kLightCyan
                                    : shell::kRgbSilver;
    if (!IsKnown(type)) {
        return;
    }
    p.raw =
        type == 224 ? Fixed(c.valu, slot % 2 == 0 ? 1 : 2) : "0x" + common::HexDigits(c.valu, 4);
    p.conv = ConvText(type, c);
    p.state = "%" + common::BinText(c.stat & 0x0F, 4);
    p.appVal = AppValText(type, c);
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
    if (slot < 0 || slot >= kIoCardSlots || !Connected()) {
        return;
    }
    shell_.BusyBegin();
    ParameterAccess access(
        shell_.Odi(), shell_.UserLevel(), [this](int sound) { shell_.PlaySound(sound); },
        [this](const std::string& line) { shell_.LogLine(line); },
        [this](const std::string& title, const std::string& prompt, std::string& text) {
            return services_.input && services_.input(title, prompt, text);
        });
    access.SetNote([this](const std::string& note) { shell_.ShowNote(note); });
    access.EditParameter(static_cast<uint16_t>(kIoFixedValueParameter + slot), "-1");
    RefreshSlot(slot);
    shell_.BusyEnd();
}

void IoCardsPage::OffsetClicked(int slot) {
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
    if (slot < 0 || slot >= kIoCardSlots || !Connected()) {
        return;
    }
    shell_.BusyBegin();
    const bool cycle = shell_.CycleEnabled();
    shell_.SetCycleEnabled(false);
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
    shell_.SetCycleEnabled(cycle);
    shell_.PlaySound(sound);
    shell_.BusyEnd();
}

}  // namespace mzt::pages
