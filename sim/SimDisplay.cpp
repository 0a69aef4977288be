/*
 * Simulates a 128 x 64 pixel LCD with five front keys, drawing each picture into a byte frame with
 * a built-in 5 x 7 font and answering the display's protocol commands. Key presses from SetKeys
 * drive a three-state screen (main, menu, edit), and the edit screen changes parameters of the
 * owning controller. Frame redraws everything on each call from the controller's parameters and
 * cards, so the picture follows the live state. LcdHold keeps a snapshot so that a page-by-page
 * read sees one picture, and LcdChanged compares the current picture with the last one served.
 */
#include "sim/SimDisplay.h"

#include <algorithm>
#include <cctype>

#include "sim/SimCards.h"
#include "sim/SimController.h"
#include "sim/SimParameters.h"
#include "sim/SimSystem.h"

namespace mzt::sim {

namespace {

// Parameter whose value 2 or 3 makes TitleText show a direction alias instead of the custom label.
constexpr uint16_t kOperatingMode = 6070;
constexpr uint16_t kLineSource = 6080;  // + 10 x line
constexpr uint16_t kLineFormat = 6081;
constexpr uint16_t kLineUnit = 6082;
// Compared with the low 24 bits of a line's source; a match makes LineText return an empty text.
constexpr uint32_t kInactive = 0x1A0060;
// Format bit that must be set for a line to show its value; the format's low four bits hold the
// number of decimal places.
constexpr uint32_t kShowsValue = 0x100;
constexpr size_t kGlyphWidth = 5;
// One blank column after each glyph, so a character takes 6 columns at scale 1.
constexpr size_t kAdvance = kGlyphWidth + 1;

// The font: seven rows of five pixels per character, '#' dark.
struct Glyph {
    char c;
    // Each row string holds kGlyphWidth characters, and GlyphColumn indexes a row string by
    // column.
    const char* rows[7];
};

// clang-format off
constexpr Glyph kFont[] = {
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'/', {"     ", "    #", "   # ", "  #  ", " #   ", "#    ", "     "}},
    {'%', {"##   ", "##  #", "   # ", "  #  ", " #   ", "#  ##", "   ##"}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
    {'<', {"   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # "}},
    {'>', {" #   ", "  #  ", "   # ", "    #", "   # ", "  #  ", " #   "}},
    {'=', {"     ", "     ", "#####", "     ", "#####", "     ", "     "}},
    {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'*', {"     ", "  #  ", "# # #", " ### ", "# # #", "  #  ", "     "}},
    {'[', {" ### ", " #   ", " #   ", " #   ", " #   ", " #   ", " ### "}},
    {']', {" ### ", "   # ", "   # ", "   # ", "   # ", "   # ", " ### "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
};
// clang-format on

const Glyph& GlyphOf(char c) {
    // Converting to upper case first makes the lookup case-insensitive; the unsigned char cast
    // keeps toupper defined for bytes above 0x7F.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kFont) {
        if (g.c == upper) {
            return g;
        }
    }
    // A character missing from the font falls back to the last entry, so '?' has to stay at the
    // end of kFont.
    return kFont[std::size(kFont) - 1];  // '?'
}

// Column byte `col` of a glyph: bit r set when row r is dark.
uint8_t GlyphColumn(const Glyph& g, size_t col) {
    // Example: a column dark only in rows 0 and 6 gives 0x41.
    uint8_t bits = 0;
    for (size_t r = 0; r < 7; ++r) {
        if (g.rows[r][col] == '#') {
            bits = static_cast<uint8_t>(bits | (1u << r));
        }
    }
    return bits;
}

// Each bit of `bits` twice: the 16 rows of a glyph column drawn double.
uint16_t Doubled(uint8_t bits) {
    // Bit b fills output bits 2b and 2b+1, so 0b101 becomes 0x33 and the seven glyph rows fill 14
    // of the 16 rows.
    uint16_t out = 0;
    for (int b = 0; b < 8; ++b) {
        if ((bits >> b) & 1u) {
            out = static_cast<uint16_t>(out | (3u << (2 * b)));
        }
    }
    return out;
}

// ORs into the existing byte, so drawn text never clears pixels; a page or column outside the
// frame is dropped, which clips text running past the right edge or below the last page.
void SetColumn(Bytes& frame, size_t page, size_t x, uint8_t bits) {
    if (page < SimDisplay::kPages && x < SimDisplay::kWidth) {
        char& b = frame[page * SimDisplay::kWidth + x];
        b = static_cast<char>(static_cast<uint8_t>(b) | bits);
    }
}

// Flips every column byte of the page; callers draw text first and invert afterwards to get light
// text on a dark bar. The page is not bounds-checked, so it has to be below kPages.
void InvertPage(Bytes& frame, size_t page) {
    for (size_t x = 0; x < SimDisplay::kWidth; ++x) {
        char& b = frame[page * SimDisplay::kWidth + x];
        b = static_cast<char>(~static_cast<uint8_t>(b));
    }
}

// Labels are stored padded with spaces to kLabelWidth; trimming both ends recovers the visible
// text.
std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    size_t first = 0;
    while (first < s.size() && s[first] == ' ') {
        ++first;
    }
    return s.substr(first);
}

// The three characters of a unit symbol, first in the high byte; the
// display's own characters for the inputs and "rpm" written out.
std::string UnitText(uint32_t symbol) {
    // 0xFE bytes add nothing, so three 0xFE bytes (LineText's default symbol) give an empty unit.
    std::string out;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const auto c = static_cast<uint8_t>(symbol >> shift);
        switch (c) {
            case 0xA6:
                out += " A";
                break;
            case 0xA7:
                out += " B";
                break;
            case 0x9C:
                out += "RP";
                break;
            case 0x9D:
                out += "M";
                break;
            case 0xFE:
                break;
            default:
                // Any other non-printable byte shows as '?' rather than reaching the font lookup
                // as a control character.
                out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
                break;
        }
    }
    // Trimming removes the leading space of " A" or " B" when that byte comes first in the symbol.
    return Trimmed(out);
}

// Example: Fixed(-5, 2) pads "5" to "005", puts the point before the last two digits to get
// "0.05", and returns "-0.05".
std::string Fixed(int32_t value, int decimals) {
    const bool negative = value < 0;
    // Negating in 64 bits keeps the most negative int32 representable.
    std::string digits = std::to_string(negative ? -static_cast<int64_t>(value) : value);
    if (decimals > 0) {
        // Padding to decimals + 1 digits keeps at least one digit before the point.
        if (digits.size() <= static_cast<size_t>(decimals)) {
            digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - static_cast<size_t>(decimals), ".");
    }
    return (negative ? "-" : "") + digits;
}

// The sum arrives in 64 bits, so a step cannot overflow before the result is clamped to the
// parameter's minimum and maximum.
int32_t Clamped(const SimParameter& p, int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, p.minimum, p.maximum));
}

}  // namespace

