// mzt-cli commands on the device itself: list, info, status, param, raw.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "link/Commands.h"
#include "link/Odi.h"
#include "link/ParameterAccess.h"
#include "shell/BuildInfo.h"
#include "shell/Settings.h"

namespace mzt::cli {

namespace {

// The range 0..65535 keeps the cast to uint16_t exact.
bool ParseSelector(const std::string& text, ParamArgs& args, Refusal& why) {
    int64_t selector = 0;
    if (!ParseDecimal(text, 0, 0xFFFF, selector)) {
        return UsageError(why, "parameter number must be 0..65535: '" + text + "'");
    }
    args.selector = static_cast<uint16_t>(selector);
    return true;
}

// Reads the parameter of `args`; prints why when the device has none.
bool ReadParameter(CommandIo& io, const ParamArgs& args, link::Reply<link::PARM_DATA>& p) {
    // `p` is filled even when false is returned. Answered reports a link failure on io.err, and a
    // reply with code 0 is taken to mean the device has no such parameter.
    p = link::ParmRead(io.odi, args.selector);
    if (!Answered(io.odi, p.read, io.err)) {
        return false;
    }
    if (p.code == 0) {
        io.err << "mzt-cli: the device has no parameter " << args.selector << "\n";
        return false;
    }
    return true;
}

// The status record; each field with a unit is followed by the same value
// scaled as the window shows it, its key naming the unit: hours of
// operating and up time (hundredths and thousandths, cut), the task times
// in milliseconds (T10 comes in microseconds) and the temperatures in
// degrees Celsius (the device gives tenths).
void PrintStatus(std::ostream& out, const link::STAT_DATA& st) {
    // Gives value/divisor with `decimals` digits, cut rather than rounded. For example,
    // operatingTime 9000 gives 2 and 1800*100/3600 = 50, so "2.50". Working on the magnitude keeps
    // the sign for values between -1 and 0: temperature -5 gives "-0.5".
    const auto fixed = [](int64_t value, int64_t divisor, int decimals) {
        const int64_t magnitude = value < 0 ? -value : value;
        std::string text = (value < 0 ? "-" : "") + std::to_string(magnitude / divisor);
        if (decimals > 0) {
            int64_t scale = 1;
            for (int i = 0; i < decimals; ++i) {
                scale *= 10;
            }
            std::string part = std::to_string(magnitude % divisor * scale / divisor);
            // The fraction is padded with leading zeros to `decimals` digits. For example, upTime
            // 3605 gives 1 and 5*1000/3600 = 1, so "1.001".
            text += "." + std::string(static_cast<size_t>(decimals) - part.size(), '0') + part;
        }
        return text;
    };
    // Each entry pairs a raw key with the key and text of its scaled line. All nine texts are
    // computed, whether or not the record holds their key.
    const std::pair<std::string_view, std::pair<std::string_view, std::string>> scaled[] = {
        {"operatingTime", {"operatingTimeHours", fixed(st.operatingTime, 3600, 2)}},
        {"upTime", {"upTimeHours", fixed(st.upTime, 3600, 3)}},
        {"loopTime", {"loopTimeMs", fixed(st.loopTime, 1, 0)}},
        {"t1000", {"t1000Ms", fixed(st.t1000, 1, 0)}},
        {"t100", {"t100Ms", fixed(st.t100, 1, 0)}},
        {"t50", {"t50Ms", fixed(st.t50, 1, 0)}},
        {"t10", {"t10Ms", fixed(st.t10, 1000, 3)}},
        {"temperature0", {"temperature0Celsius", fixed(st.temperature0, 10, 1)}},
        {"temperature1", {"temperature1Celsius", fixed(st.temperature1, 10, 1)}},
    };
    // The fields come out in record order, and each scaled line follows straight after its raw
    // field, as in temperature0=412 followed by temperature0Celsius=41.2.
    for (const auto& [key, value] : link::FieldPairs(st)) {
        Field(out, key, value);
        for (const auto& [raw, shown] : scaled) {
            if (raw == key) {
                Field(out, shown.first, shown.second);
            }
        }
    }
}

}  // namespace

// Exits with kExitOk even when no controller is listed.
int RunList(CommandIo& io, const NoArgs&) {
    for (const std::string& item : DeviceItems(io.odi)) {
        io.out << item << "\n";
    }
    return kExitOk;
}

// A read that is not answered exits with kExitDevice and prints nothing on io.out.
int RunInfo(CommandIo& io, const NoArgs&) {
    const link::Reply<link::SYST_DATA> s = link::SysRead(io.odi);
    if (!Answered(io.odi, s.read, io.err)) {
        return kExitDevice;
    }
    PrintRecord(io.out, s.Record());
    return kExitOk;
}

int RunStatus(CommandIo& io, const NoArgs&) {
    const link::Reply<link::STAT_DATA> s = link::SysStatus(io.odi);
    if (!Answered(io.odi, s.read, io.err)) {
        return kExitDevice;
    }
    PrintStatus(io.out, s.Record());
    return kExitOk;
}

bool ParseParamGet(std::string_view name, const Words& words, ParamArgs& args, Refusal& why) {
    CommandArgs a;
    // Exactly one operand and no options are accepted.
    return OperandsExactly(name, words, 1, {}, a, why) && ParseSelector(a.operands[0], args, why);
}

bool ParseParamSet(std::string_view name, const Words& words, ParamArgs& args, Refusal& why) {
    CommandArgs a;
    if (!OperandsExactly(name, words, 2, {}, a, why) || !ParseSelector(a.operands[0], args, why)) {
        return false;
    }
    int64_t value = 0;
    // The int32 bounds keep the cast below exact. A refusal names the VALUE operand through
    // InputRefused.
    if (!ParseDecimal(a.operands[1], INT32_MIN, INT32_MAX, value)) {
        return InputRefused(
            why, "",
            {{0, "VALUE", "'" + a.operands[1] + "' is not a 32-bit signed decimal number"}});
    }
    args.value = static_cast<int32_t>(value);
    return true;
}

int RunParamGet(CommandIo& io, const ParamArgs& args) {
    link::Reply<link::PARM_DATA> p;
    if (!ReadParameter(io, args, p)) {
        return kExitDevice;
    }
    PrintRecord(io.out, p.Record());
    return kExitOk;
}

// The steps run in order: read the parameter for its minimum and maximum, refuse an out-of-range
// value, write at the user access level, then compare the value the device holds.
int RunParamSet(CommandIo& io, const ParamArgs& args) {
    // The value is checked against the parameter's range before anything is
    // written.
    link::Reply<link::PARM_DATA> p;
    if (!ReadParameter(io, args, p)) {
        return kExitDevice;
    }
    if (args.value < p.minimum || args.value > p.maximum) {
        return RefuseInput(
            io.err, "",
            {{0, "VALUE",
              std::to_string(args.value) + " is outside " + std::to_string(p.minimum) + ".." +
                  std::to_string(p.maximum) + " of parameter " + std::to_string(p.code)}});
    }
    const link::Reply<link::PARM_HELD> held = link::ParmWriteHeld(
        io.odi, args.selector, pages::AccessLevelWord(shell::kUserLevel), args.value);
    if (!Answered(io.odi, held.read, io.err)) {
        return kExitDevice;
    }
    // A write the device answers can still leave it holding another value; that is reported and
    // exits with kExitDevice, and the record is not printed.
    if (held.value != args.value) {
        io.err << "mzt-cli: the device did not take " << args.value << "; it holds " << held.value
               << "\n";
        return kExitDevice;
    }
    PrintRecord(io.out, held.Record());
    return kExitOk;
}

bool ParseRaw(std::string_view name, const Words& words, RawArgs& args, Refusal& why) {
    CommandArgs a;
    if (!SplitArgs(name, words, {}, a, why)) {
        return false;
    }
    const std::vector<std::string>& w = a.operands;
    // Two or three operands are accepted: CMD, SUB and an optional HEX payload.
    if (w.size() != 2 && w.size() != 3) {
        return UsageError(why, "wrong number of arguments for '" + std::string(name) + "'");
    }
    uint32_t cmd = 0;
    uint32_t sub = 0;
    if (!ParseHexNumber(w[0], 0xFF, cmd)) {
        return UsageError(why, "command must be hexadecimal 00..FF: '" + w[0] + "'");
    }
    if (!ParseHexNumber(w[1], 0xFFFF, sub)) {
        return UsageError(why, "sub-command must be hexadecimal 0000..FFFF: '" + w[1] + "'");
    }
    if (w.size() == 3 && !ParseHexBytes(w[2], args.payload)) {
        return UsageError(why, "payload must be an even number of hexadecimal digits");
    }
    // The payload length is checked while parsing, so an over-long payload is refused before the
    // link is opened.
    if (args.payload.size() > link::kMaxRequestPayload) {
        return UsageError(why, "payload too long");
    }
    args.cmd = static_cast<uint8_t>(cmd);
    args.sub = static_cast<uint16_t>(sub);
    return true;
}

int RunRaw(CommandIo& io, const RawArgs& args) {
    const link::Bytes answer = link::RawTransact(io.odi, args.cmd, args.sub, args.payload);
    // The result code is read right after the transaction, so it belongs to this call.
    const int result = io.odi.OdiLastResult();
    // The result code and the payload are the command's data, also when the
    // device refused.
    io.KeepOutput();
    Field(io.out, "Result", result);
    Field(io.out, "Payload", link::PlHexDump(answer));
    // A result other than kOdiOk exits with kExitDevice after Result and Payload are printed, and
    // Answered explains the result on io.err.
    if (result != link::kOdiOk) {
        Answered(io.odi, io.err);
        return kExitDevice;
    }
    return kExitOk;
}

}  // namespace mzt::cli
