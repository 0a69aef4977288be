#include "shell/DiagDump.h"

#include <cstdio>

#include "common/Format.h"
#include "common/Sound.h"
#include "link/CommandsSystem.h"

namespace mzt::shell {

namespace {

std::string Keyed(std::string_view key, std::string_view value) {
    return std::string(key) + "=<" + std::string(value) + ">";
}

// Right-aligned in `width` characters, the sign next to the digits.
std::string Padded(int64_t value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*lld", width, static_cast<long long>(value));
    return buf;
}

std::string Flag(uint32_t value) {
    return value != 0 ? "True" : "False";
}

std::string FirmwareText(uint32_t version) {
    if (version == 0) {
        return "n/a";
    }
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

}  // namespace

std::string SlotDumpLine(int slot, const link::CARD_DATA& c) {
    std::string line = "Slot[" + common::IntText(slot, 2, true) + "] ";
    auto add = [&line](std::string_view key, const std::string& value) {
        line += " " + Keyed(key, value);
    };
    add("valu", Padded(c.valu, 5));
    add("filt", Padded(c.filt, 5));
    add("conv", Padded(c.conv, 5));
    add("oVal", std::to_string(c.oVal));
    add("oValOk", Flag(c.oValOk));
    add("chrIdx", Padded(c.chrIdx, 4));
    add("pt1.t", Padded(c.pt1.t, 5));
    add("pt1.l", Padded(c.pt1.l, 10));
    add("stat", common::HexDigits(c.stat, 2));
    add("idExp", common::HexDigits(c.idExp, 2));
    add("idFnd", common::HexDigits(c.idFnd, 2));
    add("idCal", common::HexDigits(c.idCal, 2));
    add("calOk", common::HexDigits(c.calOk, 2));
    add("fixVal", Padded(c.fixVal, 5));
    add("offset", Padded(c.offset, 4));
    add("appVal", Padded(c.appVal, 7));
    add("appStat", common::HexDigits(c.appStat, 2));
    add("phsIdx", Padded(c.phsIdx, 2));
    add("mayMiss", Flag(c.mayMiss));
    add("calReq", Flag(c.calReq));
    add("errors", std::to_string(c.errors));
    add("altVal", Padded(c.altVal, 7));
    add("altStat", common::HexDigits(c.altStat, 2));
    add("cardType", common::HexDigits(c.cardType, 2));
    add("cardSerial", common::HexDigits(c.cardSerial, 4));
    add("calibrationSerial", common::HexDigits(c.calibrationSerial, 4));
    add("limitLo", std::to_string(c.limitLo));
    add("limitHi", std::to_string(c.limitHi));
    add("diagBits", common::HexDigits(c.diagBits, 4));
    add("raw2", "0x" + common::HexDigits(c.raw2, 4));
    add("fwVers", FirmwareText(c.fwVers));
    return line;
}

std::vector<std::string> DiagDumpLines(const link::DIAG_DATA& d) {
    std::vector<std::string> lines;
    lines.push_back(LoadLine("t1000", d.t1000, static_cast<int32_t>(d.t1000)));
    lines.push_back(LoadLine("t100", d.t100, static_cast<int32_t>(d.t100 * 10)));
    lines.push_back(LoadLine("t50", d.t50, static_cast<int32_t>(d.t50 * 20)));
    lines.push_back("t10=<" + common::FormatFixed16(static_cast<int32_t>(d.t10), "0.3") +
                    "ms> rel=<" + common::FormatFixed16(static_cast<int32_t>(d.t10 / 10), "0.1") +
                    "%>");
    lines.push_back(LoadLine("tLoop", d.tLoop, static_cast<int32_t>(d.tLoop)));
    lines.push_back(LoadLine("tDiag", d.tDiag, static_cast<int32_t>(d.tDiag)));
    lines.push_back(Keyed("nProf", std::to_string(d.nProf)));
    for (size_t i = 0; i < d.profile.size(); ++i) {
        const std::string key = i == 0   ? "t3600"
                                : i == 1 ? "t86400"
                                         : "tProf[" + std::to_string(i - 2) + "]";
        lines.push_back(LoadLine(key, d.profile[i], static_cast<int32_t>(d.profile[i])));
    }
    lines.push_back(Keyed("eepError", std::to_string(d.eepError)));
    lines.push_back(Keyed("eepDetected", std::to_string(d.eepDetected)));
    lines.push_back(HexCount("eepWriteCount", d.eepWriteCount));
    lines.push_back(HexCount("eepTimeOuts", d.eepTimeOuts));
    lines.push_back(HexCount("eepCrossAccessReadCount", d.eepCrossAccessReadCount));
    lines.push_back(HexCount("eepCrossAccessWriteCount", d.eepCrossAccessWriteCount));
    // These three keys come after their "=", as the device's own listing has them.
    lines.push_back("=invalidTgmCount<0x" + common::HexDigits(d.invalidTgmCount, 4) + ">");
    lines.push_back("=invalidTgmCmd<0x" + common::HexDigits(d.invalidTgmCmd, 4) + ">");
    lines.push_back("=invalidTgmSubCmd<0x" + common::HexDigits(d.invalidTgmSubCmd, 4) + ">");
    return lines;
}

std::vector<std::string> DiagnosticsDumpLines(link::Odi& odi, const DiagDumpInfo& info) {
    const std::string rule(kDumpRuleWidth, '-');
    std::vector<std::string> lines{"", rule};
    lines.push_back(Keyed("TempFolder", info.tempFolder));
    lines.push_back(Keyed("DataFolder", info.dataFolder));
    lines.push_back(Keyed("LoggerFolder", info.loggerFolder));
    lines.push_back(Keyed("EventFolder", info.eventFolder));
    lines.push_back(Keyed("ReportFolder", info.reportFolder));
    lines.push_back(Keyed("LastDataFile", info.lastDataFile));
    lines.push_back(Keyed("PreferredDeviceID", info.preferredDeviceId));
    lines.push_back(Keyed("CurrentDeviceID", info.currentDeviceId));
    std::string pages;
    for (int page : info.subWindowPages) {
        pages += common::HexDigits(static_cast<uint32_t>(page) & 0xFF, 2);
    }
    lines.push_back(Keyed("SubWindowBackup", pages));

    link::DIAG_DATA diag;
    if (odi.Connected()) {
        lines.push_back(Keyed("usbDeviceSerialNumber", odi.OdiSerialNo()));
        for (int slot = 0; slot < kDumpSlots; ++slot) {
            // A failed read leaves the link down; the other slots show zeros.
            const link::CARD_DATA card = odi.Connected()
                                             ? link::CardInfo(odi, static_cast<uint16_t>(slot))
                                             : link::CARD_DATA{};
            lines.push_back(SlotDumpLine(slot, card));
        }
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
        playSound(common::SND_KEY);
    }
}

bool AskAccessWord(const AccessWord& word, const MaskedInputFn& input,
                   const std::function<void(int)>& playSound) {
    if (playSound) {
        playSound(common::SND_SONAR);
    }
    if (!input) {
        return false;
    }
    std::string answer;
    const bool confirmed = input(kAccessWordCaption, kAccessWordPrompt, answer);
    const bool matches = confirmed && word.Matches(answer);
    answer.assign(answer.size(), '\0');
    return matches;
}

}  // namespace mzt::shell
