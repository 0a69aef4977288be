/*
 * Wraps commands of the probe (0x00), system (0x06), control (0x0A), relay (0x0F), memory (0x44)
 * and 0xC0 groups as payload builders around OdiTransact, SendWrite and ReadRecord. It also
 * converts calendar times into fractional days counted from 1899-12-30, the value SdcFormatTime
 * sends as a double. It decodes signal values too, for a lenient read and for a checked read that
 * fails on a short answer. The PIN write comes with a COM log rule that hides its whole request.
 */
#include "link/CommandsSystem.h"

#include <chrono>
#include <ctime>

#include "link/RecordRead.h"

namespace mzt::link {

namespace {

constexpr uint8_t kCmdProbe = 0x00;
constexpr uint8_t kCmdSys = 0x06;
constexpr uint8_t kCmdCtl = 0x0A;
constexpr uint8_t kCmdRelay = 0x0F;
constexpr uint8_t kCmdMem = 0x44;
constexpr uint8_t kCmdC0 = 0xC0;

}  // namespace

// Always yields exactly `count` values. Only SignalReadAll first checks that the payload holds 4
// bytes per value.
std::vector<uint32_t> DecodeSignalValues(std::string_view payload, size_t count) {
    PlReader r(payload);
    std::vector<uint32_t> values(count);
    for (uint32_t& v : values) {
        v = r.PlGetUInt(4);
    }
    return values;
}

double DaysSince1899(int year, int month, int day, int hour, int minute, int second,
                     int millisecond) {
    using namespace std::chrono;
    const sys_days date =
        year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                       std::chrono::day{static_cast<unsigned>(day)}};
    // Day 0 is 1899-12-30. Example: 1900-01-01 12:00:00.000 gives 2 days plus 43,200,000 /
    // 86,400,000, so 2.5.
    constexpr sys_days kEpoch = year_month_day{std::chrono::year{1899}, December, 30d};
    const double days = static_cast<double>((date - kEpoch).count());
    const double ms = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond;
    return days + ms / 86400000.0;
}

double LocalDaysSince1899Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The milliseconds come from the system clock's count since its epoch, because std::tm has no
    // field for them.
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) {
        // If the conversion fails, all fields are zero: year 1900, month 1, day 0, which
        // year_month_day turns into 1899-12-31, so the result is 1 plus the milliseconds part.
        local = std::tm{};
    }
    return DaysSince1899(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec, ms);
}

uint32_t DevProbe(Odi& odi) {
    // Returns the first U16 of the probe answer.
    return PlFirstUInt(odi.OdiTransact(kCmdProbe, 0x0000), 2);
}

Reply<SYST_DATA> SysRead(Odi& odi) {
    return ReadRecord<SYST_DATA>(odi, kCmdSys, 0x0000);
}

WriteStatus SysSetNickName(Odi& odi, std::string_view nickname) {
    Bytes req;
    PlPutText(req, nickname);
    return SendWrite(odi, kCmdSys, 0x0002, req);
}

WriteStatus SysResetTiming(Odi& odi) {
    return SendWrite(odi, kCmdSys, 0x0005);
}

Reply<DIAG_DATA> SysDiagText(Odi& odi) {
    return ReadRecord<DIAG_DATA>(odi, kCmdSys, 0x0006);
}

WriteStatus CtlPrepare(Odi& odi) {
    return SendWrite(odi, kCmdCtl, 0x0002);
}

WriteStatus CtlReset(Odi& odi) {
    return SendWrite(odi, kCmdCtl, 0x0003);
}

WriteStatus CtlIdentify(Odi& odi, uint16_t durationMs) {
    return SendWrite(odi, kCmdCtl, 0x0005, PlWordBytes(durationMs));
}

WriteStatus CtlFactoryDefault(Odi& odi) {
    // The header tries are raised to 50 before the write, in the same way the SD card header asks
    // callers to do before long device operations.
    odi.OdiSetHeaderTries(50);
    return SendWrite(odi, kCmdCtl, 0x0006);
}

Reply<RELY_DATA> RelayRead(Odi& odi) {
    return ReadRecord<RELY_DATA>(odi, kCmdRelay, 0x0000);
}

WriteStatus PreRestart(Odi& odi) {
    return SendWrite(odi, kCmdRelay, 0x00D7);
}

Bytes MemRead(Odi& odi, uint32_t address, uint16_t count) {
    Bytes req;
    PlPutLong(req, address);
    PlPutWord(req, count);
    return odi.OdiTransact(kCmdMem, 0x0004, req);
}

uint8_t MemReadByte(Odi& odi, uint32_t address) {
    const Bytes answer = MemRead(odi, address, 1);
    // An empty answer gives 0, which looks the same as a real 0 byte.
    return answer.empty() ? 0 : static_cast<uint8_t>(answer[0]);
}

WriteStatus SysMaintenance(Odi& odi, bool on) {
    Bytes req;
    // The payload is two bytes: the on flag, then a 0 byte.
    PlPutByte(req, on ? 1 : 0);
    PlPutByte(req, 0);
    return SendWrite(odi, kCmdC0, 0x0003, req);
}