// n characters take n x 6 - 1 columns, since there is no gap after the last one. Example:
// "MENU:ENTER" is 10 x 6 - 1 = 59 columns at scale 1.
size_t SimTextWidth(std::string_view text, int scale) {
    return text.empty() ? 0 : (text.size() * kAdvance - 1) * static_cast<size_t>(scale);
}

// Draws column by column. At scale 2 each glyph column fills two frame columns, with the doubled
// bits' low byte on `page` and the high byte on page + 1. Any other scale draws at size 1 but
// still advances by 6 x scale.
size_t SimDrawText(Bytes& frame, size_t page, size_t x, std::string_view text, int scale) {
    for (char c : text) {
        const Glyph& g = GlyphOf(c);
        for (size_t col = 0; col < kGlyphWidth; ++col) {
            const uint8_t bits = GlyphColumn(g, col);
            if (scale == 2) {
                const uint16_t tall = Doubled(bits);
                for (size_t dx = 0; dx < 2; ++dx) {
                    SetColumn(frame, page, x + 2 * col + dx, static_cast<uint8_t>(tall & 0xFF));
                    SetColumn(frame, page + 1, x + 2 * col + dx, static_cast<uint8_t>(tall >> 8));
                }
            } else {
                SetColumn(frame, page, x + col, bits);
            }
        }
        x += kAdvance * static_cast<size_t>(scale);
    }
    // The returned column includes the gap after the last glyph; Frame uses it to place the unit
    // after a large value.
    return x;
}

