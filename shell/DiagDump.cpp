/*
 * Builds the text lines of a diagnostics dump: folder and device settings, one line per card slot
 * and the controller's diagnostic record, then hands them to a log callback. Each record is turned
 * into named field values; the tables kSlotFields, kDiagHead and kDiagTail pick fields by name and
 * set how Shown or DiagText prints each. FieldShown joins the two, so a table key that the record
 * lacks prints "?" instead of failing. AskAccessWord stands apart: it asks for a masked word and
 * compares it.
 */
#include "shell/DiagDump.h"

#include <cstdio>

#include "common/EscapeText.h"
#include "common/Format.h"
#include "common/Sound.h"
#include "link/CommandsSystem.h"

namespace mzt::shell {

namespace {

// Each dump value is wrapped as key=<value>, so an empty value still shows as "<>".
std::string Keyed(std::string_view key, std::string_view value) {
    return std::string(key) + "=<" + std::string(value) + ">";
}

// Right-aligned in `width` characters, the sign next to the digits.
std::string Padded(int64_t value, int width) {
    char buf[32];
    // %*lld takes the width as an argument; e.g. -42 at width 5 gives "  -42".
    std::snprintf(buf, sizeof buf, "%*lld", width, static_cast<long long>(value));
    return buf;
}

// Any nonzero value counts as True.
std::string Flag(uint32_t value) {
    return value != 0 ? "True" : "False";
}

std::string FirmwareText(uint32_t version) {
    if (version == 0) {
        return "n/a";
    }
    // Only the low 16 bits are shown; e.g. 0x0123 gives "X01.23".
    return "X" + common::HexDigits((version >> 8) & 0xFF, 2) + "." +
           common::HexDigits(version & 0xFF, 2);
}

// "key=<v ms> rel=<r %>" with v a whole number of milliseconds.
std::string LoadLine(std::string_view key, uint32_t ms, int32_t relTenths) {
    return std::string(key) + "=<" + common::FormatFixed16(static_cast<int32_t>(ms), "0") +
           "ms> rel=<" + common::FormatFixed16(relTenths, "0.1") + "%>";
}

std::string HexCount(std::string_view key, uint32_t value) {
    return std::string(key) + "=<0x" + common::HexDigits(value, 4) + ">";
}

// How a dump shows one field.
enum class Form {
    kPadded,       // decimal, right-aligned in `width` characters
    kDecimal,      // decimal
    kFlag,         // "True" or "False"
    kHex,          // `width` uppercase hexadecimal digits
    kHexPrefixed,  // "0x" and `width` hexadecimal digits
    kFirmware,     // "X" + high byte + "." + low byte, "n/a" when 0
};

// width is used only by kPadded, kHex and kHexPrefixed; the other rows leave it 0.
struct DumpField {
    const char* key;  // the field's declared name
    Form form;
    int width = 0;
};

// The slot line: the card record's fields in the dump's order and form.
constexpr DumpField kSlotFields[] = {
    {"valu", Form::kPadded, 5},    {"filt", Form::kPadded, 5},
    {"conv", Form::kPadded, 5},    {"oVal", Form::kDecimal},
    {"oValOk", Form::kFlag},       {"chrIdx", Form::kPadded, 4},
    {"pt1.t", Form::kPadded, 5},   {"pt1.l", Form::kPadded, 10},
    {"stat", Form::kHex, 2},       {"idExp", Form::kHex, 2},
    {"idFnd", Form::kHex, 2},      {"idCal", Form::kHex, 2},
    {"calOk", Form::kHex, 2},      {"fixVal", Form::kPadded, 5},
    {"offset", Form::kPadded, 4},  {"appVal", Form::kPadded, 7},
    {"appStat", Form::kHex, 2},    {"phsIdx", Form::kPadded, 2},
    {"mayMiss", Form::kFlag},      {"calReq", Form::kFlag},
    {"errors", Form::kDecimal},    {"altVal", Form::kPadded, 7},
    {"altStat", Form::kHex, 2},    {"cardType", Form::kHex, 2},
    {"cardSerial", Form::kHex, 4}, {"calibrationSerial", Form::kHex, 4},
    {"limitLo", Form::kDecimal},   {"limitHi", Form::kDecimal},
    {"diagBits", Form::kHex, 4},   {"raw2", Form::kHexPrefixed, 4},
    {"fwVers", Form::kFirmware},
};

std::string Shown(const link::FieldValue& v, const DumpField& f) {
    const int64_t n = v.number;
    // Hex, flag and firmware forms use the low 32 bits, while the decimal forms keep the full
    // signed value.
    const auto u = static_cast<uint32_t>(n);
    switch (f.form) {
        case Form::kPadded:
            return Padded(n, f.width);
        case Form::kDecimal:
            return std::to_string(n);
        case Form::kFlag:
            return Flag(u);
        case Form::kHex:
            return common::HexDigits(u, f.width);
        case Form::kHexPrefixed:
            return "0x" + common::HexDigits(u, f.width);
        case Form::kFirmware:
            return FirmwareText(u);
    }
    return {};
}

// How a diagnostics line shows its field.
enum class DiagForm {
    kLoad,      // "key=<v ms> rel=<r %>", v whole milliseconds, r = v x factor tenths of a %
    kMicros,    // the same for a value in microseconds: v with three decimals, r = v / 100
    kDecimal,   // "key=<n>"
    kHexCount,  // "key=<0x" 4 hexadecimal digits ">"
    kKeyAfter,  // "=key<0x" 4 hexadecimal digits ">", as the device's own listing has it
};

// factor is used only by kLoad.
struct DiagLine {
    const char* key;
    DiagForm form;
    int factor = 0;
};

// Before the profile values, then after them.
constexpr DiagLine kDiagHead[] = {
    {"t1000", DiagForm::kLoad, 1}, {"t100", DiagForm::kLoad, 10}, {"t50", DiagForm::kLoad, 20},
    {"t10", DiagForm::kMicros},    {"tLoop", DiagForm::kLoad, 1}, {"tDiag", DiagForm::kLoad, 1},
    {"nProf", DiagForm::kDecimal},
};
constexpr DiagLine kDiagTail[] = {
    {"eepError", DiagForm::kDecimal},
    {"eepDetected", DiagForm::kDecimal},
    {"eepWriteCount", DiagForm::kHexCount},
    {"eepTimeOuts", DiagForm::kHexCount},
    {"eepCrossAccessReadCount", DiagForm::kHexCount},
    {"eepCrossAccessWriteCount", DiagForm::kHexCount},
    {"invalidTgmCount", DiagForm::kKeyAfter},
    {"invalidTgmCmd", DiagForm::kKeyAfter},
    {"invalidTgmSubCmd", DiagForm::kKeyAfter},
};

std::string DiagText(const link::FieldValue& v, const DiagLine& l) {
    const auto n = static_cast<uint32_t>(v.number);
    switch (l.form) {
        case DiagForm::kLoad:
            // Load lines scale by the row's factor; e.g. t100 at 7 ms gives a rel of 70 tenths of
            // a percent.
            return LoadLine(l.key, n, static_cast<int32_t>(n) * l.factor);
        case DiagForm::kMicros:
            // n / 10 in tenths is n / 100 percent; e.g. 2500 gives a rel of 250 tenths.
            return std::string(l.key) + "=<" +
                   common::FormatFixed16(static_cast<int32_t>(n), "0.3") + "ms> rel=<" +
                   common::FormatFixed16(static_cast<int32_t>(n / 10), "0.1") + "%>";
        case DiagForm::kDecimal:
            return Keyed(l.key, std::to_string(n));
        case DiagForm::kHexCount:
            return HexCount(l.key, n);
        case DiagForm::kKeyAfter:
            return "=" + std::string(l.key) + "<0x" + common::HexDigits(n, 4) + ">";
    }
    return {};
}

// The value of a declared field; a dump key the record does not declare
// shows as "?" (the dump tests would catch it).
template <class Line, class Show>
std::string FieldShown(const std::vector<link::FieldValue>& values, const Line& line, Show show) {
    const link::FieldValue* v = link::FindField(values, line.key);
    return v != nullptr ? show(*v, line) : std::string(line.key) + "=<?>";
}

}  // namespace

// The slot index comes first, then one key=<value> per table row, in table order.
std::string SlotDumpLine(int slot, const link::CARD_DATA& c) {
    const std::vector<link::FieldValue> values = link::FieldValues(c);
    std::string line = "Slot[" + common::IntText(slot, 2, true) + "] ";
    for (const DumpField& f : kSlotFields) {
        line += " " + FieldShown(values, f, [](const link::FieldValue& v, const DumpField& d) {
                    return Keyed(d.key, Shown(v, d));
                });
    }
    return line;
}

// Head lines come first, then one load line per profile entry, then the tail lines.
std::vector<std::string> DiagDumpLines(const link::DIAG_DATA& d) {
    const std::vector<link::FieldValue> values = link::FieldValues(d);
    std::vector<std::string> lines;
    for (const DiagLine& l : kDiagHead) {
        lines.push_back(FieldShown(values, l, DiagText));
    }
    for (size_t i = 0; i < d.profile.size(); ++i) {
        // The first two profile entries have fixed names and the rest are numbered from 0, so
        // entry 2 becomes tProf[0].
        const std::string key = i == 0   ? "t3600"
                                : i == 1 ? "t86400"
                                         : "tProf[" + std::to_string(i - 2) + "]";
        // Profile lines use the value itself as rel, i.e. factor 1.
        lines.push_back(LoadLine(key, d.profile[i], static_cast<int32_t>(d.profile[i])));
    }
    for (const DiagLine& l : kDiagTail) {
        lines.push_back(FieldShown(values, l, DiagText));
    }
    return lines;
}

std::vector<std::string> DiagnosticsDumpLines(link::Odi& odi, const DiagDumpInfo& info) {
    const std::string rule(kDumpRuleWidth, '-');
    // The dump opens and closes with an empty line and a rule of kDumpRuleWidth dashes.
    std::vector<std::string> lines{"", rule};
    lines.push_back(Keyed("TempFolder", info.tempFolder));
    lines.push_back(Keyed("DataFolder", info.dataFolder));
    lines.push_back(Keyed("LoggerFolder", info.loggerFolder));
    lines.push_back(Keyed("EventFolder", info.eventFolder));
    lines.push_back(Keyed("ReportFolder", info.reportFolder));
    lines.push_back(Keyed("LastDataFile", info.lastDataFile));
    // Device identifiers come from the bridge: shaped like every device text.
    lines.push_back(Keyed("PreferredDeviceID", common::EscapeDeviceText(info.preferredDeviceId)));
    lines.push_back(Keyed("CurrentDeviceID", common::EscapeDeviceText(info.currentDeviceId)));
    std::string pages;
    for (int page : info.subWindowPages) {
        // Each page adds two hex digits of its low byte; e.g. pages 1 and 18 give "0112".
        pages += common::HexDigits(static_cast<uint32_t>(page) & 0xFF, 2);
    }
    lines.push_back(Keyed("SubWindowBackup", pages));

    // Stays default-built when the link is down, so the diagnostics lines still appear, showing
    // that record's default values.
    link::DIAG_DATA diag;
    if (odi.Connected()) {
        lines.push_back(
            Keyed("usbDeviceSerialNumber", common::EscapeDeviceText(odi.OdiSerialNo())));
        for (int slot = 0; slot < kDumpSlots; ++slot) {
            // A failed read leaves the link down; the other slots show zeros.
            const link::CARD_DATA card = odi.Connected()
                                             ? link::CardInfo(odi, static_cast<uint16_t>(slot))
                                             : link::CARD_DATA{};
            lines.push_back(SlotDumpLine(slot, card));
        }
        // Read only when every slot read left the link up.
        if (odi.Connected()) {
            diag = link::SysDiagText(odi);
        }
    }
    for (std::string& line : DiagDumpLines(diag)) {
        lines.push_back(std::move(line));
    }
    lines.push_back(rule);
    lines.push_back("");
    return lines;
}

void DiagnosticsDump(link::Odi& odi, const DiagDumpInfo& info,
                     const std::function<void(const std::string&)>& logLine,
                     const std::function<void(int)>& playSound) {
    for (const std::string& line : DiagnosticsDumpLines(odi, info)) {
        if (logLine) {
            logLine(line);
        }
    }
    if (playSound) {
        // The sound plays once after all lines, even without a log callback.
        playSound(common::SND_KEY);
    }
}

bool AskAccessWord(const AccessWord& word, const MaskedInputFn& input,
                   const std::function<void(int)>& playSound) {
    if (playSound) {
        playSound(common::SND_SONAR);
    }
    // Without an input function the word cannot be asked, so the answer is a refusal.
    if (!input) {
        return false;
    }
    std::string answer;
    const bool confirmed = input(kAccessWordCaption, kAccessWordPrompt, answer);
    // A cancelled dialog never matches, whatever was typed.
    const bool matches = confirmed && word.Matches(answer);
    // Overwrites the typed characters with zero bytes before answer goes out of scope.
    answer.assign(answer.size(), '\0');
    return matches;
}

}  // namespace mzt::shell
