/*
 * Turns the parameter, characteristic-line, error and event commands (0x50 to 0x53) into calls
 * that each run at most one OdiTransact. Whole-item reads go through ReadRecord, with the U16
 * selector from PlWordBytes as the request. Counts and change markers take the answer's leading
 * word with PlFirstUInt. Writes build their request by appending words and longs in wire order.
 * ParmWrite, ParmWriteAccepted, the CHAR_DATA CharWrite and ErroTextOrUndefined each call one
 * lower wrapper and only reshape its result.
 */
#include "link/CommandsTables.h"

#include <cstdio>

#include "link/RecordRead.h"

namespace mzt::link {

namespace {

// Command bytes of the four groups; each wrapper adds its own sub-command.
constexpr uint8_t kCmdParm = 0x50;
constexpr uint8_t kCmdChar = 0x51;
constexpr uint8_t kCmdErro = 0x52;
constexpr uint8_t kCmdEvent = 0x53;

}  // namespace

uint32_t ParmCount(Odi& odi) {
    // The count is the answer's leading 2-byte value; ParmChanged, CharChanged, ErroChanged and
    // EventChanged read their markers the same way.
    return PlFirstUInt(odi.OdiTransact(kCmdParm, 0x0000), 2);
}

Reply<PARM_DATA> ParmRead(Odi& odi, uint16_t indexOrCode) {
    return ReadRecord<PARM_DATA>(odi, kCmdParm, 0x0001, PlWordBytes(indexOrCode));
}

Reply<PARM_HELD> ParmWriteHeld(Odi& odi, uint16_t indexOrCode, uint16_t accessLevel,
                               int32_t value) {
    Bytes req = PlWordBytes(indexOrCode);
    PlPutWord(req, accessLevel);
    // The cast keeps the two's-complement bits, so a value of -1 goes out as 0xFFFFFFFF.
    PlPutLong(req, static_cast<uint32_t>(value));
    return ReadRecord<PARM_HELD>(odi, kCmdParm, 0x0002, req);
}

int32_t ParmWrite(Odi& odi, uint16_t indexOrCode, uint16_t accessLevel, int32_t value) {
    return ParmWriteHeld(odi, indexOrCode, accessLevel, value).value;
}

bool ParmWriteAccepted(Odi& odi, uint16_t indexOrCode, uint16_t accessLevel, int32_t value,
                       int32_t* held) {
    const Reply<PARM_HELD> answer = ParmWriteHeld(odi, indexOrCode, accessLevel, value);
    // held is filled even when the answer fell short, and then receives the zero record's 0.
    if (held != nullptr) {
        *held = answer.value;
    }
    return answer.Ok() && answer.value == value;
}

uint32_t ParmChanged(Odi& odi) {
    return PlFirstUInt(odi.OdiTransact(kCmdParm, 0x0004), 2);
}

uint32_t CharCount(Odi& odi) {
    return PlFirstUInt(odi.OdiTransact(kCmdChar, 0x0000), 2);
}

Reply<CHAR_DATA> CharRead(Odi& odi, uint16_t indexOrCode) {
    return ReadRecord<CHAR_DATA>(odi, kCmdChar, 0x0001, PlWordBytes(indexOrCode));
}

bool CharWrite(Odi& odi, uint16_t indexOrCode, uint16_t pointsInUse, uint16_t accessLevel,
               std::string_view pointBlock) {
    // The bound is 65535 minus the 8 framing bytes minus the 12 bytes of the six words ahead of
    // the block, so a 65515-byte block gives a frame of exactly 65535 bytes.
    if (pointBlock.size() > kCharMaxPointBlock) {
        odi.OdiLog("CharWrite: point table too large (" + std::to_string(pointBlock.size()) +
                   " bytes), not sent");
        return false;
    }
    Bytes req = PlWordBytes(indexOrCode);
    PlPutWord(req, 0);
    PlPutWord(req, pointsInUse);
    PlPutWord(req, 0);
    PlPutWord(req, 0);
    PlPutWord(req, accessLevel);
    req.append(pointBlock);
    return PlFirstUInt(odi.OdiTransact(kCmdChar, 0x0002, req), 1) != 0;
}

bool CharWrite(Odi& odi, const CHAR_DATA& line, uint16_t accessLevel) {
    // The casts cut code and points in use to their low 16 bits.
    return CharWrite(odi, static_cast<uint16_t>(line.code), static_cast<uint16_t>(line.pointsInUse),
                     accessLevel, CharWholeTable(line));
}

WriteStatus CharDefault(Odi& odi, uint16_t indexOrCode) {
    Bytes req = PlWordBytes(indexOrCode);
    PlPutWord(req, 1);
    return SendWrite(odi, kCmdChar, 0x0003, req);
}

uint32_t CharChanged(Odi& odi) {
    return PlFirstUInt(odi.OdiTransact(kCmdChar, 0x0004), 2);
}

uint32_t ErroCount(Odi& odi) {
    return PlFirstUInt(odi.OdiTransact(kCmdErro, 0x0000), 2);
}

Reply<ERRO_DATA> ErroRead(Odi& odi, uint16_t indexOrCode) {
    return ReadRecord<ERRO_DATA>(odi, kCmdErro, 0x0001, PlWordBytes(indexOrCode));
}

uint32_t ErroChanged(Odi& odi) {
    return PlFirstUInt(odi.OdiTransact(kCmdErro, 0x0003), 2);
}

std::string ErroText(Odi& odi, uint16_t code) {
    const Bytes answer = odi.OdiTransact(kCmdErro, 0x0004, PlWordBytes(code));
    PlReader r(answer);
    return r.PlGetText();
}

std::string ErroUndefinedText(uint16_t code) {
    char buf[24];
    // The 24-byte buffer holds the 19 characters plus the terminator; code 0x1A gives
    // "-Undefined(0x001A)-".
    std::snprintf(buf, sizeof buf, "-Undefined(0x%04X)-", static_cast<unsigned>(code));
    return buf;
}

std::string ErroTextOrUndefined(Odi& odi, uint16_t code) {
    std::string text = ErroText(odi, code);
    return text.empty() ? ErroUndefinedText(code) : text;
}

WriteStatus EventWrite(Odi& odi, int32_t type, uint32_t value1, uint32_t value2) {
    Bytes req;
    // A signed type goes out as its 32-bit pattern: kCheckpointEventType, -8, is sent as
    // 0xFFFFFFF8.
    PlPutLong(req, static_cast<uint32_t>(type));
    PlPutLong(req, value1);
    PlPutLong(req, value2);
    return SendWrite(odi, kCmdEvent, 0x0002, req);
}

uint32_t EventChanged(Odi& odi) {
    return PlFirstUInt(odi.OdiTransact(kCmdEvent, 0x0004), 2);
}

}  // namespace mzt::link
