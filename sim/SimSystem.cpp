#include "sim/SimSystem.h"

#include "sim/SimCards.h"
#include "sim/SimController.h"
#include "sim/SimErrors.h"
#include "sim/SimIntegrators.h"
#include "sim/SimLimitators.h"
#include "sim/SimMultiplexer.h"
#include "sim/SimNet.h"
#include "sim/SimParameters.h"
#include "sim/SimSdCard.h"

namespace mzt::sim {

namespace {
// Longest nickname accepted, in bytes: a 32-byte name is stored, a 33-byte one is refused.
constexpr size_t kNickNameMax = 32;
// Largest byte count one MemRead may ask for.
constexpr uint32_t kMaxMemRead = 1024;

// Small jitter so that the task times look alive.
uint16_t Jitter(uint64_t nowMs, uint16_t base, uint16_t span) {
    // The offset steps once per second and stays within 0..span. For example, nowMs 5000 gives 5 *
    // 7 = 35, and 35 % 4 = 3, so base 14 with span 3 yields 17.
    return static_cast<uint16_t>(base + (nowMs / 1000 * 7) % (span + 1));
}
}  // namespace

// Linear search with an exact, case-sensitive comparison. With duplicate device types the first
// entry wins.
const SimModel* FindSimModel(std::string_view deviceType) {
    for (const SimModel& m : kSimModels) {
        if (deviceType == m.deviceType) {
            return &m;
        }
    }
    return nullptr;
}

// Only the identity fields and channel counts taken from the model change; firmware, nickname and
// the other identity fields keep their values.
void UseSimModel(SimController& device, const SimModel& model) {
    SimIdentity& id = device.System().identity;
    id.deviceType = model.deviceType;
    id.modelNumber = model.modelNumber;
    id.hardwareId = model.hardwareId;
    id.serialNumber = model.serialNumber;
    device.Limitators().count = model.limitators;
    device.Multiplexer().count = model.muxChannels;
}

int32_t SimSystem::ErrorCode() const {
    // ActiveCode's value is passed on unchanged; StatusRecord reads a negative value as healthy.
    return device_.Errors().ActiveCode();
}

// Pure function of the address. For example, 0x0102 gives 0x02 ^ 0x1D = 0x1F; higher pages
// overflow 8 bits before the cast, and only the low byte is kept.
uint8_t SimSystem::MemoryByte(uint32_t address) {
    // Deterministic contents: the low address byte mixed with the page.
    return static_cast<uint8_t>((address & 0xFF) ^ ((address >> 8) * 0x1D));
}

Bytes SimSystem::SystemRecord() const {
    const SimIdentity& id = identity;
    Bytes b;
    PlPutWord(b, id.word0);
    PlPutWord(b, id.word1);
    PutI32(b, id.long2);
    PlPutWord(b, id.word3);
    PlPutWord(b, id.boardRevision);
    // The 64-bit option bits go out as two longs, low half first.
    PlPutLong(b, static_cast<uint32_t>(id.optionBits));
    PlPutLong(b, static_cast<uint32_t>(id.optionBits >> 32));
    PlPutWord(b, id.modelNumber);
    PlPutLong(b, id.hardwareId);
    PlPutWord(b, id.word10);
    PlPutWord(b, id.word11);
    PlPutText(b, id.firmware);
    PlPutText(b, id.text2);
    PlPutText(b, id.text3);
    PlPutText(b, id.text4);
    PlPutText(b, id.text5);
    PlPutText(b, id.deviceType);
    PlPutText(b, id.serialNumber);
    PlPutText(b, id.nickname);
    PlPutText(b, id.text9);
    return b;
}

void SimSystem::PutTaskTimes(Bytes& b, uint64_t nowMs) const {
    PlPutWord(b, Jitter(nowMs, status.t1000Ms, 3));
    PlPutWord(b, status.t100Ms);
    PlPutWord(b, status.t50Ms);
    PlPutWord(b, Jitter(nowMs, status.t10Us, 40));
}

Bytes SimSystem::StatusRecord(uint64_t nowMs) const {
    const int32_t state = device_.SystemState(nowMs);
    const int32_t error = ErrorCode();
    // With an active error (code >= 0) the lamp is -1; otherwise it is 0 below state 6 and 1 from
    // state 6 on.
    const int lamp = error >= 0 ? -1 : (state < 6 ? 0 : 1);
    const uint32_t upS = static_cast<uint32_t>(device_.UpMs(nowMs) / 1000);
    Bytes b;
    PutI16(b, error);
    PlPutWord(b, status.word1);
    PutI16(b, state);
    PlPutWord(b, status.word3);
    PlPutByte(b, static_cast<uint32_t>(lamp));
    // Operating time is the stored total plus the seconds since this power-on, so it grows while
    // the simulator runs.
    PlPutLong(b, status.operatingTimeS + upS);
    PlPutLong(b, upS);
    PlPutWord(b, status.loopMs);
    PutTaskTimes(b, nowMs);
    // The first temperature rises by 0 to 4 tenths, one step every 10 s.
    PutI16(b, status.temperature0 + static_cast<int16_t>((nowMs / 10000) % 5));
    PutI16(b, status.temperature1);
    // Module bytes: the 12 first states, a zero byte, the SD card state, another zero byte, then
    // the 7 last states, 22 bytes in all.
    for (uint8_t m : status.modules.first) {
        PlPutByte(b, m);
    }
    PlPutByte(b, 0);
    PlPutByte(b, status.modules.sdCard);
    PlPutByte(b, 0);
    for (uint8_t m : status.modules.last) {
        PlPutByte(b, m);
    }
    return b;
}

Bytes SimSystem::DiagRecord(uint64_t nowMs) const {
    const SimTelegramStats& tg = device_.TelegramStats();
    Bytes b;
    PutTaskTimes(b, nowMs);
    PlPutWord(b, status.loopMs);
    PlPutWord(b, 1);  // tDiag
    // A count word (4) is written before the four profile words.
    const uint16_t profile[] = {3, 1, 7, 2};
    PlPutWord(b, 4);
    for (uint16_t p : profile) {
        PlPutWord(b, p);
    }
    PlPutByte(b, 0);  // eepError
    PlPutByte(b, 1);  // eepDetected
    // The EEPROM write count comes from the parameter store; the other EEPROM counters are always
    // zero.
    PlPutWord(b, device_.Parameters().WriteCount());
    PlPutWord(b, 0);  // eepTimeOuts
    PlPutWord(b, 0);  // eepCrossAccessReadCount
    PlPutWord(b, 0);  // eepCrossAccessWriteCount
    // Counts and the last rejected command from the controller's telegram statistics.
    PlPutWord(b, tg.invalidCount);
    PlPutByte(b, tg.lastInvalidCmd);
    PlPutWord(b, tg.lastInvalidSub);
    return b;
}

// Block numbers without a case here are refused rather than answered empty.
SimReply SimSystem::Block(uint32_t number, uint64_t nowMs) const {
    Bytes b;
    switch (number) {
        case 3:  // I/O diagnostics: a diag byte, then one status word per slot
            PlPutByte(b, 0x00);
            for (size_t slot = 0; slot < SimCards::kSlots; ++slot) {
                PlPutWord(b, device_.Cards().SlotStatus(slot));
            }
            break;
        case 9:  // fieldbus diagnostics
            b = device_.Cards().FieldbusDiagBytes();
            break;
        case 13:  // SD card diagnostics
            b = device_.SdCard().DiagBytes();
            break;
        case 16:  // communication sub-module status and clock
            b = device_.Net().StatusBlock(nowMs);
            break;
        case 17:  // integrator diagnostics
            b = device_.Integrators().DiagBytes();
            break;
        case 18:  // limitators: a diag byte, then bit 7 = relay of channel n
            b = device_.Limitators().StatusBlock(nowMs);
            break;
        case 20:  // multiplexer diagnostics
            b = device_.Multiplexer().StatusBlock(nowMs);
            break;
        default:
            return SimReply::Refuse();
    }
    return SimReply::Ack(b);
}

void SimSystem::Register(SimCommandTable& t) {
    // Answers with the word 1 at any time, without touching state.
    t.Add(0x00, 0x0000, "DevProbe", 0, [](SimFields&, const SimContext&) {
        Bytes b;
        PlPutWord(b, 1);
        return SimReply::Ack(b);
    });
    t.Add(0x06, 0x0000, "SysRead", 0,
          [this](SimFields&, const SimContext&) { return SimReply::Ack(SystemRecord()); });
    t.Add(0x06, 0x0002, "SysSetNickName", 1, [this](SimFields& in, const SimContext&) {
        Bytes name = in.Text("nickname");
        // The length check runs before any change, so a refused name leaves the old nickname in
        // place.
        if (name.size() > kNickNameMax) {
            return SimReply::Refuse();
        }
        identity.nickname = name;
        return SimReply::Ack();
    });
    t.Add(0x06, 0x0005, "SysResetTiming", 0, [this](SimFields&, const SimContext&) {
        // Only counts the calls; the task times it would reset are constants here.
        ++timingResets;
        return SimReply::Ack();
    });
    t.Add(0x06, 0x0006, "SysDiagText", 0, [this](SimFields&, const SimContext& ctx) {
        return SimReply::Ack(DiagRecord(ctx.nowMs));
    });
    t.Add(0x0A, 0x0002, "CtlPrepare", 0, [this](SimFields&, const SimContext&) {
        prepared = true;
        return SimReply::Ack();
    });
    t.Add(0x0A, 0x0003, "CtlReset", 0, [this](SimFields&, const SimContext&) {
        prepared = false;
        // A reset clears both restart flags before power-on restarts the controller.
        preRestart = false;
        device_.PowerOn();
        return SimReply::Ack();
    });
    t.Add(0x0A, 0x0005, "CtlIdentify", 2, [this](SimFields& in, const SimContext& ctx) {
        // Identification lasts from the request time for durationMs; a second call replaces the
        // end time.
        identifyUntilMs = ctx.nowMs + in.U16("durationMs");
        return SimReply::Ack();
    });
    t.Add(0x0A, 0x0006, "CtlFactoryDefault", 0, [this](SimFields&, const SimContext& ctx) {
        device_.Parameters().RestoreDefaults();
        prepared = false;
        preRestart = false;
        // The device answers once the defaults are stored, then restarts.
        device_.PowerOn(ctx.nowMs + factoryDefaultMs);
        return SimReply::Ack({}, factoryDefaultMs);
    });
    t.Add(0x0F, 0x00D7, "PreRestart", 0, [this](SimFields&, const SimContext&) {
        preRestart = true;
        return SimReply::Ack();
    });
    t.Add(0x44, 0x0004, "MemRead", 6, [this](SimFields& in, const SimContext& ctx) {
        const uint32_t address = in.U32("address");
        const uint32_t count = in.U16("count");
        if (count > kMaxMemRead) {
            return SimReply::Refuse();
        }
        Bytes b;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = address + i;
            // Only these two addresses read live fieldbus state; every other byte comes from
            // MemoryByte.
            const bool fieldbus =
                at == SimCards::kFieldbusMessageByte || at == SimCards::kFieldbusCommandByte;
            PlPutByte(b, fieldbus ? device_.Cards().FieldbusMemory(at, ctx.nowMs) : MemoryByte(at));
        }
        return SimReply::Ack(b);
    });
    t.Add(0xC0, 0x0003, "SysMaintenance", 2, [this](SimFields& in, const SimContext&) {
        const uint32_t flag = in.U8("on");
        // The reserved byte is read but its value is not used.
        in.U8("reserved");
        // Only 0 and 1 are accepted; any other value leaves maintenance unchanged.
        if (flag > 1) {
            return SimReply::Refuse();
        }
        maintenance = flag == 1;
        return SimReply::Ack();
    });
    t.Add(0xC0, 0x0024, "PinState", 0, [this](SimFields&, const SimContext&) {
        Bytes b;
        PlPutWord(b, servicePinSet ? 1 : 0);
        PlPutWord(b, oemPinSet ? 1 : 0);
        return SimReply::Ack(b);
    });
    t.Add(0xC0, 0x0025, "PinSet", 4, [this](SimFields& in, const SimContext&) {
        const uint32_t which = in.U16("which");
        // Any nonzero PIN marks the PIN as set; zero clears it. Which value 1 is the service PIN,
        // 2 the OEM PIN.
        const bool set = in.Secret("pin", 2) != 0;
        if (which == 1) {
            servicePinSet = set;
        } else if (which == 2) {
            oemPinSet = set;
        } else {
            return SimReply::Refuse();
        }
        return SimReply::Ack();
    });
    t.MarkSecret(0xC0, 0x0025);
    t.Add(0xC0, 0x003B, "SdcFormatTime", 8, [this](SimFields& in, const SimContext&) {
        // Only stored; nothing else reads the value.
        formatTime = in.Double("days");
        return SimReply::Ack();
    });
    t.Add(0xC0, 0x005A, "BlockRead", 2, [this](SimFields& in, const SimContext& ctx) {
        // The 16-bit block number selects one of the diagnostic blocks in Block.
        return Block(in.U16("block"), ctx.nowMs);
    });
    t.Add(0xC0, 0x005C, "SysStatus", 0, [this](SimFields&, const SimContext& ctx) {
        return SimReply::Ack(StatusRecord(ctx.nowMs));
    });
}

}  // namespace mzt::sim