// Each item gives its title, the parameter number it edits and the step that INC and DEC add.
// menuItem indexes this list in this order.
const std::vector<SimDisplay::MenuItem>& SimDisplay::Menu() {
    static const std::vector<MenuItem> items = {
        {"CONTRAST", 3020, 1},
        {"BRIGHTNESS", 3021, 5},
        {"KEY CLICK", 3110, 1},
    };
    return items;
}

SimDisplay::SimDisplay(SimController& device) : device_(device) {
    // The custom label, the aliases for anticlockwise rotation, stop and
    // clockwise rotation, then spare texts.
    const char* names[kLabels] = {"Pump 7", "Left",   "Stop",   "Right", "Out A", "Out B",
                                  "Temp",   "Uptime", "Menu",   "Back",  "Up",    "Down",
                                  "Enter",  "Relays", "Errors", "Info"};
    // Every label is padded with spaces to kLabelWidth, the same form LabelWrite stores.
    for (const char* n : names) {
        std::string l = n;
        l.resize(kLabelWidth, ' ');
        labels.push_back(l);
    }
}

uint8_t SimDisplay::Lamps(uint64_t nowMs) const {
    // While the device identifies itself all lamps blink at 2 Hz.
    if (nowMs < device_.System().identifyUntilMs) {
        // 250 ms on, then 250 ms off; 0x1F is the five key bits.
        return (nowMs / 250) % 2 == 0 ? 0x1F : 0x00;
    }
    // Otherwise a key's lamp is lit when the key is pressed on the device or held remotely.
    return static_cast<uint8_t>((keyLamps | keysHeld) & 0x1F);
}

void SimDisplay::SetKeys(uint8_t mask) {
    // Only bits newly set since the previous mask count as presses, so a key kept in repeated
    // masks acts once and a release does nothing. Example: held 0x01 and new mask 0x05 give 0x04,
    // a press of ENTER.
    const auto pressed = static_cast<uint8_t>(mask & ~keysHeld);
    keysHeld = mask;
    // Keys that go down together are handled from bit 0 upward, so the result can depend on that
    // order.
    for (int k = 0; k < 5; ++k) {
        if ((pressed >> k) & 1u) {
            KeyPressed(k);
        }
    }
}

// On the main screen only ENTER reacts, opening the menu at its first item. In the menu INC moves
// up and DEC down, both stopping at the ends, and ENTER or OK start editing. In edit INC and DEC
// change the parameter, and every other key returns to the menu.
void SimDisplay::KeyPressed(int key) {
    const std::vector<MenuItem>& menu = Menu();
    switch (screen) {
        case Screen::kMain:
            if (key == kKeyEnter) {
                screen = Screen::kMenu;
                menuItem = 0;
            }
            break;
        case Screen::kMenu:
            if (key == kKeyEsc) {
                screen = Screen::kMain;
            } else if (key == kKeyInc && menuItem > 0) {
                --menuItem;
            } else if (key == kKeyDec && menuItem + 1 < menu.size()) {
                ++menuItem;
            } else if (key == kKeyEnter || key == kKeyOk) {
                screen = Screen::kEdit;
            }
            break;
        case Screen::kEdit:
            if (key == kKeyInc || key == kKeyDec) {
                const MenuItem& item = menu[menuItem];
                // A parameter the controller does not know is left alone, and the screen stays in
                // edit.
                if (SimParameter* p = device_.Parameters().Find(item.parameter)) {
                    const int64_t step = key == kKeyInc ? item.step : -item.step;
                    // A value already at its maximum stays there when INC is pressed.
                    p->value = Clamped(*p, int64_t{p->value} + step);
                }
            } else {
                screen = Screen::kMenu;  // ENTER and OK confirm, ESC goes back
            }
            break;
    }
}

