/*
 * Wraps device commands 0x11 (integrators), 0x12 (limitators) and 0x14 (multiplexer). Reads go
 * through ReadRecord or ReadList, and every write goes through SendWrite with its own sub-command
 * word. Each write request starts with the channel word, followed by that command's fields in a
 * fixed order. ReadList lets an assemble function pull further answers through a shared fetch
 * lambda, so one reply can span several transactions.
 */
#include "link/CommandsLimits.h"

#include "link/RecordRead.h"

namespace mzt::link {

namespace {

constexpr uint8_t kCmdDgrt = 0x11;
constexpr uint8_t kCmdLmts = 0x12;
constexpr uint8_t kCmdLmux = 0x14;

}  // namespace

Reply<DGRT_DATA> DgrtRead(Odi& odi) {
    return ReadRecord<DGRT_DATA>(odi, kCmdDgrt, 0x0000);
}

// The request is the channel word followed by the three longs, in argument order.
WriteStatus DgrtSet(Odi& odi, uint16_t channel, uint32_t valueLow, uint32_t valueHigh,
                    uint32_t subC) {
    Bytes req = PlWordBytes(channel);
    PlPutLong(req, valueLow);
    PlPutLong(req, valueHigh);
    PlPutLong(req, subC);
    return SendWrite(odi, kCmdDgrt, 0x0001, req);
}

WriteStatus DgrtFlush(Odi& odi) {
    return SendWrite(odi, kCmdDgrt, 0x0002);
}

WriteStatus DgrtAdd(Odi& odi, uint16_t channel, uint32_t amount) {
    Bytes req = PlWordBytes(channel);
    PlPutLong(req, amount);
    return SendWrite(odi, kCmdDgrt, 0x0003, req);
}

WriteStatus DgrtReload(Odi& odi) {
    return SendWrite(odi, kCmdDgrt, 0x0004);
}

WriteStatus DgrtSetWeight(Odi& odi, uint16_t channel, uint32_t weight) {
    Bytes req = PlWordBytes(channel);
    PlPutLong(req, weight);
    return SendWrite(odi, kCmdDgrt, 0x0006, req);
}

WriteStatus DgrtSetPrm(Odi& odi, uint16_t channel, uint32_t prmL, uint32_t prmH) {
    Bytes req = PlWordBytes(channel);
    PlPutLong(req, prmL);
    PlPutLong(req, prmH);
    return SendWrite(odi, kCmdDgrt, 0x0007, req);
}

namespace {

// A list read over as many answers as it takes; the reply carries the first
// failed transaction's result.
template <class R, class Assemble>
Reply<R> ReadList(Odi& odi, uint8_t command, Assemble assemble) {
    // Starts as kOdiOk, and only the first failing fetch overwrites it, so a later success cannot
    // hide an earlier failure.
    int result = kOdiOk;
    const auto fetch = [&](uint16_t from) {
        // Every fetch asks for sub-command 0x0000 with the start index as a word. The answer is
        // returned whatever the result, and assemble decides what to do with it.
        Bytes answer = odi.OdiTransact(command, 0x0000, PlWordBytes(from));
        if (result == kOdiOk) {
            result = odi.OdiLastResult();
        }
        return answer;
    };
    // The first answer always starts at index 0. Assemble gets fetch so it can ask for later parts
    // from other indices.
    const Bytes first = fetch(0);
    const Decoded<R> decoded = assemble(first, fetch);
    return ReplyOf<R>(result, decoded);
}

}  // namespace

Reply<LMTS_DATA> LmtsRead(Odi& odi) {
    return ReadList<LMTS_DATA>(odi, kCmdLmts, AssembleLmtsData);
}

WriteStatus LmtsWrite(Odi& odi, uint16_t channel, const LMTS_CNL& cnl) {
    Bytes req = PlWordBytes(channel);
    // Here typ goes out as a byte, while LmuxWrite sends its typ as a word, so each command has
    // its own layout.
    PlPutByte(req, static_cast<uint32_t>(cnl.typ));
    PlPutLong(req, cnl.src);
    PlPutLong(req, static_cast<uint32_t>(cnl.limitA));
    PlPutLong(req, static_cast<uint32_t>(cnl.hystA));
    PlPutLong(req, static_cast<uint32_t>(cnl.limitB));
    PlPutLong(req, static_cast<uint32_t>(cnl.hystB));
    PlPutWord(req, cnl.inc);
    PlPutWord(req, cnl.dec);
    PlPutWord(req, cnl.max);
    // The label is padded to kChannelLabelWidth so the request has a fixed length.
    PlPutPaddedName(req, cnl.label, kChannelLabelWidth);
    return SendWrite(odi, kCmdLmts, 0x0001, req);
}

Reply<LMUX_DATA> LmuxRead(Odi& odi) {
    return ReadList<LMUX_DATA>(odi, kCmdLmux, AssembleLmuxData);
}

WriteStatus LmuxWrite(Odi& odi, uint16_t channel, const LMUX_CNL& cnl) {
    Bytes req = PlWordBytes(channel);
    PlPutWord(req, static_cast<uint32_t>(cnl.typ));
    PlPutWord(req, cnl.prio);
    PlPutWord(req, cnl.rel);
    PlPutWord(req, cnl.relT1);
    PlPutWord(req, cnl.relT2);
    PlPutWord(req, cnl.relCnt);
    PlPutPaddedName(req, cnl.label, kChannelLabelWidth);
    return SendWrite(odi, kCmdLmux, 0x0001, req);
}

}  // namespace mzt::link