Reply<PIN_STATE> PinState(Odi& odi) {
    return ReadRecord<PIN_STATE>(odi, kCmdC0, 0x0024);
}

WriteStatus PinSet(Odi& odi, uint16_t which, uint16_t pin) {
    Bytes req;
    PlPutWord(req, which);
    PlPutWord(req, pin);
    return SendWrite(odi, kCmdC0, 0x0025, req);
}

OdiRedactionRule PinSetSecret() {
    return {kCmdC0, 0x0025, [](bool response, std::string_view) {
                using Ranges = std::vector<std::pair<size_t, size_t>>;
                // In the request, every byte from 0 to the end is secret, so the whole PIN write
                // is hidden from the log; the answer is logged as is.
                return response ? Ranges{} : Ranges{{0, SIZE_MAX}};
            }};
}

WriteStatus SdcFormatTime(Odi& odi, double daysSince1899) {
    Bytes req;
    // The day count travels as a double; see DaysSince1899 for how it is counted.
    PlPutDouble(req, daysSince1899);
    return SendWrite(odi, kCmdC0, 0x003B, req);
}

WriteStatus SdcFormatTime(Odi& odi) {
    return SdcFormatTime(odi, LocalDaysSince1899Now());
}

Reply<CARD_DATA> CardInfo(Odi& odi, uint16_t slot) {
    return ReadRecord<CARD_DATA>(odi, kCmdC0, 0x003E, PlWordBytes(slot));
}

Reply<FBUS_ENABLE> FBusEnableRead(Odi& odi) {
    return ReadRecord<FBUS_ENABLE>(odi, kCmdC0, 0x0045);
}

Reply<FBUS_IDENTITY> FBusIdentityRead(Odi& odi) {
    // Uses the same sub-command as FBusEnableRead; the same answer is decoded as a different
    // record.
    return ReadRecord<FBUS_IDENTITY>(odi, kCmdC0, 0x0045);
}

WriteStatus FBusEnableSet(Odi& odi, bool enable) {
    Bytes req;
    PlPutByte(req, enable ? 1 : 0);
    return SendWrite(odi, kCmdC0, 0x0046, req);
}

Bytes FBusDiag(Odi& odi) {
    return odi.OdiTransact(kCmdC0, 0x0048);
}

Bytes BlockRead(Odi& odi, uint16_t block) {
    return odi.OdiTransact(kCmdC0, 0x005A, PlWordBytes(block));
}

Reply<STAT_DATA> SysStatus(Odi& odi) {
    return ReadRecord<STAT_DATA>(odi, kCmdC0, 0x005C);
}

std::vector<uint32_t> SignalRead(Odi& odi, const std::vector<uint32_t>& codes) {
    Bytes req;
    req.reserve(codes.size() * 4);
    // Each code goes out as a U32, and the answer is expected to hold one U32 per code, in the
    // same order.
    for (uint32_t code : codes) {
        PlPutLong(req, code);
    }
    return DecodeSignalValues(odi.OdiTransact(kCmdC0, 0x00A3, req), codes.size());
}

std::optional<std::vector<uint32_t>> SignalReadAll(Odi& odi, const std::vector<uint32_t>& codes) {
    Bytes req;
    req.reserve(codes.size() * 4);
    for (uint32_t code : codes) {
        PlPutLong(req, code);
    }
    const Bytes answer = odi.OdiTransact(kCmdC0, 0x00A3, req);
    // Example: 3 codes need at least 12 answer bytes; fewer bytes, or a failed result, give
    // nullopt instead of partly read values.
    if (odi.OdiLastResult() != kOdiOk || answer.size() < codes.size() * 4) {
        return std::nullopt;
    }
    return DecodeSignalValues(answer, codes.size());
}

uint32_t KeyMaskRead(Odi& odi) {
    // Only the first answer byte is the key mask.
    return PlFirstUInt(odi.OdiTransact(kCmdC0, 0x00C0), 1);
}

WriteStatus KeyMaskSet(Odi& odi, uint8_t mask) {
    Bytes req;
    PlPutByte(req, mask);
    return SendWrite(odi, kCmdC0, 0x00C1, req);
}

WriteStatus LabelWrite(Odi& odi, uint16_t index, std::string_view label) {
    Bytes req;
    PlPutWord(req, index);
    // The label is cut or padded with spaces to kLabelSize, unlike the zero padding used for LCD
    // pages and clock stamps.
    req.append(PlFit(std::string(label), kLabelSize, ' '));
    return SendWrite(odi, kCmdC0, 0x00E3, req);
}

std::string LabelRead(Odi& odi, uint16_t index) {
    const Bytes answer = odi.OdiTransact(kCmdC0, 0x00E4, PlWordBytes(index));
    PlReader r(answer);
    return PlCleanedLabel(r);
}

Reply<INPUT_STATE> InputState(Odi& odi) {
    return ReadRecord<INPUT_STATE>(odi, kCmdC0, 0x00E6);
}

}  // namespace mzt::link