std::string SimDisplay::TitleText(uint64_t nowMs) const {
    // Modes other than 2 and 3 show label 0. In modes 2 and 3, a zero frequency on input 0 shows
    // label 2, otherwise label 3 or 1 by the direction the cards report.
    const int32_t mode = device_.Parameters().Value(kOperatingMode, 0);
    if (mode != 2 && mode != 3) {
        return Trimmed(labels[0]);
    }
    SimCards& cards = device_.Cards();
    if (cards.Frequency(0, nowMs) == 0) {
        return Trimmed(labels[2]);
    }
    return Trimmed(labels[cards.TurnsRight(nowMs) ? 3 : 1]);
}

std::string SimDisplay::LineText(int line, uint64_t nowMs) const {
    SimParameters& prm = device_.Parameters();
    const auto offset = static_cast<uint16_t>(10 * line);
    const auto code = static_cast<uint32_t>(prm.Value(kLineSource + offset, 0));
    const auto format = static_cast<uint32_t>(prm.Value(kLineFormat + offset, 0));
    // Only the low 24 bits of the source take part in the inactive check.
    if ((code & 0xFFFFFF) == kInactive || (format & kShowsValue) == 0) {
        return {};
    }
    // Bit 31 of the source is cleared before the cards are asked for the signal.
    const auto value = static_cast<int32_t>(device_.Cards().Signal(code & 0x7FFFFFFF, nowMs));
    // The number of decimal places comes from the low four format bits, capped at 6.
    const int decimals = std::min<int>(static_cast<int>(format & 0x0F), 6);
    const std::string unit =
        UnitText(static_cast<uint32_t>(prm.Value(kLineUnit + offset, 0xFEFEFE)));
    // Example: value 1234, format 0x102 and unit bytes 0x9C, 0x9D, 0xFE give "12.34 RPM".
    return Fixed(value, decimals) + (unit.empty() ? "" : " " + unit);
}

Bytes SimDisplay::Frame(uint64_t nowMs) const {
    // Starts with every pixel light and is drawn completely on each call; nothing is kept between
    // calls.
    Bytes f(kPages * kWidth, '\0');
    const std::vector<MenuItem>& menu = Menu();
    SimParameters& prm = device_.Parameters();
    if (screen == Screen::kMain) {
        const std::string title = TitleText(nowMs);
        // Centred. Capping the width at kWidth makes a title that is too long start at column 0
        // and get clipped on the right.
        SimDrawText(f, 0, (kWidth - std::min(kWidth, SimTextWidth(title))) / 2, title);
        for (size_t x = 0; x < kWidth; ++x) {
            // Bit 2 of page 1 is pixel row 10, just below the title.
            SetColumn(f, 1, x, 0x04);  // a rule under the title
        }
        for (int line = 0; line < 2; ++line) {
            const std::string text = LineText(line, nowMs);
            // The text before the first space is the value, drawn double size. The rest (the unit)
            // goes in small text on the lower of the value's two pages, two columns after it. An
            // empty line draws nothing.
            const size_t blank = text.find(' ');
            const std::string value = text.substr(0, blank);
            const size_t page = line == 0 ? 2 : 5;
            const size_t x = SimDrawText(f, page, 2, value, 2);
            if (blank != std::string::npos) {
                SimDrawText(f, page + 1, x + 2, text.substr(blank + 1));
            }
        }
        // Right-aligned, leaving one column at the edge.
        SimDrawText(f, 7, kWidth - SimTextWidth("MENU:ENTER") - 1, "MENU:ENTER");
    } else if (screen == Screen::kMenu) {
        SimDrawText(f, 0, 2, "MENU");
        // Inverted after drawing, so the header reads light on dark.
        InvertPage(f, 0);
        for (size_t i = 0; i < menu.size(); ++i) {
            // Items start at page 2, so pages 2 to 6 hold up to five items above the footer on
            // page 7.
            const size_t page = 2 + i;
            SimDrawText(f, page, 4, menu[i].title);
            const std::string value = std::to_string(prm.Value(menu[i].parameter, 0));
            // Right-aligned four columns from the edge; the selected item's page is inverted
            // afterwards as the highlight.
            SimDrawText(f, page, kWidth - SimTextWidth(value) - 4, value);
            if (i == menuItem) {
                InvertPage(f, page);
            }
        }
        SimDrawText(f, 7, 2, "ESC:BACK");
    } else {
        // Edit screen; it relies on menuItem being a valid index, which KeyPressed keeps within
        // the menu.
        const MenuItem& item = menu[menuItem];
        SimDrawText(f, 0, 2, item.title);
        InvertPage(f, 0);
        const std::string value = std::to_string(prm.Value(item.parameter, 0));
        SimDrawText(f, 3, (kWidth - std::min(kWidth, SimTextWidth(value, 2))) / 2, value, 2);
        SimDrawText(f, 7, 2, "INC/DEC  OK");
    }
    // The frame's border.
    for (size_t x = 0; x < kWidth; ++x) {
        // Bit 7 of the last page is the bottom pixel row. It is drawn after every inversion, so
        // none of them flips it.
        SetColumn(f, kPages - 1, x, 0x80);
    }
    return f;
}

