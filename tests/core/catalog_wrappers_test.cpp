// Command wrappers over a scripted link: the request every wrapper sends,
// the list reads that ask again, and the edge cases of the answers.
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "link/Commands.h"
#include "tests/core/catalog_test_support.h"

namespace {

using namespace mzt::link;
using catalog_test::Hex;
using catalog_test::RequestFrame;
using catalog_test::Rig;

// A wrapper call of the table: a read, or a write that tells how it went.
struct Call {
    // Every row has this member. EveryWrapperSendsItsRequest calls only this one, so a wrapper's
    // return value never matters there.
    std::function<void(Odi&)> run;
    // Empty for any wrapper that returns something other than WriteStatus. WritesTellHowTheyWent
    // skips those rows by testing this member.
    std::function<WriteStatus(Odi&)> write;  // set for a wrapper that writes

    // Left implicit so that each brace-initialised row of RequestCases can hold a bare lambda. The
    // choice between the two members is made at compile time from what the lambda returns when
    // called with an Odi&.
    template <class F>
    Call(F f) {  // NOLINT(google-explicit-constructor): the table's lambdas
        // A lambda that returns WriteStatus fills both members. Any other lambda, whether it
        // returns void, a record or a number, fills only run.
        if constexpr (std::is_same_v<std::invoke_result_t<F, Odi&>, WriteStatus>) {
            write = f;
            run = [f](Odi& o) { (void)f(o); };  // its status is checked in WritesTellHowTheyWent
        } else {
            // std::function<void(Odi&)> accepts a callable with any return type and drops its
            // result. A read lambda returning a record can therefore be stored here unchanged.
            run = f;
        }
    }
};

// One row of the request table. The name feeds SCOPED_TRACE. command and sub are handed to
// RequestFrame together with the decoded payload plus its zero tail, and that frame must equal the
// single frame the wrapper wrote.
struct RequestCase {
    const char* name;
    Call call;
    // The request's command byte. Rig::Ack answers it with command + 0x80, and Rig::Refuse answers
    // with this same value.
    uint8_t command;
    uint16_t sub;
    const char* payload;  // hexadecimal
    // For example, LmtsWrite's label goes out as the length byte 0x20, the 4 bytes of "Pump" and
    // 28 zero bytes, which fill the 32 label bytes.
    size_t zeroTail = 0;  // zero bytes after `payload`
};

// Each sent field has a distinct value, so the expected LmtsWrite payload pins both its place and
// its width. Index 5 gives "05 00", typ -1 gives one byte FF, src gives "00 00 01 40", and limitA
// -1000 gives "18 FC FF FF". Then come hystA, limitB and hystB as 32-bit values, and inc, dec and
// max as 16-bit values, all little-endian.
LMTS_CNL SampleLmtsChannel() {
    LMTS_CNL c;
    c.typ = -1;
    c.src = 0x40010000;
    c.limitA = -1000;
    c.hystA = 10;
    c.limitB = 2000;
    c.hystB = 20;
    c.inc = 10;
    c.dec = 11;
    c.max = 100;
    c.label = "Pump";
    // Live and derived fields: never sent.
    c.value = 0x11111111;
    // These patterns would show up as runs of 11 or 22 bytes if any of these fields reached the
    // request. The expected LmtsWrite payload contains neither.
    c.a0 = c.a1 = c.b0 = c.b1 = 0x22222222;
    c.count = 7;
    c.diagnosis = 0x40;
    return c;
}

// Traced into the LmuxWrite row: index 2, typ 2, prio 3 and rel 7 each take two bytes. relT1 36000
// is 0x8CA0, sent as "A0 8C". relT2 and relCnt follow, then the label length 0x20 and "GW1", with
// 29 zero bytes completing the 32-byte label.
LMUX_CNL SampleLmuxChannel() {
    LMUX_CNL c;
    c.typ = 2;
    c.prio = 3;
    c.rel = 7;
    c.relT1 = 36000;
    c.relT2 = 5;
    c.relCnt = 100;
    c.label = "GW1";
    c.state = 0xA5;  // never sent
    c.ready = 1;     // never sent
    return c;
}

// maximumPoints says 3 while currentPoints holds one 8-byte point. The expected CharWrite request
// carries that point followed by 16 zero bytes, and the two together fill 24 bytes, which is three
// points of 8 bytes.
CHAR_DATA ThreePointLine() {
    CHAR_DATA line;
    line.code = 4800;
    line.maximumPoints = 3;
    line.pointsInUse = 1;
    // Two little-endian 32-bit values, 10 and -10.
    line.currentPoints = Hex("0A 00 00 00 F6 FF FF FF");
    return line;
}

// A function-local static, built on the first call and shared by both request tests through the
// returned reference. Multi-byte arguments appear little-endian in the expected payloads. For
// example, CtlIdentify's 4000 is 0x0FA0, giving "A0 0F", and ParmRead's 3815 is 0x0EE7, giving "E7
// 0E".
const std::vector<RequestCase>& RequestCases() {
    static const std::vector<RequestCase> cases = {
        // system and control
        {"DevProbe", [](Odi& o) { DevProbe(o); }, 0x00, 0x0000, ""},
        {"SysRead", [](Odi& o) { SysRead(o); }, 0x06, 0x0000, ""},
        {"SysSetNickName", [](Odi& o) { return SysSetNickName(o, "Pump 7"); }, 0x06, 0x0002,
         "06 50 75 6D 70 20 37"},
        {"SysResetTiming", [](Odi& o) { return SysResetTiming(o); }, 0x06, 0x0005, ""},
        {"SysDiagText", [](Odi& o) { SysDiagText(o); }, 0x06, 0x0006, ""},
        {"CtlPrepare", [](Odi& o) { return CtlPrepare(o); }, 0x0A, 0x0002, ""},
        {"CtlReset", [](Odi& o) { return CtlReset(o); }, 0x0A, 0x0003, ""},
        {"CtlIdentify", [](Odi& o) { return CtlIdentify(o, 4000); }, 0x0A, 0x0005, "A0 0F"},
        {"CtlFactoryDefault", [](Odi& o) { return CtlFactoryDefault(o); }, 0x0A, 0x0006, ""},
        {"RelayRead", [](Odi& o) { RelayRead(o); }, 0x0F, 0x0000, ""},
        {"PreRestart", [](Odi& o) { return PreRestart(o); }, 0x0F, 0x00D7, ""},
        {"MemRead", [](Odi& o) { MemRead(o, 0x403FFF, 1); }, 0x44, 0x0004, "FF 3F 40 00 01 00"},
        {"MemReadByte", [](Odi& o) { MemReadByte(o, 0x403D04); }, 0x44, 0x0004,
         "04 3D 40 00 01 00"},
        {"SysMaintenance on", [](Odi& o) { return SysMaintenance(o, true); }, 0xC0, 0x0003,
         "01 00"},
        {"SysMaintenance off", [](Odi& o) { return SysMaintenance(o, false); }, 0xC0, 0x0003,
         "00 00"},
        {"PinState", [](Odi& o) { PinState(o); }, 0xC0, 0x0024, ""},
        {"PinSet", [](Odi& o) { return PinSet(o, kPinOem, 1234); }, 0xC0, 0x0025, "02 00 D2 04"},
        {"SdcFormatTime", [](Odi& o) { return SdcFormatTime(o, 46000.5); }, 0xC0, 0x003B,
         "00 00 00 00 10 76 E6 40"},
        {"CardInfo", [](Odi& o) { CardInfo(o, 15); }, 0xC0, 0x003E, "0F 00"},
        {"FBusEnableRead", [](Odi& o) { FBusEnableRead(o); }, 0xC0, 0x0045, ""},
        {"FBusEnableSet on", [](Odi& o) { return FBusEnableSet(o, true); }, 0xC0, 0x0046, "01"},
        {"FBusEnableSet off", [](Odi& o) { return FBusEnableSet(o, false); }, 0xC0, 0x0046, "00"},
        {"FBusDiag", [](Odi& o) { FBusDiag(o); }, 0xC0, 0x0048, ""},
        {"BlockRead", [](Odi& o) { BlockRead(o, 16); }, 0xC0, 0x005A, "10 00"},
        {"SysStatus", [](Odi& o) { SysStatus(o); }, 0xC0, 0x005C, ""},
        {"SignalRead",
         [](Odi& o) {
             // Each requested code goes out as a little-endian 32-bit value, in the order given.
             SignalRead(o, {0x40010000, 0xFFFFFFFF});
         },
         0xC0, 0x00A3, "00 00 01 40 FF FF FF FF"},
        {"KeyMaskRead", [](Odi& o) { KeyMaskRead(o); }, 0xC0, 0x00C0, ""},
        {"KeyMaskSet", [](Odi& o) { return KeyMaskSet(o, 0x15); }, 0xC0, 0x00C1, "15"},
        {"LabelWrite", [](Odi& o) { return LabelWrite(o, 3, "Speed     "); }, 0xC0, 0x00E3,
         "03 00 53 70 65 65 64 20 20 20 20 20"},
        {"LabelWrite short", [](Odi& o) { return LabelWrite(o, 0, "ABC"); }, 0xC0, 0x00E3,
         "00 00 41 42 43 20 20 20 20 20 20 20"},
        {"LabelWrite long", [](Odi& o) { return LabelWrite(o, 1, "Clockwise rotation"); }, 0xC0,
         0x00E3, "01 00 43 6C 6F 63 6B 77 69 73 65 20"},
        {"LabelRead", [](Odi& o) { LabelRead(o, 3); }, 0xC0, 0x00E4, "03 00"},
        {"InputState", [](Odi& o) { InputState(o); }, 0xC0, 0x00E6, ""},
        // parameters, characteristic lines, errors, events
        {"ParmCount", [](Odi& o) { ParmCount(o); }, 0x50, 0x0000, ""},
        {"ParmRead", [](Odi& o) { ParmRead(o, 3815); }, 0x50, 0x0001, "E7 0E"},
        {"ParmWrite", [](Odi& o) { ParmWrite(o, 3815, 1, -60); }, 0x50, 0x0002,
         "E7 0E 01 00 C4 FF FF FF"},
        {"ParmWriteAccepted", [](Odi& o) { ParmWriteAccepted(o, 3815, 3, 0); }, 0x50, 0x0002,
         "E7 0E 03 00 00 00 00 00"},
        {"ParmChanged", [](Odi& o) { ParmChanged(o); }, 0x50, 0x0004, ""},
        {"CharCount", [](Odi& o) { CharCount(o); }, 0x51, 0x0000, ""},
        {"CharRead", [](Odi& o) { CharRead(o, 4800); }, 0x51, 0x0001, "C0 12"},
        {"CharWrite two points",
         [](Odi& o) {
             // 4808 goes out as "C8 12". The 16-byte block follows the leading fields unchanged,
             // closing the expected payload.
             CharWrite(o, 4808, kCharKeepPointCount, 3,
                       Hex("00 00 00 80 96 00 00 00 00 00 00 80 00 00 00 80"));
         },
         0x51, 0x0002,
         "C8 12 00 00 FF FF 00 00 00 00 03 00 00 00 00 80 96 00 00 00 00 00 00 80 00 00 00 80"},
        {"CharWrite whole table", [](Odi& o) { CharWrite(o, ThreePointLine(), 1); }, 0x51, 0x0002,
         "C0 12 00 00 01 00 00 00 00 00 01 00 0A 00 00 00 F6 FF FF FF", 16},
        {"CharDefault", [](Odi& o) { return CharDefault(o, 4800); }, 0x51, 0x0003, "C0 12 01 00"},
        {"CharChanged", [](Odi& o) { CharChanged(o); }, 0x51, 0x0004, ""},
        {"ErroCount", [](Odi& o) { ErroCount(o); }, 0x52, 0x0000, ""},
        {"ErroRead", [](Odi& o) { ErroRead(o, 2000); }, 0x52, 0x0001, "D0 07"},
        {"ErroChanged", [](Odi& o) { ErroChanged(o); }, 0x52, 0x0003, ""},
        {"ErroText", [](Odi& o) { ErroText(o, 1104); }, 0x52, 0x0004, "50 04"},
        {"EventWrite",
         [](Odi& o) { return EventWrite(o, kCheckpointEventType, kConfirmationKey, 0); }, 0x53,
         0x0002, "F8 FF FF FF A5 93 6B 2C 00 00 00 00"},
        {"EventChanged", [](Odi& o) { EventChanged(o); }, 0x53, 0x0004, ""},
        // SD card
        {"SdcFormat", [](Odi& o) { SdcFormat(o); }, 0x07, 0x000A, "A5 93 6B 2C"},
        {"SdcFormatState", [](Odi& o) { SdcFormatState(o); }, 0x07, 0x000B, ""},
        {"SdcLogCfgRead", [](Odi& o) { SdcLogCfgRead(o, 5); }, 0x07, 0x000F, "05 00"},
        {"SdcLogCfgWrite", [](Odi& o) { return SdcLogCfgWrite(o, 5, 0x40010000, 0x0102); }, 0x07,
         0x0010, "05 00 00 00 01 40 02 01"},
        {"SdcLogCfgClear", [](Odi& o) { return SdcLogCfgClear(o); }, 0x07, 0x0011, ""},
        {"SdcLogRunning", [](Odi& o) { SdcLogRunning(o); }, 0x07, 0x0015, ""},
        {"SdcLogRun run", [](Odi& o) { return SdcLogRun(o, true); }, 0x07, 0x0016, "01 00"},
        {"SdcLogRun stop", [](Odi& o) { return SdcLogRun(o, false); }, 0x07, 0x0016, "00 00"},
        {"SdcLogCacheReset", [](Odi& o) { return SdcLogCacheReset(o); }, 0x07, 0x001B, ""},
        {"SdcLogCfgMask", [](Odi& o) { SdcLogCfgMask(o); }, 0x07, 0x001F, ""},
        {"SdcLogFlush", [](Odi& o) { return SdcLogFlush(o); }, 0x07, 0x0025, ""},
        {"SdcAdapt", [](Odi& o) { SdcAdapt(o); }, 0x07, 0x002B, "A5 93 6B 2C"},
        {"SdcRead", [](Odi& o) { SdcRead(o, kPartitionDLogB); }, 0x07, 0x0040, "02 00"},
        {"SdcClearPartition", [](Odi& o) { return SdcClearPartition(o, kPartitionDLogA); }, 0x07,
         0x0041, "01 00"},
        {"SdcFind", [](Odi& o) { SdcFind(o, 0, 0x100, 0xFFF, 0x261208, 0x235959); }, 0x07, 0x0042,
         "00 00 00 01 00 00 FF 0F 00 00 08 12 26 00 59 59 23 00"},
        {"SdcInfo", [](Odi& o) { SdcInfo(o); }, 0x07, 0x0043, ""},
        {"SdcBlockRead", [](Odi& o) { SdcBlockRead(o, 0x12345678); }, 0x07, 0x0060, "78 56 34 12"},
        {"SdcHeaderRead", [](Odi& o) { SdcHeaderRead(o); }, 0x07, 0x0060, "00 00 00 00"},
        {"SdcBlockWrite", [](Odi& o) { SdcBlockWrite(o, 0x80, Hex("01 02 03")); }, 0x07, 0x0061,
         "80 00 00 00 01 02 03"},
        // communication sub-module
        {"NetNvr write", [](Odi& o) { NetNvr(o, 89, Hex("11 22")); }, 0x09, 0x0001, "59 02 11 22"},
        {"NetNvr no data", [](Odi& o) { NetNvr(o, 16); }, 0x09, 0x0001, "10 00"},
        {"NetInfoRead", [](Odi& o) { NetInfoRead(o); }, 0x09, 0x0002, ""},
        {"NetStateRead", [](Odi& o) { NetStateRead(o); }, 0x09, 0x0004, ""},
        {"NetVersion", [](Odi& o) { NetVersion(o); }, 0x09, 0x0008, ""},
        {"ClockSet", [](Odi& o) { return ClockSet(o, Hex("56 34 12 06 12 12 26")); }, 0x09, 0x000B,
         "07 56 34 12 06 12 12 26"},
        {"ClockSet short stamp", [](Odi& o) { return ClockSet(o, Hex("56 34")); }, 0x09, 0x000B,
         "07 56 34 00 00 00 00 00"},
        {"NetCmd0C", [](Odi& o) { return NetCmd0C(o); }, 0x09, 0x000C, ""},
        {"NetCfgRead", [](Odi& o) { NetCfgRead(o, 0, 256); }, 0x09, 0x0014, "00 00 00 01"},
        {"NetCfgWrite", [](Odi& o) { return NetCfgWrite(o, 16, Hex("C0 A8")); }, 0x09, 0x0015,
         "10 00 C0 A8"},
        {"NetCfgCommit", [](Odi& o) { NetCfgCommit(o); }, 0x09, 0x0016, ""},
        {"NetControl", [](Odi& o) { return NetControl(o, 5); }, 0x09, 0x001A, "05 00"},
        {"NetCmd1B", [](Odi& o) { return NetCmd1B(o); }, 0x09, 0x001B, ""},
        {"NetCmd1D", [](Odi& o) { NetCmd1D(o); }, 0x09, 0x001D, ""},
        {"NetEventList", [](Odi& o) { NetEventList(o); }, 0x09, 0x0020, ""},
        {"LcdChanged", [](Odi& o) { LcdChanged(o); }, 0x09, 0x0012, ""},
        {"LcdReadMark", [](Odi& o) { return LcdReadMark(o, 1); }, 0x09, 0x0080, "01 00"},
        {"LcdPageRead", [](Odi& o) { LcdPageRead(o, 7); }, 0x09, 0x0082, "00 00 07 00 80 00"},
        {"RawTransact LCD page",
         [](Odi& o) { RawTransact(o, kCmdNet, kNetLcdPage, Hex("00 00 03 00 80 00")); }, 0x09,
         0x0082, "00 00 03 00 80 00"},
        // integrators, limitators, multiplexer
        {"DgrtRead", [](Odi& o) { DgrtRead(o); }, 0x11, 0x0000, ""},
        {"DgrtSet", [](Odi& o) { return DgrtSet(o, 3, 0xFFFFFFFF, 0, 7); }, 0x11, 0x0001,
         "03 00 FF FF FF FF 00 00 00 00 07 00 00 00"},
        {"DgrtFlush", [](Odi& o) { return DgrtFlush(o); }, 0x11, 0x0002, ""},
        {"DgrtAdd", [](Odi& o) { return DgrtAdd(o, 1, 100); }, 0x11, 0x0003, "01 00 64 00 00 00"},
        {"DgrtReload", [](Odi& o) { return DgrtReload(o); }, 0x11, 0x0004, ""},
        {"DgrtSetWeight", [](Odi& o) { return DgrtSetWeight(o, 2, 1000); }, 0x11, 0x0006,
         "02 00 E8 03 00 00"},
        {"DgrtSetPrm", [](Odi& o) { return DgrtSetPrm(o, 31, 0x12345678, 0x9ABCDEF0); }, 0x11,
         0x0007, "1F 00 78 56 34 12 F0 DE BC 9A"},
        {"LmtsRead", [](Odi& o) { LmtsRead(o); }, 0x12, 0x0000, "00 00"},
        {"LmtsWrite", [](Odi& o) { return LmtsWrite(o, 5, SampleLmtsChannel()); }, 0x12, 0x0001,
         "05 00 FF 00 00 01 40 18 FC FF FF 0A 00 00 00 D0 07 00 00 14 00 00 00"
         "0A 00 0B 00 64 00 20 50 75 6D 70",
         28},
        {"LmuxRead", [](Odi& o) { LmuxRead(o); }, 0x14, 0x0000, "00 00"},
        {"LmuxWrite", [](Odi& o) { return LmuxWrite(o, 2, SampleLmuxChannel()); }, 0x14, 0x0001,
         "02 00 02 00 03 00 07 00 A0 8C 05 00 64 00 20 47 57 31", 29},
    };
    return cases;
}

// Each row gets a fresh Rig holding one queued acknowledgement. Answers are therefore empty, but
// only the written frame is compared.
TEST(CatalogRequests, EveryWrapperSendsItsRequest) {
    for (const RequestCase& c : RequestCases()) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Ack(c.command);
        c.call.run(rig.odi);
        // Bytes(0, '\0') is empty, so rows without a zeroTail compare against the hex payload
        // alone.
        const Bytes payload = Hex(c.payload) + Bytes(c.zeroTail, '\0');
        // ASSERT_EQ returns from the whole test function. The first wrapper that writes no frame,
        // or more than one, stops the rows after it from being checked.
        ASSERT_EQ(rig.transport.writes.size(), 1u);
        EXPECT_EQ(rig.transport.writes[0], RequestFrame(c.command, c.sub, payload));
        // An acknowledged answer must leave the link connected, even when its payload is empty.
        EXPECT_TRUE(rig.odi.Connected());
    }
}

