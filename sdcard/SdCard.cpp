/*
 * Turns the device's partition and card records into display values and report lines. Names,
 * labels, buttons and colours come from one table indexed by partition number. Numbers outside
 * that table give empty text or 0. The used block range and the fill level are worked out from a
 * partition's ring pointers. Range texts are written and parsed back in the same "FIRST-LAST
 * (COUNT)" shape, and date and time codes put each decimal digit into its own hexadecimal nibble.
 */
#include "sdcard/SdCard.h"

#include "common/Format.h"
#include "common/TaggedFile.h"

namespace mzt::sdcard {

namespace {

using common::HexDigits;

// One row per partition in kLooks, in the order of partition numbers 0, 1, 2.
struct PartitionLook {
    std::string_view name;
    std::string_view label;
    std::string_view button;
    uint32_t text;
    uint32_t panel;
};

// Colours 0x00BBGGRR.
constexpr PartitionLook kLooks[kPartitionCount] = {
    {"ELOG", "ELOG", "E", 0x00FF00, 0x00FF80},
    {"DLOG_A", "DLGA", "A", 0xFF6000, 0xFFC000},
    {"DLOG_B", "DLGB", "B", 0xE000FF, 0xFF80FF},
};

// Every partition accessor goes through here, so a number outside 0..kPartitionCount-1 gives
// nullptr and the accessor falls back to "" or 0.
const PartitionLook* Look(int partition) {
    return partition >= 0 && partition < kPartitionCount ? &kLooks[partition] : nullptr;
}

// Report line shape: Pair("stat", "0x0B") gives "stat=<0x0B>".
std::string Pair(std::string_view key, std::string_view value) {
    std::string s(key);
    s += "=<";
    s += value;
    s += ">";
    return s;
}

std::string TrueFalse(bool b) {
    return b ? "True" : "False";
}

// Drops only the space character; tabs and other whitespace stay in the text and reach ParseHex.
std::string WithoutSpaces(std::string_view text) {
    std::string s;
    for (char c : text) {
        if (c != ' ') {
            s += c;
        }
    }
    return s;
}

}  // namespace

std::string_view PartitionName(int partition) {
    const PartitionLook* l = Look(partition);
    return l ? l->name : std::string_view();
}

std::string_view PartitionLabel(int partition) {
    const PartitionLook* l = Look(partition);
    return l ? l->label : std::string_view();
}

std::string_view PartitionButton(int partition) {
    const PartitionLook* l = Look(partition);
    return l ? l->button : std::string_view();
}

uint32_t PartitionTextColour(int partition) {
    const PartitionLook* l = Look(partition);
    return l ? l->text : 0;
}

uint32_t PartitionPanelColour(int partition) {
    const PartitionLook* l = Look(partition);
    return l ? l->panel : 0;
}

bool PartitionUsable(const link::PartitionState& s) {
    // The mask 0x8A picks bits 1, 3 and 7. For example, stat 0x0B passes, while 0x8B (bit 7 set)
    // and 0x02 (bit 3 clear) do not.
    return (s.stat & 0x8A) == 0x0A;
}

BlockRange UsedRange(const link::PartitionState& s, uint32_t includePartial) {
    BlockRange r;
    r.count = s.dBlksUsed;
    // The block below `b` in the ring, wrapping to its top.
    const auto below = [&s](uint32_t b) {
        // Stepping below the ring's bottom wraps to its top. With a ring 0x100..0x1FF,
        // below(0x100) gives 0x1FF and below(0x180) gives 0x17F.
        const uint32_t down = b - 1;
        return down < s.dBlkPtr0 ? s.dBlkPtr1 : down;
    };
    // A wrapped ring is full: the oldest block is nxtBlk itself and the newest is the one below
    // it, whatever includePartial says.
    if (s.rolCnt != 0) {
        r.first = s.nxtBlk;
        r.last = below(s.nxtBlk);
        return r;
    }
    r.first = s.dBlkPtr0;
    r.last = s.nxtBlk;
    // Example with dBlkPtr0 0x100 and nxtBlk 0x180: with includePartial 0 and nxtIdx 5, last stays
    // 0x180 and the partly written block counts. With nxtIdx 0 or a non-zero includePartial, last
    // becomes 0x17F. The dBlkPtr0 < nxtBlk test leaves an empty ring at first == last.
    if ((includePartial != 0 || s.nxtIdx == 0) && s.dBlkPtr0 < s.nxtBlk) {
        r.last = below(s.nxtBlk);
    }
    return r;
}

std::string RangeText(const BlockRange& range) {
    return HexDigits(range.first, 8) + "-" + HexDigits(range.last, 8) + " (" +
           HexDigits(range.count, 8) + ")";
}

// The count is never parsed and stays 0. "00000100-0000017F (00000080)" gives first 0x100 and last
// 0x17F, and a text without "-" sets only first.
BlockRange RangeOfText(std::string_view text) {
    BlockRange r;
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        r.first = common::ParseHex(WithoutSpaces(text));
        return r;
    }
    r.first = common::ParseHex(WithoutSpaces(text.substr(0, dash)));
    const std::string_view tail = text.substr(dash + 1);
    r.last = common::ParseHex(WithoutSpaces(tail.substr(0, tail.find('('))));
    return r;
}

