// The device command catalogue: one wrapper per device command, each taking
// the link as its first argument and running one OdiTransact.
//
//   link/Record.h          how a record is declared once; Decode<R>, Reply<R>, FieldValues<R>
//   link/Catalog.h         records (PARM_DATA, SYST_DATA, LMTS_DATA, ...), each with its Fields
//   link/CommandsSystem.h  0x00 probe, 0x06 system, 0x0A control, 0x0F relays, 0x44 memory,
//                          0xC0 status, PINs, cards, fieldbus, blocks, signals, display
//   link/CommandsTables.h  0x50 parameters, 0x51 characteristic lines, 0x52 errors, 0x53 events
//   link/CommandsSdCard.h  0x07 SD card, partitions, data logger configuration, blocks
//   link/CommandsNet.h     0x09 communication sub-module, clock, Ethernet record; RawTransact
//   link/CommandsLimits.h  0x11 integrators, 0x12 limitators, 0x14 multiplexer
//
// Each header starts with a table of cmd/sub -> wrapper. A wrapper that
// fills a record returns Reply<R>: the record only when the answer held all
// of it, else the zero record and the result kShortAnswer.
#pragma once

#include "link/Catalog.h"
#include "link/CommandsLimits.h"
#include "link/CommandsNet.h"
#include "link/CommandsSdCard.h"
#include "link/CommandsSystem.h"
#include "link/CommandsTables.h"