// Every wrapper that writes gives the transaction's result: acknowledged,
// refused, or no answer at all.
TEST(CatalogRequests, WritesTellHowTheyWent) {
    // Three fresh rigs are used per writing row, one for each outcome, so that no queued answer
    // leaks from one outcome into the next.
    for (const RequestCase& c : RequestCases()) {
        // Rows whose lambda does not return WriteStatus have an empty write member.
        if (!c.call.write) {
            continue;
        }
        SCOPED_TRACE(c.name);
        Rig acked;
        acked.Ack(c.command);
        // The acknowledgement carries no payload, which is still enough for Ok().
        const WriteStatus ok = c.call.write(acked.odi);
        EXPECT_TRUE(ok.Ok());
        EXPECT_FALSE(ok.Refused());

        Rig refused;
        // A response code equal to the command code, with no 0x80 added, is what counts as a
        // refusal.
        refused.Refuse(c.command);
        const WriteStatus no = c.call.write(refused.odi);
        EXPECT_FALSE(no.Ok());
        EXPECT_TRUE(no.Refused());
        EXPECT_EQ(no.result, kOdiRefused);
        // A refusal is still an answer, so the link stays up. Compare the silent case, where
        // nothing arrives.
        EXPECT_TRUE(refused.odi.Connected());

        // Nothing is queued, so the transaction gets no answer. That reads as neither Ok nor
        // Refused, which keeps silence distinguishable from a refusal.
        Rig silent;
        const WriteStatus none = c.call.write(silent.odi);
        EXPECT_FALSE(none.Ok());
        EXPECT_FALSE(none.Refused());
    }
}