void SimDisplay::Register(SimCommandTable& t) {
    t.Add(0x09, 0x0012, "LcdChanged", 0, [this](SimFields&, const SimContext& ctx) {
        // Answers 1 when the current picture differs from the one last served by LcdChanged or
        // LcdPageRead, then remembers it, so a second call with nothing changed answers 0.
        const Bytes now = Frame(ctx.nowMs);
        Bytes b;
        PlPutByte(b, now != lastSeen_ ? 1 : 0);
        lastSeen_ = now;
        return SimReply::Ack(b);
    });
    t.Add(0x09, 0x0080, "LcdHold", 2, [this](SimFields& in, const SimContext& ctx) {
        const uint32_t phase = in.U16("phase");
        // Phase 0 takes a snapshot and phase 1 releases it; any other phase is refused.
        if (phase > 1) {
            return SimReply::Refuse();
        }
        hold = phase == 0;
        if (hold) {
            held_ = Frame(ctx.nowMs);
        }
        return SimReply::Ack();
    });
    t.Add(0x09, 0x0082, "LcdPageRead", 6, [this](SimFields& in, const SimContext& ctx) {
        in.U16("zero");
        const uint32_t page = in.U16("page");
        const uint32_t count = in.U16("count");
        // Only whole pages are served, so count must equal kWidth.
        if (page >= kPages || count != kWidth) {
            return SimReply::Refuse();
        }
        // The live picture is still rendered and remembered while held, so LcdChanged keeps
        // comparing live content; only the returned bytes come from the snapshot.
        lastSeen_ = Frame(ctx.nowMs);
        const Bytes& frame = hold ? held_ : lastSeen_;
        return SimReply::Ack(frame.substr(page * kWidth, kWidth));
    });
    t.Add(0xC0, 0x00C0, "KeyMaskRead", 0, [this](SimFields&, const SimContext& ctx) {
        Bytes b;
        PlPutByte(b, Lamps(ctx.nowMs));
        return SimReply::Ack(b);
    });
    t.Add(0xC0, 0x00C1, "KeyMaskSet", 1, [this](SimFields& in, const SimContext&) {
        const uint32_t mask = in.U8("keys");
        // A mask with bits above the five keys is refused before any key acts.
        if (mask > 0x1F) {
            return SimReply::Refuse();
        }
        SetKeys(static_cast<uint8_t>(mask));
        return SimReply::Ack();
    });
    t.Add(0xC0, 0x00E3, "LabelWrite", 2, [this](SimFields& in, const SimContext&) {
        const uint32_t i = in.U16("index");
        std::string text = in.Rest("label");
        // Text longer than kLabelWidth is refused, not shortened; shorter text is padded with
        // spaces below.
        if (i >= labels.size() || text.size() > kLabelWidth) {
            return SimReply::Refuse();
        }
        text.resize(kLabelWidth, ' ');
        labels[i] = text;
        return SimReply::Ack();
    });
    t.Add(0xC0, 0x00E4, "LabelRead", 2, [this](SimFields& in, const SimContext&) {
        const uint32_t i = in.U16("index");
        if (i >= labels.size()) {
            return SimReply::Refuse();
        }
        Bytes b;
        // The stored label is returned with its padding.
        PlPutText(b, labels[i]);
        return SimReply::Ack(b);
    });
}

}  // namespace mzt::sim
