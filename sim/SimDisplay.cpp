#include "sim/SimDisplay.h"

#include "sim/SimCards.h"
#include "sim/SimController.h"
#include "sim/SimSystem.h"

namespace mzt::sim {

namespace {
// Digits 0..9 in a 3x5 font, one byte per column, bit 0 at the top.
constexpr uint8_t kDigits[10][3] = {{0x1F, 0x11, 0x1F}, {0x00, 0x1F, 0x00}, {0x1D, 0x15, 0x17},
                                    {0x15, 0x15, 0x1F}, {0x07, 0x04, 0x1F}, {0x17, 0x15, 0x1D},
                                    {0x1F, 0x15, 0x1D}, {0x01, 0x01, 0x1F}, {0x1F, 0x15, 0x1F},
                                    {0x17, 0x15, 0x1F}};

void DrawNumber(Bytes& frame, size_t page, size_t x, uint32_t value) {
    const std::string text = std::to_string(value);
    for (char c : text) {
        for (uint8_t col : kDigits[c - '0']) {
            if (x < SimDisplay::kWidth) {
                frame[page * SimDisplay::kWidth + x] =
                    static_cast<char>(static_cast<uint8_t>(col << 1));
            }
            ++x;
        }
        ++x;
    }
}
}  // namespace

SimDisplay::SimDisplay(SimController& device) : device_(device) {
    const char* names[kLabels] = {"Freq A", "Freq B", "Rpm A",  "Rpm B", "Out A", "Out B",
                                  "Temp",   "Uptime", "Menu",   "Back",  "Up",    "Down",
                                  "Enter",  "Relays", "Errors", "Info"};
    for (const char* n : names) {
        std::string l = n;
        l.resize(kLabelWidth, ' ');
        labels.push_back(l);
    }
}

uint8_t SimDisplay::Lamps(uint64_t nowMs) const {
    // While the device identifies itself all lamps blink at 2 Hz.
    if (nowMs < device_.System().identifyUntilMs) {
        return (nowMs / 250) % 2 == 0 ? 0x1F : 0x00;
    }
    return static_cast<uint8_t>((keyLamps | keysHeld) & 0x1F);
}

Bytes SimDisplay::Frame(uint64_t nowMs) const {
    Bytes f(kPages * kWidth, '\0');
    // Frame border.
    for (size_t x = 0; x < kWidth; ++x) {
        f[x] = static_cast<char>(static_cast<uint8_t>(f[x]) | 0x01);
        f[(kPages - 1) * kWidth + x] = static_cast<char>(0x80);
    }
    for (size_t p = 0; p < kPages; ++p) {
        f[p * kWidth] = static_cast<char>(0xFF);
        f[p * kWidth + kWidth - 1] = static_cast<char>(0xFF);
    }
    SimCards& cards = device_.Cards();
    const uint32_t freqA = cards.Signal(SimCards::kFreqA, nowMs);
    DrawNumber(f, 1, 4, freqA);
    DrawNumber(f, 3, 4, cards.Signal(SimCards::kFreqB, nowMs));
    DrawNumber(f, 5, 4, static_cast<uint32_t>(device_.UpMs(nowMs) / 1000));
    // A bar for frequency A against 2 kHz.
    const size_t bar = std::min<size_t>(60, freqA * 60 / 20000);
    for (size_t x = 0; x < bar; ++x) {
        f[2 * kWidth + 60 + x] = static_cast<char>(0x3C);
    }
    const uint8_t lamps = Lamps(nowMs);
    for (size_t k = 0; k < 5; ++k) {
        if ((lamps >> k) & 1) {
            f[6 * kWidth + 70 + 10 * k] = static_cast<char>(0x7E);
        }
    }
    return f;
}

void SimDisplay::Register(SimCommandTable& t) {
    t.Add(0x09, 0x0012, "LcdChanged", 0, [this](SimFields&, const SimContext& ctx) {
        const Bytes now = Frame(ctx.nowMs);
        Bytes b;
        PlPutByte(b, now != lastSeen_ ? 1 : 0);
        lastSeen_ = now;
        return SimReply::Ack(b);
    });
    t.Add(0x09, 0x0080, "LcdHold", 2, [this](SimFields& in, const SimContext& ctx) {
        const uint32_t phase = in.U16("phase");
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
        if (page >= kPages || count != kWidth) {
            return SimReply::Refuse();
        }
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
        if (mask > 0x1F) {
            return SimReply::Refuse();
        }
        keysHeld = static_cast<uint8_t>(mask);
        return SimReply::Ack();
    });
    t.Add(0xC0, 0x00E3, "LabelWrite", 2, [this](SimFields& in, const SimContext&) {
        const uint32_t i = in.U16("index");
        std::string text = in.Rest("label");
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
        PlPutText(b, labels[i]);
        return SimReply::Ack(b);
    });
}

}  // namespace mzt::sim