// --- list reads --------------------------------------------------------------

const Bytes kLmtsHeader3 = Hex("03 00 03 00 01 00 00 00 00");  // 3 channels
// Builds one channel as a list answer carries it: typ in the first of five leading bytes, 36 zero
// bytes, then nine bytes in which max is 100 ("64 00") and inc and dec are 10. A length-prefixed
// label follows, so a channel takes 51 bytes plus the label length.
Bytes LmtsChannel(uint8_t typ, std::string_view label) {
    Bytes c = Hex("00 00 00 00 00");
    c[0] = static_cast<char>(typ);
    c += Bytes(36, '\0');                    // value .. b1
    c += Hex("00 00 64 00 0A 00 0A 00 00");  // count, max, inc, dec, diagnosis
    c.push_back(static_cast<char>(label.size()));
    c.append(label);
    return c;
}

// The header announces 3 channels but the first answer brings only 2. The wrapper must ask again
// starting at index 2, and the channels of both answers are merged into one record.
TEST(CatalogListRead, LmtsAsksAgainFromTheFirstChannelMissing) {
    Rig rig;
    rig.Ack(0x12, kLmtsHeader3 + LmtsChannel(1, "A") + LmtsChannel(2, "B"));
    rig.Ack(0x12, kLmtsHeader3 + LmtsChannel(3, "C"));
    const LMTS_DATA d = LmtsRead(rig.odi);
    const auto requests = rig.RequestPayloads();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], Hex("00 00"));
    // The second request names the first channel still missing, as a 16-bit index.
    EXPECT_EQ(requests[1], Hex("02 00"));
    EXPECT_EQ(d.count, 3u);
    EXPECT_EQ(d.channels[0].typ, 1);
    EXPECT_EQ(d.channels[0].label, "A");
    EXPECT_EQ(d.channels[1].label, "B");
    EXPECT_EQ(d.channels[2].typ, 3);
    EXPECT_EQ(d.channels[2].label, "C");
    // 100 comes from the "64 00" bytes that LmtsChannel puts into every channel.
    EXPECT_EQ(d.channels[2].max, 100u);
}