int PartitionLevel(const link::PartitionState& s) {
    // A ring of 0 blocks reads as empty, which also keeps the division below from dividing by
    // zero.
    if (s.dBlks == 0) {
        return 0;
    }
    if (s.rolCnt != 0) {
        return 1000;
    }
    // The product is taken in 64 bits so that dBlksUsed * 1000 cannot overflow 32 bits; 523 of
    // 1000 blocks gives 523.
    return static_cast<int>(static_cast<uint64_t>(s.dBlksUsed) * 1000 / s.dBlks);
}

std::string LevelPercentText(int level) {
    if (level >= 1000) {
        return "100%";
    }
    // The level is in tenths of a percent: 523 gives "52.3%" and 7 gives "0.7%".
    return std::to_string(level / 10) + "." + std::to_string(level % 10) + "%";
}

std::string LevelSizeText(const link::PartitionState& s) {
    // Block counts are multiplied by the block size in 64 bits, since whole-ring sizes can pass 32
    // bits.
    return common::SizeText(static_cast<uint64_t>(s.dBlksUsed) * s.blkSize) + "/" +
           common::SizeText(static_cast<uint64_t>(s.dBlks) * s.blkSize);
}

std::string_view CardStatusText(uint32_t status) {
    // Bit 2 must be set for any valid status; bit 3 then tells a ready card from a locked one.
    if ((status & 0x04) == 0) {
        return "INVALID";
    }
    return (status & 0x08) != 0 ? "READY" : "LOCKED";
}

// Finds the smallest power of two at least as large as bytes; 3,965,000,000 gives 4,294,967,296.
// The loop stops at 2^63 so the shift cannot leave 64 bits, and 0 is passed through as 0 because p
// starts at 1.
std::string CapacityText(uint64_t bytes) {
    uint64_t p = 1;
    while (p < bytes && p < (uint64_t{1} << 63)) {
        p <<= 1;
    }
    return common::SizeText(bytes == 0 ? 0 : p);
}

std::string_view CardLogoName(const link::SDCI_DATA& info) {
    if (!info.IsSDHC) {
        return "IMG_LOGO_SDSC";
    }
    // SDHC cards of at least 6 * 2^32 bytes (25,769,803,776) get the SDXC picture.
    return info.ByteCapacity >= 6 * (uint64_t{1} << 32) ? "IMG_LOGO_SDXC" : "IMG_LOGO_SDHC";
}

