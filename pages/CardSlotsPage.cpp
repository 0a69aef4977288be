/*
 * Runs a card slot diagnostic page whose columns each pick one slot. Cycle reads CardInfo for each
 * column and formats the CARD_DATA fields into caption-indexed texts. view_.revision is raised
 * only when a column's read flag or texts actually change, so a viewer can skip unchanged frames.
 * Clear empties every column. SlotChosen moves a column to another slot and reads it at once while
 * the device is opened and connected.
 */
#include "pages/CardSlotsPage.h"

#include <algorithm>

#include "common/Format.h"
#include "common/ThreadRole.h"
#include "link/CommandsSystem.h"

namespace mzt::pages {

using namespace mzt::link;

namespace {

std::string Flag(uint32_t v) {
    return v != 0 ? "True" : "False";
}

std::string Hex(uint32_t v, int digits) {
    return common::HexDigits(v, digits);
}

std::string Right(int64_t v, int width) {
    return common::IntText(v, width, false);
}

}  // namespace

const std::array<std::string_view, kSlotTextCount>& CardSlotCaptions() {
    static const std::array<std::string_view, kSlotTextCount> captions = {
        "_cardType",       "_ID exp/found", "_cal req/ok/id", "_mayMiss",   "_fixVal",    "_offset",
        "_cLine phys/cal", "_pt1.t",        "_pt1.l",         "_valu/raw2", "_filt",      "_conv",
        "_oVal ok/oVal",   "_stat",         "_appVal",        "_altVal",    "_appLimits", "_errors",
        "_diagBits",       "_serial",       "_config"};
    return captions;
}

std::vector<std::string> CardSlotItems() {
    std::vector<std::string> items;
    for (int slot = 0; slot < kCardSlotCount; ++slot) {
        const bool input = slot < 8;
        // Slots below 8 are inputs and the rest are outputs counted from 0, so slot 9 is listed as
        // "SLOT #9 (OUT 1)".
        items.push_back("SLOT #" + std::to_string(slot) + (input ? " (IN " : " (OUT ") +
                        std::to_string(input ? slot : slot - 8) + ")");
    }
    return items;
}

CardSlotTexts CardSlotTextsOf(const CARD_DATA& c) {
    CardSlotTexts t;
    t[kSlotCardType] = Hex(c.cardType, 2);
    t[kSlotId] = "(0x" + Hex(c.idExp, 2) + ") 0x" + Hex(c.idFnd, 2);
    t[kSlotCalib] = Flag(c.calReq) + "/" + Flag(c.calOk) + "/" + Hex(c.idCal, 2);
    t[kSlotMayMiss] = Flag(c.mayMiss);
    // Non-negative values show in decimal and -1 shows as "Default". Other negatives show as
    // 32-bit hex, so -2 gives 0xFFFFFFFE.
    if (c.fixVal >= 0) {
        t[kSlotFixVal] = std::to_string(c.fixVal);
    } else if (c.fixVal == -1) {
        t[kSlotFixVal] = "Default";
    } else {
        t[kSlotFixVal] = "0x" + Hex(static_cast<uint32_t>(c.fixVal), 8);
    }
    t[kSlotOffset] = std::to_string(c.offset);
    t[kSlotCharLines] = std::to_string(c.phsIdx) + "/" + Right(c.chrIdx, 4);
    t[kSlotPt1T] = Right(c.pt1.t, 4);
    t[kSlotPt1L] = Right(c.pt1.l, 10);
    t[kSlotValu] = Right(c.valu, 5) + "/" + Right(c.raw2, 5);
    t[kSlotFilt] = Right(c.filt, 4);
    t[kSlotConv] = Right(c.conv, 4);
    t[kSlotOVal] = Flag(c.oValOk) + "/" + std::to_string(c.oVal);
    t[kSlotStat] = Hex(c.stat, 2);
    t[kSlotAppVal] = "0x" + Hex(c.appStat, 2) + "/" + std::to_string(c.appVal);
    t[kSlotAltVal] = "0x" + Hex(c.altStat, 2) + "/" + std::to_string(c.altVal);
    t[kSlotAppLimits] = std::to_string(c.limitLo) + "/" + std::to_string(c.limitHi);
    t[kSlotErrors] = std::to_string(c.errors);
    t[kSlotDiagBits] = "0x" + Hex(c.diagBits, 4);
    // A zero version shows "n/a". Otherwise the high byte comes before the dot, so 0x0102 gives
    // X01.02.
    const std::string firmware =
        c.fwVers == 0 ? "n/a"
                      : "X" + Hex((c.fwVers >> 8) & 0xFF, 2) + "." + Hex(c.fwVers & 0xFF, 2);
    t[kSlotSerial] = firmware + "/" + Hex(c.cardSerial, 4) + "/" + Hex(c.calibrationSerial, 4);
    t[kSlotConfig] = "0x" + Hex(c.last, 2);
    return t;
}

int CardSlotOfSelection(int selection) {
    // Any selection outside the list still reads a real slot: -1 reads slot 0, and a value past
    // the end reads the last slot.
    return std::clamp(selection, 0, kCardSlotCount - 1);
}

CardSlotsPage::CardSlotsPage(shell::Shell& shell) : shell_(shell) {
    // Both frequency inputs and the first current output to begin with.
    view_.columns[0].selected = 0;
    view_.columns[1].selected = 1;
    view_.columns[2].selected = 8;
}

shell::PageHooks CardSlotsPage::Hooks() {
    shell::PageHooks hooks;
    hooks.cycle = [this] { Cycle(); };
    hooks.refreshAll = [this] { Cycle(); };
    hooks.clear = [this] { Clear(); };
    return hooks;
}

void CardSlotsPage::ReadColumn(CardSlotColumn& column) {
    Odi& odi = shell_.Odi();
    const Reply<CARD_DATA> card =
        CardInfo(odi, static_cast<uint16_t>(CardSlotOfSelection(column.selected)));
    // A failed or short read shows nothing rather than zeros.
    const bool read = card.Ok();
    const CardSlotTexts texts = read ? CardSlotTextsOf(card) : CardSlotTexts{};
    // Comparing before storing keeps the revision unchanged when a cycle reads the same values
    // again.
    if (read != column.read || texts != column.texts) {
        column.read = read;
        column.texts = texts;
        ++view_.revision;
    }
}

void CardSlotsPage::Cycle() {
    MZT_DEVICE_SIDE();
    for (CardSlotColumn& column : view_.columns) {
        // The link and stop request are checked before each column, so a cycle can end partway.
        // Columns already read keep their new texts, and the rest keep their old ones.
        if (!shell_.Odi().Opened() || !shell_.Odi().Connected() || shell_.StopRequested()) {
            return;
        }
        ReadColumn(column);
    }
}

void CardSlotsPage::Clear() {
    for (CardSlotColumn& column : view_.columns) {
        column.read = false;
        column.texts = CardSlotTexts{};
    }
    ++view_.revision;
}

void CardSlotsPage::SlotChosen(int column, int item) {
    MZT_DEVICE_SIDE();
    if (column < 0 || column >= kCardSlotColumns) {
        return;
    }
    CardSlotColumn& c = view_.columns[static_cast<size_t>(column)];
    // The selection is stored as given and only clamped when read. The revision is raised so the
    // new choice shows even while the device is not connected.
    c.selected = item;
    ++view_.revision;
    if (shell_.Odi().Opened() && shell_.Odi().Connected()) {
        ReadColumn(c);
    }
}

}  // namespace mzt::pages
