/*
 * Holds the device's parameter list and sixteen linearisation lines, built with defaults in the
 * constructor, and serves them through groups 0x50 and 0x51. Requests pick an entry by list index
 * or by code through Select and SelectLine. Writes pass range clamping and access checks before
 * the stored value changes. Protected entries need access level 3 to change, and unsinkable ones
 * survive RestoreDefaults. A parameter chosen by SetWander flips between its default and a
 * neighbour on a timer driven by the read commands, and every change records an index that the
 * changed commands hand out.
 */
#include "sim/SimParameters.h"

#include <algorithm>

#include "sim/SimController.h"

namespace mzt::sim {

namespace {
// A pointsInUse of 0xFFFF keeps the line's current point count.
constexpr uint16_t kKeepPointCount = 0xFFFF;
// A coordinate sent with this value leaves the stored one unchanged.
constexpr uint32_t kKeepCoordinate = 0x80000000;
// Protected entries may be written only at this access level or above.
constexpr uint32_t kAccessFull = 3;

// The value starts at the default, and the address is filled in after the whole list is built.
SimParameter P(uint16_t code, std::string name, std::string desc, std::string unit, int32_t lo,
               int32_t hi, int32_t def, uint8_t flags = 0, uint16_t arrayIndex = 0) {
    SimParameter p;
    p.code = code;
    p.name = std::move(name);
    p.description = std::move(desc);
    p.unit = std::move(unit);
    p.minimum = lo;
    p.maximum = hi;
    p.defaultValue = def;
    p.value = def;
    p.flags = flags;
    p.arrayIndex = arrayIndex;
    return p;
}
}  // namespace

SimParameters::SimParameters(SimController& device) : device_(device) {
    auto& v = parameters;
    v.push_back(P(3020, "Display.Contrast", "LCD contrast", "%", 0, 63, 32));
    v.push_back(
        P(3021, "Display.Brightness", "LCD brightness, negative = inverted", "%", -100, 100, 80));
    v.push_back(P(3100, "System.Language", "Language of the device menus", "", 0, 1, 1));
    v.push_back(P(3110, "System.Beeper", "Key click", "", 0, 1, 1));
    v.push_back(P(3111, "System.BeepLength", "Key click length", "ms", 10, 500, 50, kUnsinkable));
    v.push_back(P(3120, "System.MenuTimeout", "Return to the main view after", "s", 5, 600, 60,
                  kProtected));
    for (int i = 0; i < 16; ++i) {
        const std::string n = std::to_string(i);
        if (i == 0 || i == 1) {
            const std::string ab = i == 0 ? "A" : "B";
            v.push_back(P(static_cast<uint16_t>(3600 + i), "Inputs.Fixed" + ab,
                          "Fixed value of input " + ab, "Hz", -1, 100000, -1, 0,
                          static_cast<uint16_t>(i)));
        } else if (i == 8 || i == 9) {
            // Current outputs: a fixed current in uA, or a source code with
            // bit 31 set.
            const std::string k = i == 8 ? "1" : "2";
            // Output 1 defaults to a source code with bit 31 set, which as a signed value lies
            // outside 0..50000. The constructor stores it unclamped, and ParmWrite keeps such
            // values only because takesSourceCode is set.
            SimParameter out = P(static_cast<uint16_t>(3600 + i), "Outputs.Current" + k + ".Source",
                                 "Fixed current or source of current output " + k, "mA", 0, 50000,
                                 i == 8 ? static_cast<int32_t>(0x80000000u | 0x401A0030u) : 12000,
                                 0, static_cast<uint16_t>(i));
            out.takesSourceCode = true;
            v.push_back(out);
        } else {
            v.push_back(P(static_cast<uint16_t>(3600 + i), "Inputs.Fixed.F" + n, "Fixed value " + n,
                          "", -1, 100000, -1, 0, static_cast<uint16_t>(i)));
        }
    }
    // Calibration of the sub-module: only users above level 2 may change it.
    v.push_back(P(3700, "Ethernet.Calibration", "Clock calibration of the sub-module", "ppm", -127,
                  127, 0, kProtected));
    for (int i = 0; i < 16; ++i) {
        // Codes run 3750..3765, with slot 4 defaulting to 2000 and the others to 4000.
        v.push_back(P(static_cast<uint16_t>(3750 + i), "Cards.Offset.Slot" + std::to_string(i),
                      "Live zero of slot " + std::to_string(i), "uA", 0, 4000, i == 4 ? 2000 : 4000,
                      0,  // slot 4 holds the voltage card
                      static_cast<uint16_t>(i)));
    }
    v.push_back(P(3800, "Ethernet.Smtp", "SMTP notification on", "", 0, 1, 0));
    v.push_back(P(3810, "Ethernet.Ntp", "NTP on", "", 0, 1, 1));
    v.push_back(P(3815, "Clock.UtcDifference", "UTC difference", "min", -720, 840, 60));
    v.push_back(P(3816, "Clock.DaylightSaving", "Daylight saving: bit 1 auto, bit 0 in force", "",
                  0, 3, 2));
    v.push_back(P(3820, "Ethernet.Alarm", "Alarm connection on", "", 0, 1, 0));
    v.push_back(
        P(3950, "Outputs.SourceA", "Source of current output A", "", 0, 0x7FFFFFFF, 0x401A0030));
    v.push_back(
        P(3951, "Outputs.SourceB", "Source of current output B", "", 0, 0x7FFFFFFF, 0x401A0031));
    v.push_back(P(3958, "Outputs.FilterA", "Filter time of output A", "s", 0, 600, 10));
    v.push_back(P(3959, "Outputs.FilterB", "Filter time of output B", "s", 0, 600, 10));
    v.push_back(P(4500, "Dgrt.Enable", "Enabled integrator channels", "", 0, 0xFFFF, 0x00FF));
    v.push_back(P(5100, "Fieldbus.ClientId", "Client ID", "", 1, 247, 1));
    v.push_back(P(5110, "Fieldbus.ComPrm", "Communication settings", "", 0, 255, 0x13));
    v.push_back(P(6050, "Inputs.PolesA", "Number of poles A", "", 1, 999, 2));
    v.push_back(P(6051, "Inputs.PolesB", "Number of poles B", "", 1, 999, 2));
    v.push_back(P(6060, "Inputs.Quad.MinFreq", "Minimum frequency", "Hz", 0, 10000, 5));
    v.push_back(P(6061, "Inputs.Quad.Poles", "Number of poles", "", 1, 999, 4));
    v.push_back(P(6062, "Inputs.Quad.GateTime", "Gate time", "s", 1, 100, 10));
    v.push_back(P(6070, "OpMode", "Operating mode", "", 0, 3, 1));
    // Display lines: source code, display format word, unit symbol (three
    // characters, the first in the high byte). Line 1 shows FreqA, line 2 RpmA.
    v.push_back(P(6080, "Display.Line1.Source", "Source of line 1", "", 0, 0x7FFFFFFF, 0x401A0030));
    v.push_back(
        P(6081, "Display.Line1.Format", "Display format word of line 1", "", 0, 0xFFFF, 0x100));
    v.push_back(P(6082, "Display.Line1.Unit", "Unit symbol of line 1", "", 0, 0xFFFFFF, 0x487AA6));
    v.push_back(P(6090, "Display.Line2.Source", "Source of line 2", "", 0, 0x7FFFFFFF, 0x401A0032));
    v.push_back(
        P(6091, "Display.Line2.Format", "Display format word of line 2", "", 0, 0xFFFF, 0x100));
    v.push_back(P(6092, "Display.Line2.Unit", "Unit symbol of line 2", "", 0, 0xFFFFFF, 0x9C9DA6));
    // The fieldbus input mask survives a factory default.
    v.push_back(P(6100, "Fieldbus.InputMask", "Input mask", "", 0, 0xFFFF, 0x000F, kUnsinkable));
    // Addresses follow list order in steps of 4 from 0x2000, so inserting a parameter shifts the
    // address of every later one.
    for (size_t i = 0; i < v.size(); ++i) {
        v[i].address = static_cast<uint16_t>(0x2000 + 4 * i);
    }

    for (uint16_t i = 0; i < 16; ++i) {
        SimLine l;
        l.code = static_cast<uint16_t>(4800 + i);
        l.name = "Lines.Line" + std::to_string(i);
        l.description = i < 2 ? std::string("Linearisation of input ") + char('A' + i)
                              : "Linearisation of slot " + std::to_string(i);
        l.unit = i < 2 ? "Hz" : "uA";
        l.maxX = 100000;
        l.maxY = 20000;
        l.maxPoints = 16;
        const uint32_t n = 2 + i % 4;
        if (i == 8 || i == 9) {
            // Scale of a current output: y of point 0 is From x 100, y of
            // point 1 is To x 100.
            l.name = i == 8 ? "Outputs.Scale1" : "Outputs.Scale2";
            l.description = "Scale of current output " + std::string(i == 8 ? "1" : "2");
            l.unit = "";
            l.defaults = {{0, 0}, {0, i == 8 ? 200000u : 5000000u}};
            // The negative lower bound is stored as its unsigned 32-bit pattern, like the other
            // unsigned coordinates.
            l.minY = static_cast<uint32_t>(-200000000);
            l.maxY = 200000000;
        } else {
            for (uint32_t k = 0; k < n; ++k) {
                l.defaults.push_back({k * 100000 / (n - 1), k * 20000 / (n - 1)});
            }
        }
        l.points = l.defaults;
        if (i == 14) {
            l.flags = kLineUnsinkable;
        }
        if (i == 15) {
            l.flags = kLineProtected;
        }
        lines.push_back(std::move(l));
    }
}

// A linear search returns the first match, or nullptr when no parameter has the code.
SimParameter* SimParameters::Find(uint16_t code) {
    for (SimParameter& p : parameters) {
        if (p.code == code) {
            return &p;
        }
    }
    return nullptr;
}

int32_t SimParameters::Value(uint16_t code, int32_t fallback) {
    const SimParameter* p = Find(code);
    return p != nullptr ? p->value : fallback;
}

SimLine* SimParameters::FindLine(uint16_t code) {
    for (SimLine& l : lines) {
        if (l.code == code) {
            return &l;
        }
    }
    return nullptr;
}

// A value below the list size is always taken as an index, and anything else as a code truncated
// to 16 bits. A code smaller than the list size therefore cannot be selected by code.
SimParameter* SimParameters::Select(uint32_t indexOrCode) {
    if (indexOrCode < parameters.size()) {
        return &parameters[indexOrCode];
    }
    return Find(static_cast<uint16_t>(indexOrCode));
}

SimLine* SimParameters::SelectLine(uint32_t indexOrCode) {
    if (indexOrCode < lines.size()) {
        return &lines[indexOrCode];
    }
    return FindLine(static_cast<uint16_t>(indexOrCode));
}

// Unsinkable entries are skipped here; CharDefault, by contrast, resets a single line whatever its
// flags.
void SimParameters::RestoreDefaults() {
    for (SimParameter& p : parameters) {
        if ((p.flags & kUnsinkable) == 0) {
            p.value = p.defaultValue;
        }
    }
    for (SimLine& l : lines) {
        if ((l.flags & kLineUnsinkable) == 0) {
            l.points = l.defaults;
        }
    }
}

void SimParameters::SetWander(uint16_t code, uint64_t periodMs) {
    wanderCode_ = code;
    wanderPeriodMs_ = periodMs;
    // A value of 0 marks the timer as unarmed, so the next Wander only schedules.
    wanderNextMs_ = 0;
}

void SimParameters::Wander(uint64_t nowMs) {
    if (wanderPeriodMs_ == 0) {
        return;
    }
    // A period of 0 disables wandering. The first call after SetWander only arms the timer, and
    // each later due call toggles the value and schedules the next toggle from nowMs, not from the
    // missed deadline.
    if (wanderNextMs_ == 0) {
        wanderNextMs_ = nowMs + wanderPeriodMs_;
        return;
    }
    if (nowMs < wanderNextMs_) {
        return;
    }
    wanderNextMs_ = nowMs + wanderPeriodMs_;
    SimParameter* p = Find(wanderCode_);
    if (p == nullptr) {
        return;
    }
    // The neighbour is default plus 1, or minus 1 when the default already equals the maximum: a
    // default of 50 with maximum 500 flips 50, 51, 50. Any other current value, such as one set by
    // ParmWrite, goes back to the default.
    const int32_t up = p->defaultValue < p->maximum ? p->defaultValue + 1 : p->defaultValue - 1;
    p->value = p->value == p->defaultValue ? up : p->defaultValue;
    changedParameter_ = static_cast<int32_t>(p - parameters.data());
}

Bytes SimParameters::ParameterRecord(const SimParameter& p) const {
    Bytes b;
    PlPutWord(b, p.code);
    // The index comes from pointer arithmetic, so p must be an element of parameters.
    PlPutWord(b, static_cast<uint32_t>(&p - parameters.data()));
    PutI32(b, p.value);
    PutI32(b, p.minimum);
    PutI32(b, p.maximum);
    PutI32(b, p.defaultValue);
    PlPutText(b, p.name);
    PlPutText(b, p.description);
    PlPutText(b, p.unit);
    PlPutByte(b, p.flags);
    PlPutWord(b, p.address);
    PlPutWord(b, p.arrayIndex);
    return b;
}

Bytes SimParameters::LineRecord(const SimLine& l) const {
    Bytes b;
    PlPutWord(b, l.code);
    PlPutWord(b, static_cast<uint32_t>(&l - lines.data()));
    PlPutLong(b, l.minX);
    PlPutLong(b, l.maxX);
    PlPutLong(b, l.minY);
    PlPutLong(b, l.maxY);
    // The flags go out as a 32-bit field, then the point table and the default table, each
    // preceded by its count.
    PutI32(b, l.flags);
    PlPutWord(b, l.maxPoints);
    PlPutWord(b, static_cast<uint32_t>(l.points.size()));
    for (const auto& [x, y] : l.points) {
        PlPutLong(b, x);
        PlPutLong(b, y);
    }
    PlPutWord(b, static_cast<uint32_t>(l.defaults.size()));
    for (const auto& [x, y] : l.defaults) {
        PlPutLong(b, x);
        PlPutLong(b, y);
    }
    PlPutText(b, l.name);
    PlPutText(b, l.description);
    PlPutText(b, l.unit);
    return b;
}

void SimParameters::Register(SimCommandTable& t) {
    t.Add(0x50, 0x0000, "ParmCount", 0, [this](SimFields&, const SimContext& ctx) {
        Wander(ctx.nowMs);
        Bytes b;
        PlPutWord(b, static_cast<uint32_t>(parameters.size()));
        return SimReply::Ack(b);
    });
    t.Add(0x50, 0x0001, "ParmRead", 2, [this](SimFields& in, const SimContext& ctx) {
        Wander(ctx.nowMs);
        const SimParameter* p = Select(in.U16("index"));
        return p != nullptr ? SimReply::Ack(ParameterRecord(*p)) : SimReply::Refuse();
    });
    t.Add(0x50, 0x0002, "ParmWrite", 8, [this](SimFields& in, const SimContext&) {
        SimParameter* p = Select(in.U16("index"));
        const uint32_t access = in.U16("access");
        const int32_t value = in.I32("value");
        if (p == nullptr) {
            return SimReply::Refuse();
        }
        // A write to a protected entry at too low an access level is not refused: the reply still
        // carries the current, unchanged value.
        if ((p->flags & kProtected) == 0 || access >= kAccessFull) {
            const bool sourceCode =
                p->takesSourceCode && (static_cast<uint32_t>(value) & 0x80000000u) != 0;
            // Ordinary values are clamped, so 80 for Display.Contrast is stored as 63. Only a
            // changed value bumps the write count and the changed index.
            const int32_t held = sourceCode ? value : std::clamp(value, p->minimum, p->maximum);
            if (held != p->value) {
                p->value = held;
                ++writeCount_;
                changedParameter_ = static_cast<int32_t>(p - parameters.data());
            }
        }
        Bytes b;
        PutI32(b, p->value);
        return SimReply::Ack(b);
    });
    t.Add(0x50, 0x0004, "ParmChanged", 0, [this](SimFields&, const SimContext& ctx) {
        Wander(ctx.nowMs);
        return SimReply::Ack(TakeChanged(changedParameter_));
    });
    t.Add(0x51, 0x0000, "CharCount", 0, [this](SimFields&, const SimContext&) {
        Bytes b;
        PlPutWord(b, static_cast<uint32_t>(lines.size()));
        return SimReply::Ack(b);
    });
    t.Add(0x51, 0x0001, "CharRead", 2, [this](SimFields& in, const SimContext&) {
        const SimLine* l = SelectLine(in.U16("index"));
        return l != nullptr ? SimReply::Ack(LineRecord(*l)) : SimReply::Refuse();
    });
    t.Add(0x51, 0x0002, "CharWrite", 12, [this](SimFields& in, const SimContext&) {
        SimLine* l = SelectLine(in.U16("index"));
        // The three zero words and the access word are consumed in order before the point table,
        // whether or not the line exists.
        in.U16("zero1");
        uint32_t used = in.U16("pointsInUse");
        in.U16("zero2");
        in.U16("zero3");
        const uint32_t access = in.U16("access");
        if (l == nullptr) {
            return SimReply::Refuse();
        }
        Bytes b;
        if (used == kKeepPointCount) {
            used = static_cast<uint32_t>(l->points.size());
        }
        // The table comes from its first position on; a shorter table
        // leaves the positions after it as they are, and a coordinate sent
        // as 0x80000000 keeps its value.
        const size_t sent = in.Remaining() / 8;
        const bool allowed = (l->flags & kLineProtected) == 0 || access >= kAccessFull;
        // Rejections still reply with an Ack carrying byte 0: access too low, a point count over
        // maxPoints, a trailing partial pair, or more pairs than maxPoints.
        if (!allowed || used > l->maxPoints || in.Remaining() % 8 != 0 || sent > l->maxPoints) {
            PlPutByte(b, 0);
            return SimReply::Ack(b);
        }
        std::vector<SimLine::Point> table = l->points;
        // The copy is grown to cover every sent pair, so unsent positions keep their values. The
        // final resize to used then truncates or pads with zero points. With 4 stored points, 2
        // sent and pointsInUse 0xFFFF, the first two change and all four stay.
        table.resize(std::max<size_t>(table.size(), sent));
        for (size_t k = 0; k < sent; ++k) {
            const uint32_t x = in.U32("x");
            const uint32_t y = in.U32("y");
            if (x != kKeepCoordinate) {
                table[k].first = x;
            }
            if (y != kKeepCoordinate) {
                table[k].second = y;
            }
        }
        table.resize(used);
        l->points = std::move(table);
        changedLine_ = static_cast<int32_t>(l - lines.data());
        ++writeCount_;
        PlPutByte(b, 1);
        return SimReply::Ack(b);
    });
    t.Add(0x51, 0x0003, "CharDefault", 4, [this](SimFields& in, const SimContext&) {
        SimLine* l = SelectLine(in.U16("index"));
        in.U16("one");
        if (l == nullptr) {
            return SimReply::Refuse();
        }
        // This resets even unsinkable or protected lines and leaves the write count alone.
        l->points = l->defaults;
        changedLine_ = static_cast<int32_t>(l - lines.data());
        return SimReply::Ack();
    });
    t.Add(0x51, 0x0004, "CharChanged", 0, [this](SimFields&, const SimContext&) {
        return SimReply::Ack(TakeChanged(changedLine_));
    });
}

}  // namespace mzt::sim