// The 5-byte header announces 2 channels, and each answer brings one 18-byte channel. A channel's
// first byte lands in state and its second in typ, and a length byte of 2 precedes each label.
TEST(CatalogListRead, LmuxAsksAgainWithItsFiveByteHeader) {
    const Bytes header = Hex("02 00 01 00 00");
    const Bytes ch0 = Hex("01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 02 4C 30");
    const Bytes ch1 = Hex("02 02 00 00 00 00 00 00 00 00 00 00 00 00 00 02 4C 31");
    Rig rig;
    rig.Ack(0x14, header + ch0);
    rig.Ack(0x14, header + ch1);
    const LMUX_DATA d = LmuxRead(rig.odi);
    const auto requests = rig.RequestPayloads();
    ASSERT_EQ(requests.size(), 2u);
    // After one channel has arrived, the re-request starts at index 1.
    EXPECT_EQ(requests[1], Hex("01 00"));
    EXPECT_TRUE(d.running);
    EXPECT_EQ(d.channels[0].label, "L0");
    EXPECT_EQ(d.channels[1].state, 2u);
    EXPECT_EQ(d.channels[1].typ, 2);
    EXPECT_EQ(d.channels[1].label, "L1");
}

// In every case the first answer brings 1 of 3 channels and only the second answer changes. Each
// case must end with exactly two requests and a record equal to a default LMTS_DATA.
TEST(CatalogListRead, ReRequestThatFailsOrBringsNoChannelEndsTheReadWithoutAList) {
    // Three channels announced, one received: the part that arrived is not
    // the list, so the read gives none of it.
    struct Case {
        const char* name;
        std::function<void(Rig&)> secondAnswer;
        bool connectedAfter;
        // Compared with the read result that the Reply carries.
        int result;
    };
    const std::vector<Case> cases = {
        {"refused", [](Rig& r) { r.Refuse(0x12); }, true, kOdiRefused},
        {"no answer", [](Rig&) {}, false, kOdiIncomplete},
        {"header only", [](Rig& r) { r.Ack(0x12, kLmtsHeader3); }, true, kShortAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Ack(0x12, kLmtsHeader3 + LmtsChannel(1, "A"));
        c.secondAnswer(rig);
        const Reply<LMTS_DATA> d = LmtsRead(rig.odi);
        // A header-only second answer brings no channel, and it must end the read rather than
        // start a third request.
        EXPECT_EQ(rig.transport.writes.size(), 2u);  // never a third request
        EXPECT_EQ(rig.odi.Connected(), c.connectedAfter);
        EXPECT_EQ(d.read.result, c.result);
        // The one channel that did arrive is dropped as well.
        EXPECT_EQ(d.Record(), LMTS_DATA{});
    }
}

// Both count fields announce 0x14, which is 20. Since 16 channels fill the record, the one answer
// already holds everything kept, and no re-request is made.
TEST(CatalogListRead, CountsAreClampedAndZeroEndsAfterTheHeader) {
    // 20 channels announced, 16 kept; nothing after the header is asked for
    // beyond the channels the record has room for.
    Bytes answer = Hex("14 00 14 00 00 00 00 00 00");
    for (int i = 0; i < 16; ++i) {
        answer += LmtsChannel(static_cast<uint8_t>(i), "x");
    }
    Rig rig;
    rig.Ack(0x12, answer);
    const LMTS_DATA d = LmtsRead(rig.odi);
    EXPECT_EQ(d.count, 16u);
    EXPECT_EQ(d.secondCount, 16u);
    EXPECT_EQ(d.channels[15].typ, 15);
    // No second request follows, even though 20 channels were announced.
    EXPECT_EQ(rig.transport.writes.size(), 1u);

    Rig empty;
    // Count 0 with a 1 in byte 4: this one answer yields no channels and running set.
    empty.Ack(0x12, Hex("00 00 00 00 01 00 00 00 00"));
    const LMTS_DATA none = LmtsRead(empty.odi);
    EXPECT_EQ(none.count, 0u);
    EXPECT_TRUE(none.running);
    EXPECT_EQ(empty.transport.writes.size(), 1u);
}

// --- answers at their edges --------------------------------------------------

TEST(CatalogEdges, RelayGroupOfTwelveKeepsEightAndLaterGroupsStayInPlace) {
    // Each group A entry is a length byte 0x0E (14) followed by 14 bytes: the value i + 1 and 13
    // zero bytes. Group B's entry is a 4-byte sub-payload holding the 16-bit values 33 and 34, and
    // group C's is a 2-byte sub-payload holding 68.
    Bytes p = Hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");  // up to word 7
    p += Hex("0C");  // group A: 12 entries announced
    for (int i = 0; i < 12; ++i) {
        p += Hex("0E");
        p.push_back(static_cast<char>(i + 1));
        p += Bytes(13, '\0');
    }
    p += Hex("01 04 21 00 22 00");  // group B: one entry (33, 34)
    p += Hex("01 02 44 00");        // group C: one value 68
    // Decodes the payload directly, with no link involved.
    const Decoded<RELY_DATA> decoded = Decode<RELY_DATA>(p);
    EXPECT_TRUE(decoded.whole);
    const RELY_DATA& d = decoded.value;
    // Of 12 entries announced, 8 are kept. Entries 9 to 12 must still be consumed, or groups B and
    // C would be read from the wrong offset.
    EXPECT_EQ(d.groupACount, 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(d.groupA[i][0], i + 1);
    }
    EXPECT_EQ(d.groupBCount, 1u);
    EXPECT_EQ(d.groupB[0][0], 33u);
    EXPECT_EQ(d.groupB[0][1], 34u);
    EXPECT_EQ(d.groupCCount, 1u);
    EXPECT_EQ(d.groupC[0], 68u);
}

// Each group B entry is a length byte 4 followed by two 16-bit values, 0x10 + i and 0x0100. Each
// group C entry is a length byte 2 followed by one 16-bit value, 0x20 + i.
TEST(CatalogEdges, RelayGroupsBAndCKeepWhatTheyHaveRoomFor) {
    // Group B announces 6 entries (room for 4), group C 10 (room for 8); the
    // entries beyond are taken off the payload and dropped.
    Bytes p = Hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");  // up to word 7
    p += Hex("00");                                                          // group A: none
    p += Hex("06");
    for (int i = 0; i < 6; ++i) {
        p += Hex("04");
        p.push_back(static_cast<char>(0x10 + i));
        p += Hex("00 00 01");
    }
    p += Hex("0A");
    for (int i = 0; i < 10; ++i) {
        p += Hex("02");
        p.push_back(static_cast<char>(0x20 + i));
        p += Hex("00");
    }
    const Decoded<RELY_DATA> decoded = Decode<RELY_DATA>(p);
    EXPECT_TRUE(decoded.whole);
    const RELY_DATA& d = decoded.value;
    EXPECT_EQ(d.groupBCount, 4u);
    EXPECT_EQ(d.groupCCount, 8u);
    for (uint32_t i = 0; i < 4; ++i) {
        // 0x0100 comes from the entry bytes "00 01".
        EXPECT_EQ(d.groupB[i], (std::array<uint32_t, 2>{0x10 + i, 0x0100})) << i;
    }
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(d.groupC[i], 0x20 + i) << i;
    }
}

