// Integrator (DGRT, 0x11), limitator (0x12) and multiplexer (0x14) commands.
//
//   cmd/sub       wrapper         request -> answer
//   0x11/0x0000   DgrtRead        -                        -> DGRT_DATA
//   0x11/0x0001   DgrtSet         U16 channel, U32 value low, U32 value high, U32 SubC
//   0x11/0x0002   DgrtFlush       -
//   0x11/0x0003   DgrtAdd         U16 channel, U32 amount
//   0x11/0x0004   DgrtReload      -
//   0x11/0x0006   DgrtSetWeight   U16 channel, U32 weight
//   0x11/0x0007   DgrtSetPrm      U16 channel, U32 PrmL, U32 PrmH
//   0x12/0x0000   LmtsRead        U16 first channel        -> LMTS_DATA (re-asks until complete)
//   0x12/0x0001   LmtsWrite       U16 channel, U8 typ, U32 src, U32 limitA, U32 hystA,
//                                 U32 limitB, U32 hystB, U16 inc, U16 dec, U16 max,
//                                 U8 32, label as 32 bytes
//   0x14/0x0000   LmuxRead        U16 first channel        -> LMUX_DATA (re-asks until complete)
//   0x14/0x0001   LmuxWrite       U16 channel, U16 typ, U16 prio, U16 rel, U16 relT1,
//                                 U16 relT2, U16 relCnt, U8 32, label as 32 bytes
//
// A written label is cut to 32 bytes and padded with 0x00 to 32. The live
// and derived fields of a channel (value, a0, a1, b0, b1, count, diagnosis;
// state and ready) are never sent.
#pragma once

#include <cstdint>

#include "link/Catalog.h"
#include "link/Odi.h"

namespace mzt::link {

Reply<DGRT_DATA> DgrtRead(Odi& odi);
WriteStatus DgrtSet(Odi& odi, uint16_t channel, uint32_t valueLow, uint32_t valueHigh,
                    uint32_t subC);
WriteStatus DgrtFlush(Odi& odi);
WriteStatus DgrtAdd(Odi& odi, uint16_t channel, uint32_t amount);
WriteStatus DgrtReload(Odi& odi);
WriteStatus DgrtSetWeight(Odi& odi, uint16_t channel, uint32_t weight);
WriteStatus DgrtSetPrm(Odi& odi, uint16_t channel, uint32_t prmL, uint32_t prmH);

// Reads the whole list: asks from channel 0 and again from the first channel
// not received while the device answers with part of the list. Not Ok when
// a further request failed or the list ended before its count.
Reply<LMTS_DATA> LmtsRead(Odi& odi);
WriteStatus LmtsWrite(Odi& odi, uint16_t channel, const LMTS_CNL& cnl);
Reply<LMUX_DATA> LmuxRead(Odi& odi);
WriteStatus LmuxWrite(Odi& odi, uint16_t channel, const LMUX_CNL& cnl);

}  // namespace mzt::link
