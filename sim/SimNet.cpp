/*
 * Simulates the communication sub-module. It keeps a 256-byte configuration record, edited in a
 * working copy and stored by commit, and a 256-byte NVR in eight 32-byte blocks. The module clock
 * is kept as a base second plus the device time at which it was set, and the status block reports
 * that clock in BCD. The civil-time helpers convert between calendar fields and Unix seconds for
 * ClockSet and StatusBlock. NetControl can copy data from the committed record back into the
 * working one.
 */
#include "sim/SimNet.h"

#include <algorithm>

#include "sim/SimController.h"

namespace mzt::sim {

namespace {
// NVR codes 80..87 read and 88..95 write block code minus base; 16 announces and 17 wipes.
constexpr uint8_t kNvrRead = 80;
constexpr uint8_t kNvrWrite = 88;
constexpr uint8_t kNvrAnnounce = 16;
constexpr uint8_t kNvrKill = 17;
constexpr size_t kNvrBlock = 32;
// Byte 0 of the working record must hold this value for a commit to be stored.
constexpr uint8_t kPlausible = 0xA5;

// Packs a value 0..99 as two BCD digits, so 59 becomes 0x59.
uint8_t Bcd(int v) {
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}
int FromBcd(uint8_t v) {
    return (v >> 4) * 10 + (v & 0x0F);
}

void PutAddress(Bytes& r, size_t at, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    r[at] = static_cast<char>(a);
    r[at + 1] = static_cast<char>(b);
    r[at + 2] = static_cast<char>(c);
    r[at + 3] = static_cast<char>(d);
}
// Ports are stored low byte first: 30303 is 0x765F and goes in as 0x5F, 0x76.
void PutPort(Bytes& r, size_t at, uint16_t port) {
    r[at] = static_cast<char>(port & 0xFF);
    r[at + 1] = static_cast<char>(port >> 8);
}
}  // namespace

int64_t SimCivilToSeconds(int y, int m, int d, int hh, int mm, int ss) {
    // Days from 1970-01-01 in the proleptic Gregorian calendar.
    y -= m <= 2 ? 1 : 0;
    // Moving January and February to the end of the previous year puts the leap day last, so
    // day-of-year needs no leap test, and 719468 shifts the day count from the cycle origin to the
    // epoch. At the epoch itself y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and days
    // comes out as 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + hh * 3600 + mm * 60 + ss;
}

SimCivil SimSecondsToCivil(int64_t s) {
    // Division truncates toward zero, so a negative remainder is moved into 0..86399 with the day
    // pulled back by one: -1 gives the previous day at 23:59:59.
    int64_t days = s / 86400;
    int64_t rest = s % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    SimCivil c{};
    c.hour = static_cast<int>(rest / 3600);
    c.minute = static_cast<int>(rest / 60 % 60);
    c.second = static_cast<int>(rest % 60);
    // Day 0 maps to 4 with 0 as Sunday, and adding 11 keeps the result non-negative for negative
    // days.
    c.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // This inverts the conversion above. Era and day-of-era give the year of the era with its leap
    // corrections, and mp counts months from March. January and February then move back into the
    // following calendar year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = static_cast<int>(yoe + era * 400 + (c.month <= 2 ? 1 : 0));
    return c;
}

SimNet::SimNet(SimController& device) : device_(device) {
    Bytes& r = record;
    // Fields by offset: the plausibility byte, a flags byte, five ports at 2..11, nine four-byte
    // addresses at 12..47, a name at 49, NUL-separated SMTP strings from 65, 0xFF padding from 192
    // and six bytes at 250.
    r.assign(kRecordSize, '\0');
    r[0] = static_cast<char>(kPlausible);
    r[1] = 0x20;  // configuration valid, DHCP off
    PutPort(r, 2, 30303);
    PutPort(r, 4, 127);
    PutPort(r, 6, 123);
    PutPort(r, 8, 10001);
    PutPort(r, 10, 10002);
    PutAddress(r, 12, 192, 168, 0, 1);
    PutAddress(r, 16, 192, 168, 0, 10);
    PutAddress(r, 20, 255, 255, 255, 0);
    PutAddress(r, 24, 192, 168, 0, 1);
    PutAddress(r, 28, 192, 168, 0, 1);
    PutAddress(r, 32, 0, 0, 0, 0);
    PutAddress(r, 36, 192, 168, 0, 10);
    PutAddress(r, 40, 255, 255, 255, 0);
    PutAddress(r, 44, 192, 168, 0, 20);
    r[48] = 16;
    r.replace(49, 12, "KESTRANE7710");
    const std::string smtp = Bytes("kmc7710@example.com") + '\0' + "service@example.com" + '\0' +
                             "KMC7710 alarm" + '\0' + "mail.example.com" + '\0' + "kmc" + '\0' +
                             "demo" + '\0';
    r.replace(65, smtp.size(), smtp);
    std::fill(r.begin() + 192, r.begin() + 250, '\xFF');
    r.replace(250, 6, Bytes("\x00\x1A\x2B\x3C\x4D\x5E", 6));
    // The committed copy starts equal to the working record, so NetControl action 3 before any
    // commit restores these defaults.
    committed = record;
    nvr.fill(0);
    // Only the first 16 NVR bytes get a pattern; the rest stays 0.
    for (size_t i = 0; i < 16; ++i) {
        nvr[i] = static_cast<uint8_t>(0x30 + i);
    }
    clockBaseS_ = SimCivilToSeconds(2026, 3, 18, 12, 0, 0);
    clockSetAtMs_ = device_.Clock().NowMs();
}

uint16_t SimNet::BroadcastPort() const {
    return static_cast<uint16_t>(static_cast<uint8_t>(record[2]) |
                                 (static_cast<uint8_t>(record[3]) << 8));
}

void SimNet::SetBroadcastPort(uint16_t port) {
    PutPort(record, 2, port);
    PutPort(committed, 2, port);
}

// Only whole seconds elapsed since the last set are added, and nowMs is expected not to lie before
// that set time.
int64_t SimNet::ClockSeconds(uint64_t nowMs) const {
    return clockBaseS_ + static_cast<int64_t>((nowMs - clockSetAtMs_) / 1000);
}

void SimNet::SetClock(int64_t seconds, uint64_t nowMs) {
    clockBaseS_ = seconds;
    clockSetAtMs_ = nowMs;
    neverSynchronised = false;
}

uint32_t SimNet::EthernetStatus() const {
    // LinkStatusOK, mnInit() done, establishNetworkConnection() done,
    // netFinderStart() done, SocketState CONNECTED.
    uint32_t s = (1u << 1) | (1u << 8) | (1u << 9) | (1u << 11) | (1u << 24);
    // Bit 4 shows a commit that NetCmd0C has not yet cleared.
    if (configEvent) {
        s |= 1u << 4;
    }
    return s;
}

Bytes SimNet::StatusBlock(uint64_t nowMs) const {
    Bytes b;
    PlPutByte(b, 0x04);  // Ethernet part present
    PlPutByte(b, nvrLost ? 0x01 : 0x00);
    PlPutByte(b, configEvent ? 0x20 : 0x00);
    PlPutLong(b, EthernetStatus());
    const uint32_t up = static_cast<uint32_t>(device_.UpMs(nowMs) / 1000);
    PlPutLong(b, up);
    // The second counter trails the uptime by five seconds and stays at 0 through the first five.
    PlPutLong(b, up > 5 ? up - 5 : 0);
    PlPutWord(b, 0);
    PlPutByte(b, neverSynchronised ? 0xC0 : 0x00);
    PlPutByte(b, 0x00);  // debug
    const SimCivil c = SimSecondsToCivil(ClockSeconds(nowMs));
    PlPutByte(b, Bcd(c.second));
    PlPutByte(b, Bcd(c.minute));
    PlPutByte(b, Bcd(c.hour));
    // The weekday goes out as a plain number, not BCD, and the year as two digits past 2000.
    PlPutByte(b, static_cast<uint32_t>(c.weekday));
    PlPutByte(b, Bcd(c.day));
    PlPutByte(b, Bcd(c.month));
    PlPutByte(b, Bcd(c.year - 2000));
    PlPutByte(b, 0x00);
    PlPutWord(b, 3012);  // battery mV
    PlPutByte(b, 0);     // Ethernet errors
    PlPutByte(b, 0x80);  // calibration
    PlPutByte(b, 3);     // resets
    PlPutByte(b, 1);
    PlPutByte(b, 1);
    return b;
}

void SimNet::Register(SimCommandTable& t) {
    t.Add(0x09, 0x0001, "NetNvr", 2, [this](SimFields& in, const SimContext&) {
        const uint32_t code = in.U8("code");
        const uint32_t length = in.U8("length");
        const Bytes data = in.Fixed("data", length);
        // Every code needs exactly length data bytes, even the codes that use none.
        if (data.size() != length) {
            return SimReply::Refuse();
        }
        if (code >= kNvrRead && code < kNvrRead + 8) {
            Bytes b;
            PlPutByte(b, nvrLost ? 1 : 0);
            // Code 82 reads block 2 at offset 64, and eight blocks of 32 cover the whole NVR.
            const size_t at = (code - kNvrRead) * kNvrBlock;
            b.append(reinterpret_cast<const char*>(nvr.data() + at), kNvrBlock);
            return SimReply::Ack(b);
        }
        if (code >= kNvrWrite && code < kNvrWrite + 8 && length <= kNvrBlock) {
            const size_t at = (code - kNvrWrite) * kNvrBlock;
            // A shorter write fills the start of the block and leaves its tail as it was.
            std::copy(data.begin(), data.end(), nvr.begin() + static_cast<ptrdiff_t>(at));
            nvrLost = false;
            return SimReply::Ack();
        }
        if (code == kNvrAnnounce) {
            ++announces;
            return SimReply::Ack();
        }
        if (code == kNvrKill) {
            nvr.fill(0xFF);
            nvrLost = true;
            return SimReply::Ack();
        }
        return SimReply::Refuse();
    });
    t.Add(0x09, 0x0002, "NetInfoRead", 0,
          [this](SimFields&, const SimContext&) { return SimReply::Ack(version); });
    t.Add(0x09, 0x0004, "NetStateRead", 0,
          [this](SimFields&, const SimContext&) { return SimReply::Ack(stateText); });
    t.Add(0x09, 0x0008, "NetVersion", 0,
          [this](SimFields&, const SimContext&) { return SimReply::Ack(version); });
    t.Add(0x09, 0x000B, "ClockSet", 8, [this](SimFields& in, const SimContext& ctx) {
        const Bytes s = in.Text("stamp");
        if (s.size() != 7) {
            return SimReply::Refuse();
        }
        const auto u = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
        // Byte 3 is skipped. The masks drop the bits above each field's digits before decoding,
        // and day is only checked against 1..31.
        const int sec = FromBcd(u(0) & 0x7F), min = FromBcd(u(1) & 0x7F);
        const int hour = FromBcd(u(2) & 0x3F), day = FromBcd(u(4) & 0x3F);
        const int month = FromBcd(u(5) & 0x1F), year = 2000 + FromBcd(u(6));
        if (sec > 59 || min > 59 || hour > 23 || day < 1 || day > 31 || month < 1 || month > 12) {
            return SimReply::Refuse();
        }
        SetClock(SimCivilToSeconds(year, month, day, hour, min, sec), ctx.nowMs);
        return SimReply::Ack();
    });
    t.Add(0x09, 0x000C, "NetCmd0C", 0, [this](SimFields&, const SimContext&) {
        configEvent = false;
        return SimReply::Ack();
    });
    t.Add(0x09, 0x0014, "NetCfgRead", 4, [this](SimFields& in, const SimContext&) {
        const uint32_t offset = in.U16("offset");
        const uint32_t count = in.U16("count");
        if (offset >= kRecordSize) {
            return SimReply::Refuse();
        }
        // The length is clipped to the end of the record: offset 250 with count 10 returns 6
        // bytes.
        return SimReply::Ack(record.substr(offset, std::min<size_t>(count, kRecordSize - offset)));
    });
    t.Add(0x09, 0x0015, "NetCfgWrite", 2, [this](SimFields& in, const SimContext&) {
        const uint32_t offset = in.U16("offset");
        const Bytes data = in.Rest("data");
        // Only the working record is changed here; NetCfgCommit is what copies it into committed.
        if (offset + data.size() > kRecordSize) {
            return SimReply::Refuse();
        }
        record.replace(offset, data.size(), data);
        return SimReply::Ack();
    });
    t.MarkSecret(0x09, 0x0015);
    t.Add(0x09, 0x0016, "NetCfgCommit", 0, [this](SimFields&, const SimContext&) {
        Bytes b;
        // A record without its plausibility byte is not stored.
        if (static_cast<uint8_t>(record[0]) != kPlausible) {
            // Reply byte 2 means the commit was refused, and 1 means it was stored.
            PlPutByte(b, 2);
            return SimReply::Ack(b);
        }
        committed = record;
        ++commits;
        configEvent = true;
        PlPutByte(b, 1);
        return SimReply::Ack(b);
    });
    t.Add(0x09, 0x0017, "NetSmtpTrigger", 0,
          [](SimFields&, const SimContext&) { return SimReply::Ack(); });
    t.Add(0x09, 0x001A, "NetControl", 2, [this](SimFields& in, const SimContext&) {
        const uint32_t action = in.U16("action");
        if (action < 1 || action > 6) {
            return SimReply::Refuse();
        }
        actions.push_back(static_cast<uint16_t>(action));
        // Action 3 discards uncommitted edits to the working record.
        if (action == 3) {
            record = committed;
        }
        // A reset or a restart of the IP stack brings the stored static
        // address and mask into use when DHCP is off.
        if ((action == 1 || action == 2) && (static_cast<uint8_t>(committed[1]) & 0x40) == 0) {
            // Bit 0x40 of flags byte 1 clear means DHCP is off. In that case the static address
            // and mask at 36 and 40 replace the ones at 16 and 20.
            record.replace(16, 4, committed.substr(36, 4));
            record.replace(20, 4, committed.substr(40, 4));
        }
        return SimReply::Ack();
    });
    t.Add(0x09, 0x001B, "NetCmd1B", 0, [this](SimFields&, const SimContext&) {
        ++broadcastsSent;
        return SimReply::Ack();
    });
    t.Add(0x09, 0x001D, "NetCmd1D", 0, [this](SimFields&, const SimContext&) {
        Bytes b;
        PlPutLong(b, broadcastsSent);
        // The port is a constant here, not BroadcastPort().
        PlPutWord(b, 30303);
        return SimReply::Ack(b);
    });
    t.Add(0x09, 0x0020, "NetEventList", 0, [this](SimFields&, const SimContext&) {
        Bytes b;
        PlPutWord(b, static_cast<uint32_t>(loggerEvents.size()));
        for (uint32_t e : loggerEvents) {
            PlPutLong(b, e);
        }
        return SimReply::Ack(b);
    });
}

}  // namespace mzt::sim