// Each line is the key with "0x" and a fixed number of hex digits. The record size appears twice:
// as recordSize with 8 digits and as recSize with 4.
std::vector<std::string> PartitionReport(const link::PartitionState& s) {
    std::vector<std::string> lines;
    const auto hex = [&lines](std::string_view key, uint32_t v, int digits) {
        lines.push_back(Pair(key, "0x" + HexDigits(v, digits)));
    };
    hex("stat", s.stat, 2);
    hex("blkSize", s.blkSize, 4);
    hex("cfgBlks", s.cfgBlks, 4);
    hex("cfgEntrySize", s.cfgEntrySize, 4);
    hex("cfgMaxEntries", s.cfgMaxEntries, 4);
    hex("cfgSignalsCnt", s.cfgSignalsCnt, 4);
    hex("signalIdx", s.signalIdx, 4);
    hex("cacheIdx", s.cacheIdx, 4);
    hex("pBlkPtr0", s.pBlkPtr0, 8);
    hex("pBlkPtr1", s.pBlkPtr1, 8);
    hex("pBlks", s.pBlks, 8);
    hex("dBlkPtr0", s.dBlkPtr0, 8);
    hex("dBlkPtr1", s.dBlkPtr1, 8);
    hex("dBlks", s.dBlks, 8);
    hex("dBlksUsed", s.dBlksUsed, 8);
    hex("recordSize", s.recSize, 8);
    hex("idxBlkPtr", s.idxBlkPtr, 8);
    hex("cfgBlkPtr", s.cfgBlkPtr, 8);
    hex("rolBlkPtr", s.rolBlkPtr, 8);
    hex("nxtBlk", s.nxtBlk, 8);
    hex("nxtIdx", s.nxtIdx, 8);
    hex("rolCnt", s.rolCnt, 8);
    hex("wrCnt", s.wrCnt, 8);
    hex("recSize", s.recSize, 4);
    return lines;
}

std::vector<std::string> CardReport(const link::SDCI_DATA& i) {
    return {
        Pair("Capacity", CapacityText(i.ByteCapacity)),
        Pair("Status", HexDigits(i.Status, 2)),
        Pair("ByteCapacity", std::to_string(i.ByteCapacity)),
        Pair("BlockCapacity", std::to_string(i.BlockCount)),
        Pair("IsV200", TrueFalse(i.IsV200)),
        Pair("IsSDHC", TrueFalse(i.IsSDHC)),
        Pair("BlockSize", HexDigits(i.BlockSize, 4)),
        Pair("BlockCount", HexDigits(i.BlockCount, 8)),
        Pair("BlockShift", HexDigits(i.BlockShift, 4)),
        Pair("OCR", HexDigits(i.OCR, 8)),
        Pair("CID", common::HexOf(i.CID)),
        Pair("CSD", common::HexOf(i.CSD)),
        Pair("IFC", HexDigits(i.IFC, 8)),
        Pair("CacheEnabled", TrueFalse(i.CacheEnabled)),
        Pair("CacheBlock", HexDigits(i.CacheBlock, 8)),
        Pair("CacheBlockRequest", HexDigits(i.CacheBlockRequest, 8)),
        Pair("RdCount", std::to_string(i.RdCount)),
        Pair("WrCount", std::to_string(i.WrCount)),
        Pair("RdErrorCount", std::to_string(i.RdErrorCount)),
        Pair("WrErrorCount", std::to_string(i.WrErrorCount)),
    };
}

// Keeps only the last two year digits. 2024-03-07 gives the nibbles 2,4,0,3,0,7, which is
// 0x240307.
uint32_t DateCode(int year, int month, int day) {
    return static_cast<uint32_t>(((year % 100) / 10) << 20 | ((year % 10) << 16) |
                                 ((month / 10) << 12) | ((month % 10) << 8) | ((day / 10) << 4) |
                                 (day % 10));
}

uint32_t TimeCode(int hour, int minute, int second) {
    // Uses the same digit packing: 23:59:59 gives 0x235959, the page's default end time.
    return DateCode(hour, minute, second);
}

}  // namespace mzt::sdcard