// Whatever the label's length, both LmtsWrite and LmuxWrite must end their request with the length
// byte 0x20 and exactly 32 label bytes. A 40-character label is cut to 32, "Abc" gets 29 zero
// bytes, and an empty label gets 32.
TEST(CatalogEdges, WrittenLabelsAreCutOrZeroPaddedToThirtyTwo) {
    struct Case {
        std::string label;
        Bytes expected;
    };
    const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    const std::vector<Case> cases = {
        {forty, Hex("20") + forty.substr(0, 32)},
        {"Abc", Hex("20 41 62 63") + Bytes(29, '\0')},
        {"", Hex("20") + Bytes(32, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        // Two acknowledgements are queued in the order the two writes consume them.
        rig.Ack(0x12);
        rig.Ack(0x14);
        LMTS_CNL lmts = LmtsChannelDefault();
        lmts.label = c.label;
        EXPECT_TRUE(LmtsWrite(rig.odi, 0, lmts).Ok());
        LMUX_CNL lmux = LmuxChannelDefault();
        lmux.label = c.label;
        EXPECT_TRUE(LmuxWrite(rig.odi, 0, lmux).Ok());
        const auto requests = rig.RequestPayloads();
        ASSERT_EQ(requests.size(), 2u);
        // Guards the substr below on the first request: without at least 33 bytes, size() - 33
        // would wrap around.
        ASSERT_GE(requests[0].size(), 33u);
        EXPECT_EQ(requests[0].substr(requests[0].size() - 33), c.expected);
        EXPECT_EQ(requests[1].substr(requests[1].size() - 33), c.expected);
    }
}

// Index 4 is followed by 21 zero bytes covering typ, src, both limits and both hysteresis values.
// Then come inc 10, dec 10, max 100, and the label length 32 with an all-zero label.
TEST(CatalogEdges, ChannelDefaultsAreWhatClearWrites) {
    Rig rig;
    rig.Ack(0x12);
    EXPECT_TRUE(LmtsWrite(rig.odi, 4, LmtsChannelDefault()).Ok());
    EXPECT_EQ(rig.RequestPayloads()[0],
              Hex("04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                  "0A 00 0A 00 64 00 20") +
                  Bytes(32, '\0'));
}

// An acknowledgement with no payload decodes to error code, system state and lamp all 0, and the
// link stays connected.
TEST(CatalogEdges, SysStatusWithEmptyAnswerIsYellowAndStarting) {
    Rig rig;
    rig.Ack(0xC0);
    const STAT_DATA s = SysStatus(rig.odi);
    EXPECT_EQ(s.errorCode, 0);
    EXPECT_EQ(s.systemState, 0);
    EXPECT_EQ(s.lamp, 0);
    EXPECT_TRUE(rig.odi.Connected());
}

// Each reader runs three times. A refusal must give a zero result, keep the link and leave
// kOdiRefused as the last result. Silence must give a zero result and drop the link. A full answer
// must not give a zero result.
TEST(CatalogEdges, RefusedOrFailedTransactionGivesZeroRecords) {
    // A full answer for every reader, so that a wrapper that ignored the
    // refusal would visibly decode something.
    struct Case {
        const char* name;
        uint8_t command;
        std::function<bool(Odi&)> readsZero;
        // 600 bytes of 0x01 by default. Rows whose record needs more bytes, or a shaped layout,
        // pass their own answer.
        Bytes whole = Bytes(600, '\x01');  // an answer that holds the whole record
    };
    Bytes relay = Bytes(19, '\x01') + Hex("00 00 00");    // no group entries
    // 0x1B is 27, matching the 27 bytes that follow.
    Bytes dgrt = Hex("01 00 01 1B") + Bytes(27, '\x01');  // one entry of 27 bytes
    const std::vector<Case> cases = {
        {"ParmRead", 0x50, [](Odi& o) { return ParmRead(o, 1) == PARM_DATA{}; }},
        {"CharRead", 0x51, [](Odi& o) { return CharRead(o, 1) == CHAR_DATA{}; },
         Bytes(4200, '\x01')},
        {"ErroRead", 0x52, [](Odi& o) { return ErroRead(o, 1) == ERRO_DATA{}; }},
        {"SysRead", 0x06, [](Odi& o) { return SysRead(o) == SYST_DATA{}; }},
        {"SysDiagText", 0x06, [](Odi& o) { return SysDiagText(o) == DIAG_DATA{}; }},
        {"RelayRead", 0x0F, [](Odi& o) { return RelayRead(o) == RELY_DATA{}; }, relay},
        {"SysStatus", 0xC0, [](Odi& o) { return SysStatus(o) == STAT_DATA{}; }},
        {"CardInfo", 0xC0, [](Odi& o) { return CardInfo(o, 0) == CARD_DATA{}; }},
        {"SdcInfo", 0x07, [](Odi& o) { return SdcInfo(o) == SDCI_DATA{}; }},
        {"SdcRead", 0x07, [](Odi& o) { return SdcRead(o, 0) == PartitionState{}; }},
        {"SdcHeaderRead", 0x07, [](Odi& o) { return SdcHeaderRead(o) == SDCD_DATA{}; }},
        {"DgrtRead", 0x11, [](Odi& o) { return DgrtRead(o) == DGRT_DATA{}; }, dgrt},
        {"LmtsRead", 0x12, [](Odi& o) { return LmtsRead(o) == LMTS_DATA{}; }, Bytes(900, '\x01')},
        {"LmuxRead", 0x14, [](Odi& o) { return LmuxRead(o) == LMUX_DATA{}; }},
        {"ParmWrite", 0x50, [](Odi& o) { return ParmWrite(o, 1, 1, 5) == 0; }},
        {"CharWrite", 0x51, [](Odi& o) { return !CharWrite(o, 1, 1, 1, Bytes(8, '\1')); }},
        {"ErroText", 0x52, [](Odi& o) { return ErroText(o, 1).empty(); }},
        {"NetCfgCommit", 0x09, [](Odi& o) { return !NetCfgCommit(o); }},
        {"PinState", 0xC0,
         [](Odi& o) {
             // PIN_STATE is judged by its two counts.
             const PIN_STATE p = PinState(o);
             return p.service == 0 && p.oem == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Rig refused;
            refused.Refuse(c.command);
            EXPECT_TRUE(c.readsZero(refused.odi));
            EXPECT_TRUE(refused.odi.Connected());
            // The refusal code is also what the link reports afterwards.
            EXPECT_EQ(refused.odi.OdiLastResult(), kOdiRefused);
        }
        {
            Rig silent;  // nothing queued: no answer within the time-out
            EXPECT_TRUE(c.readsZero(silent.odi));
            // Losing the answer drops the link, unlike a refusal.
            EXPECT_FALSE(silent.odi.Connected());
        }
        {
            // Control: the same reader with a non-empty answer does not read zero.
            Rig answered;
            // This control guards against a reader whose result is zero whatever it is given,
            // which would pass both cases above.
            answered.Ack(c.command, c.whole);
            EXPECT_FALSE(c.readsZero(answered.odi));
        }
    }
}

// A block one byte too large must be turned down before anything is written, and with the link
// still connected.
TEST(CatalogEdges, CharWriteRefusesATableThatDoesNotFitAFrame) {
    Rig rig;
    EXPECT_FALSE(CharWrite(rig.odi, 4800, 2, 1, Bytes(kCharMaxPointBlock + 1, '\0')));
    // No answer is queued yet, so any write here would also have been left unanswered.
    EXPECT_TRUE(rig.transport.writes.empty());
    EXPECT_TRUE(rig.odi.Connected());

    // The largest block that fits goes out as one frame of 65535 bytes.
    rig.Ack(0x51, Hex("01"));
    EXPECT_TRUE(CharWrite(rig.odi, 4800, 2, 1, Bytes(kCharMaxPointBlock, '\0')));
    ASSERT_EQ(rig.transport.writes.size(), 1u);
    // RequestPayloads strips 6 leading and 2 trailing bytes from each frame, so this frame carries
    // a payload of 65535 - 8 = 65527 bytes.
    EXPECT_EQ(rig.transport.writes[0].size(), 65535u);
}

TEST(CatalogEdges, NetEventListPutsTheComLogSwitchBack) {
    // Runs with the logging switch both off and on beforehand. Either way it must be back in its
    // earlier state afterwards.
    for (bool before : {false, true}) {
        SCOPED_TRACE(before ? "log on" : "log off");
        Rig rig;
        rig.odi.SetComLog(before);
        // Count 2, then the 32-bit periods 0x3C (60) and 0x0E10 (3600).
        rig.Ack(0x09, Hex("02 00 3C 00 00 00 10 0E 00 00"));
        const std::vector<uint32_t> periods = NetEventList(rig.odi);
        EXPECT_EQ(periods, (std::vector<uint32_t>{60, 3600}));
        EXPECT_EQ(rig.odi.ComLog(), before);
        // The transaction itself was logged.
        bool sawTx = false;
        for (const std::string& line : rig.log) {
            // The log must contain the sent frame even when logging was off before the call.
            sawTx = sawTx || line.find(" Tx:(0008) FB0800092000") != std::string::npos;
        }
        EXPECT_TRUE(sawTx);
    }
}

TEST(CatalogEdges, EventListTakesOnlyThePeriodsThatArrived) {
    // Five periods are announced, but only one whole 32-bit value arrives. The trailing two bytes
    // are not taken as a period.
    EXPECT_EQ(DecodeEventList(Hex("05 00 01 00 00 00 02 00")), (std::vector<uint32_t>{1}));
    EXPECT_TRUE(DecodeEventList("").empty());
}

// A single Rig serves every check here, so each queued answer is consumed by the very next call.
// The order of the Ack lines must match the order of the calls.
TEST(CatalogEdges, SmallAnswers) {
    Rig rig;
    rig.Ack(0x09, Hex("02"));
    // Only an answer of 1 counts as success.
    EXPECT_FALSE(NetCfgCommit(rig.odi));  // 2 counts as failure
    rig.Ack(0x09, Hex("01"));
    EXPECT_TRUE(NetCfgCommit(rig.odi));

    rig.Ack(0x09, Hex("56 07 32 2E 30 07 80"));
    // Non-printing bytes, here 0x07 and 0x80, come back as spaces. The same happens with 00 and 0A
    // in the next two answers.
    EXPECT_EQ(NetVersion(rig.odi), "V 2.0  ");
    rig.Ack(0x09, Hex("4D 6F 64 00"));
    EXPECT_EQ(NetInfoRead(rig.odi), "Mod ");
    rig.Ack(0x09, Hex("0A 41"));
    EXPECT_EQ(NetStateRead(rig.odi), " A");

    rig.Ack(0xC0, Hex("01 00"));
    // A 2-byte answer sets tracksOk and leaves directionKnown false. The 4-byte answer below, with
    // 2 in its second 16-bit word, sets directionKnown.
    INPUT_STATE in = InputState(rig.odi);
    EXPECT_TRUE(in.tracksOk);
    EXPECT_FALSE(in.directionKnown);
    rig.Ack(0xC0, Hex("00 00 02 00"));
    in = InputState(rig.odi);
    EXPECT_FALSE(in.tracksOk);
    EXPECT_TRUE(in.directionKnown);

    rig.Ack(0x52);
    // An empty answer yields the placeholder, with the code as four hexadecimal digits.
    EXPECT_EQ(ErroTextOrUndefined(rig.odi, 0x0ABC), "-Undefined(0x0ABC)-");
    rig.Ack(0x52, Hex("05 4F 76 65 72 20"));
    // The counted text "Over " keeps its trailing space.
    EXPECT_EQ(ErroTextOrUndefined(rig.odi, 1104), "Over ");  // unshaped

    rig.Ack(0x44);
    // An empty answer reads as 0, and a longer answer gives its first byte.
    EXPECT_EQ(MemReadByte(rig.odi, 0x403FFF), 0u);
    rig.Ack(0x44, Hex("5A 77"));
    EXPECT_EQ(MemReadByte(rig.odi, 0x403FFF), 0x5Au);

    rig.Ack(0xC0, Hex("2A 00 00 00 07"));  // second value cut short
    // One value is returned per requested code. The second code gets only one byte of its four, so
    // it reads as 0.
    EXPECT_EQ(SignalRead(rig.odi, {1, 2}), (std::vector<uint32_t>{42, 0}));

    rig.Ack(0xC0, Hex("03 34 12 07 00"));
    // A first byte of 03 counts as enabled, and the bytes after it are kept as they are.
    const FBUS_ENABLE fb = FBusEnableRead(rig.odi);
    EXPECT_TRUE(fb.enabled);
    EXPECT_EQ(fb.rest, Hex("34 12 07 00"));

    rig.Ack(0xC0, Hex("01 00 00 00"));
    const PIN_STATE pins = PinState(rig.odi);
    EXPECT_EQ(pins.service, 1u);
    EXPECT_EQ(pins.oem, 0u);

    rig.Ack(0xC0, Hex("04 20 4B 07 FF"));
    // The label's length byte is 4, yet only "K" comes back.
    EXPECT_EQ(LabelRead(rig.odi, 1), "K");

    rig.Ack(0x00, Hex("01 00"));
    EXPECT_EQ(DevProbe(rig.odi), 1u);

    rig.Ack(0x50, Hex("C4 FF FF FF"));
    // The returned value is the one the device answered with, here -60.
    EXPECT_EQ(ParmWrite(rig.odi, 3815, 1, -60), -60);

    rig.Ack(0x07, Hex("00 00 01 40 02 01"));
    // code comes from "00 00 01 40" and track from "02 01", both little-endian.
    const SDC_LOGCFG cfg = SdcLogCfgRead(rig.odi, 0);
    EXPECT_EQ(cfg.code, 0x40010000u);
    EXPECT_EQ(cfg.track, 0x0102u);

    rig.Ack(0x07, Hex("78 56 34 12"));
    EXPECT_EQ(SdcFind(rig.odi, 0, 0, 1, 2, 3), 0x12345678u);
    EXPECT_TRUE(rig.odi.Connected());
}

// Pages are 128 bytes. A short answer is zero-padded, a long one is cut at 128, and an empty
// acknowledgement gives 128 zero bytes. A refusal gives no page at all.
TEST(CatalogEdges, LcdPagesAreUsedUpToTheirWidthAndPaddedWhenShort) {
    Rig rig;
    rig.Ack(0x09, Hex("FF 7E"));
    EXPECT_EQ(LcdPageRead(rig.odi, 0), Hex("FF 7E") + Bytes(126, '\0'));
    rig.Ack(0x09, Bytes(130, '\x55'));
    EXPECT_EQ(LcdPageRead(rig.odi, 1), Bytes(128, '\x55'));
    rig.Ack(0x09);
    EXPECT_EQ(LcdPageRead(rig.odi, 2), Bytes(128, '\0'));
    rig.Refuse(0x09);
    EXPECT_EQ(LcdPageRead(rig.odi, 3), std::nullopt);  // no picture, never a blank one
    rig.Ack(0x09, Hex("01"));
    EXPECT_TRUE(LcdChanged(rig.odi));
    rig.Ack(0x09, Hex("00"));
    EXPECT_FALSE(LcdChanged(rig.odi));
    EXPECT_TRUE(rig.odi.Connected());
}

// A refused write still overwrites held, here from 99 to 0. An answer of 0 to a write of 0 counts
// as accepted. An answer differing from the value written, -60 against -30, is not accepted, and
// held takes the device's value.
TEST(CatalogEdges, ParmWriteOfZeroIsNotTakenWithoutAnAnswer) {
    Rig rig;
    rig.Refuse(0x50);
    int32_t held = 99;
    EXPECT_FALSE(ParmWriteAccepted(rig.odi, 3815, 1, 0, &held));
    EXPECT_EQ(held, 0);
    rig.Ack(0x50, Hex("00 00 00 00"));
    EXPECT_TRUE(ParmWriteAccepted(rig.odi, 3815, 1, 0, &held));
    rig.Ack(0x50, Hex("C4 FF FF FF"));
    EXPECT_FALSE(ParmWriteAccepted(rig.odi, 3815, 1, -30, &held));
    EXPECT_EQ(held, -60);  // the device kept its own limit
    EXPECT_TRUE(rig.odi.Connected());
}

// The 16-bit answer is the result, 0 or 3 here. A refusal and an empty acknowledgement both give
// kSdcNoAnswer, so neither is ever read as 0.
TEST(CatalogEdges, SdcResultsNeverReadAsSuccessWithoutAnAnswer) {
    Rig rig;
    rig.Ack(0x07, Hex("00 00"));
    EXPECT_EQ(SdcFormat(rig.odi), 0);
    rig.Ack(0x07, Hex("03 00"));
    EXPECT_EQ(SdcAdapt(rig.odi), 3);
    rig.Refuse(0x07);
    EXPECT_EQ(SdcFormat(rig.odi), kSdcNoAnswer);
    rig.Ack(0x07);
    EXPECT_EQ(SdcBlockWrite(rig.odi, 1, Bytes(512, '\0')), kSdcNoAnswer);
    rig.Ack(0x07, Hex("00 00"));
    EXPECT_EQ(SdcBlockWrite(rig.odi, 1, Bytes(512, '\0')), 0);
}

// Bit n is bit n % 8 of byte n / 8, counted from the least significant bit. 0x05 sets bits 0 and
// 2, and 0x80 in the second byte sets bit 15.
TEST(CatalogEdges, LoggerMaskBitsRunFromTheFirstByte) {
    const Bytes mask = Hex("05 80");
    EXPECT_TRUE(SdcLogCfgMaskBit(mask, 0));
    EXPECT_FALSE(SdcLogCfgMaskBit(mask, 1));
    EXPECT_TRUE(SdcLogCfgMaskBit(mask, 2));
    EXPECT_TRUE(SdcLogCfgMaskBit(mask, 15));
    EXPECT_FALSE(SdcLogCfgMaskBit(mask, 16));  // beyond the mask
}

TEST(CatalogEdges, SdcHeaderComesFromBlockZeroData) {
    Bytes data = Hex("4B 53 44") + Bytes(29, '\0');
    data += Bytes(96, '\0');
    data += Hex("01 02 03 04 05 06 07 08 FF FF FF FF");
    data += Bytes(512 - data.size(), '\x5A');
    Rig rig;
    // A 16-bit length 0x0200 (512) comes first, then the 512-byte block, then two extra bytes that
    // must stay out of rest.
    rig.Ack(0x07, Hex("00 02") + data + Hex("99 88"));
    const SDCD_DATA h = SdcHeaderRead(rig.odi);
    EXPECT_EQ(h.names[0], "KSD");
    EXPECT_EQ(h.field8, Hex("01 02 03 04 05 06 07 08"));
    // Four FF bytes read as a signed -1.
    EXPECT_EQ(h.values[0], -1);
    EXPECT_EQ(h.rest, Bytes(360, '\x5A'));  // the check value is not part of it
}

// minimumX comes from "9C FF FF FF", which is -100. With no points, the table is empty and
// CharPointRange gives a default CharRange.
TEST(CatalogEdges, CharLineWithoutPointsHasEmptyTableAndZeroRange) {
    const Decoded<CHAR_DATA> decoded = Decode<CHAR_DATA>(
        Hex("C0 12 00 00 9C FF FF FF 64 00 00 00 9C FF FF FF 64 00 00 00 00 00 00 00"
            "10 00 00 00 00 00 00 00 00"));
    EXPECT_TRUE(decoded.whole);
    const CHAR_DATA& line = decoded.value;
    EXPECT_TRUE(line.currentPoints.empty());
    EXPECT_EQ(CharPointRange(line), CharRange{});
    EXPECT_EQ(line.minimumX, -100);
}

// With nothing ever answered, exactly 50 header reads are attempted before giving up and dropping
// the link.
TEST(CatalogEdges, FactoryDefaultWaitsFiftyHeaderReads) {
    Rig rig;  // the device stays silent
    EXPECT_FALSE(CtlFactoryDefault(rig.odi).Ok());
    EXPECT_EQ(rig.transport.readRequests.size(), 50u);
    EXPECT_FALSE(rig.odi.Connected());
}

// With no argument, the current time is sent as the payload's only value, a double. It must lie
// between the day counts taken just before and just after the call.
TEST(CatalogEdges, FormatTimeSendsThePcClockNow) {
    Rig rig;
    rig.Ack(0xC0);
    const double before = LocalDaysSince1899Now();
    EXPECT_TRUE(SdcFormatTime(rig.odi).Ok());
    const double after = LocalDaysSince1899Now();
    const auto requests = rig.RequestPayloads();
    ASSERT_EQ(requests.size(), 1u);
    mzt::link::PlReader r(requests[0]);
    const double sent = r.PlGetDouble();
    EXPECT_TRUE(r.Empty());
    EXPECT_GE(sent, before);
    EXPECT_LE(sent, after);
    // A lower bound that catches a zero or epoch-sized value.
    EXPECT_GT(sent, DaysSince1899(2020, 1, 1, 0, 0, 0));
}

TEST(CatalogEdges, DeviceDateCountsDaysSince1899) {
    // The count is 0 at its epoch. The second check lands two days later at midday, hence 2.5.
    EXPECT_DOUBLE_EQ(DaysSince1899(1899, 12, 30, 0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(DaysSince1899(1900, 1, 1, 12, 0, 0), 2.5);
    EXPECT_DOUBLE_EQ(DaysSince1899(2026, 12, 13, 6, 0, 0), 46369.25);
}

}  // namespace
