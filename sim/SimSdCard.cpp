/*
 * Simulates an SD card whose blocks are mostly built on demand. A map holds block 0 and any block
 * written explicitly, and every other block inside a partition's data area is generated from that
 * partition's `records` counter. Each partition is a ring whose whole position (block being
 * filled, offset, laps) is derived from `records`. The event log grows only through NoteEvent. The
 * two logger partitions grow in Advance by one block per elapsed second while the logger runs.
 * Register installs the command handlers, and some of them call Advance first so the counters
 * catch up with the clock before they are reported.
 */
#include "sim/SimSdCard.h"

#include <algorithm>

#include "sim/SimController.h"
#include "sim/SimErrors.h"

namespace mzt::sim {

namespace {
// Partitions are laid out back to back from this block, so Format gives them first blocks 2048,
// 6144 (2048+4096) and 268288 (6144+262144).
constexpr uint32_t kPartitionStart = 2048;
// Index i of these three tables describes partitions[i]: the event log, then logger A, then logger
// B.
constexpr uint32_t kPartitionBlocks[3] = {4096, 262144, 262144};
constexpr uint32_t kPartitionRecordSize[3] = {32, 64, 64};
const char* const kPartitionNames[3] = {"ELOG", "DLOG_A", "DLOG_B"};

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counting the year from March puts the leap day last, so January and February belong to the
    // previous year. As a check, 1970-01-01 gives y=1969, era 4, yoe 369, doy 306 and doe 135080,
    // and 4*146097+135080-719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, every five months span 153 days, so this formula yields the day of
    // that shifted year.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: it splits the day count into 400-year eras of 146097 days, then
// into years, then into a March-based month and day.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days inside the era before dividing by 365, so the last day of a leap year
    // stays in that year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

// Packs two decimal digits into one byte, e.g. 59 becomes 0x59; this only holds for 0..99.
uint8_t Bcd(int v) {
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

// Reads the two nibbles at `shift` as decimal tens and units, e.g. code 0x4759 gives 59 at shift 0
// and 47 at shift 8.
int FromHexDigits(uint32_t code, int shift) {
    return static_cast<int>(((code >> (shift + 4)) & 0xF) * 10 + ((code >> shift) & 0xF));
}

// The device stamp of `seconds` after the event epoch.
Bytes StampBytes(uint64_t seconds) {
    // Builds eight bytes: BCD seconds, minutes and hours, a weekday 0..6 counted with 0 as Sunday,
    // BCD day, month and two-digit year, then a zero byte.
    const int64_t epochDays = DaysFromCivil(SimSdCard::kEventEpochYear, 1, 1);
    const int64_t days = epochDays + static_cast<int64_t>(seconds / 86400);
    // The seconds within the day, so the hours written below stay under 24.
    const uint64_t s = seconds % 86400;
    int y = 0, m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    Bytes b;
    b += static_cast<char>(Bcd(static_cast<int>(s % 60)));
    b += static_cast<char>(Bcd(static_cast<int>(s / 60 % 60)));
    b += static_cast<char>(Bcd(static_cast<int>(s / 3600)));
    b += static_cast<char>((days + 4) % 7);  // 1970-01-01 was a Thursday
    b += static_cast<char>(Bcd(d));
    b += static_cast<char>(Bcd(m));
    b += static_cast<char>(Bcd(y - 2000));
    b += '\0';
    return b;
}

// Writes the same 32 bits through PutI32, so values above INT32_MAX keep their bit pattern.
void PutU32(Bytes& b, uint32_t v) {
    PutI32(b, static_cast<int32_t>(v));
}
}  // namespace

// Block about to be filled: the whole blocks written so far, modulo the ring, offset from
// DataFirst. With 2 records per block and 100 data blocks, records=250 gives 125 blocks and so
// DataFirst+25.
uint32_t SimPartition::NextBlock() const {
    return DataFirst() + static_cast<uint32_t>((records / RecordsPerBlock()) % DataBlocks());
}

// Byte offset of the next record in that block; 0 means the next record starts a fresh block.
uint32_t SimPartition::NextIndex() const {
    return static_cast<uint32_t>(records % RecordsPerBlock()) * recordSize;
}

// Number of complete laps around the data area.
uint32_t SimPartition::RollCount() const {
    return static_cast<uint32_t>(records / RecordsPerBlock() / DataBlocks());
}

// Once the ring has wrapped, every data block holds data; before that, count the full blocks plus
// a partly filled one.
uint32_t SimPartition::BlocksUsed() const {
    if (RollCount() != 0) {
        return DataBlocks();
    }
    return static_cast<uint32_t>(records / RecordsPerBlock()) + (NextIndex() != 0 ? 1 : 0);
}

// Same sum as BlocksUsed before the first lap, but unlike it this keeps growing after wrapping.
uint32_t SimPartition::WriteCount() const {
    return static_cast<uint32_t>(records / RecordsPerBlock()) + (NextIndex() != 0 ? 1 : 0);
}

// Inverse of RollCount, the block offset and NextIndex. `index` is a byte offset, so SetRing(1,
// 1234, 0x60) on 32-byte records adds 3 records.
void SimPartition::SetRing(uint32_t rolls, uint32_t blockOffset, uint32_t index) {
    records = (static_cast<uint64_t>(rolls) * DataBlocks() + blockOffset) * RecordsPerBlock() +
              index / recordSize;
}

SimSdCard::SimSdCard(SimController& device) : device_(device) {
    // Taken first so that the first Advance measures time from construction.
    lastMs_ = device_.Clock().NowMs();
    Format();
    // Some history on the card: an event log that has wrapped once and is
    // part way through a block, a logger A ring that has not wrapped.
    partitions[0].SetRing(1, 1234, 0x60);
    // Logger B keeps zero records, so all of its data blocks read as erased.
    partitions[1].SetRing(0, 1200, 0);
    partitions[1].cfgSignalsCnt = 4;
    // Four entries, matching the count set above. An entry with track 1 is sampled into logger B
    // records, and any other track value, such as 2, into logger A.
    logger[0] = {0x401A0000, 1};
    logger[1] = {0x401A0002, 1};
    logger[2] = {0x401A0030, 2};
    logger[3] = {0x40100001, 2};
}

// Wipes every written block, user writes included, and resets each partition to zero records, so
// all data areas read as erased. The logger configuration and the running state are left alone.
void SimSdCard::Format() {
    blocks_.clear();
    uint32_t next = kPartitionStart;
    for (size_t i = 0; i < partitions.size(); ++i) {
        SimPartition& p = partitions[i];
        p = SimPartition{};
        p.name = kPartitionNames[i];
        p.first = next;
        p.blocks = kPartitionBlocks[i];
        p.recordSize = kPartitionRecordSize[i];
        next += p.blocks;
    }
    // Must follow the loop, since the header reads each partition's first and blocks.
    blocks_[0] = HeaderBlock();
    formatted = true;
}

Bytes SimSdCard::HeaderBlock() const {
    Bytes h;
    // Four 32-byte padded texts, an 8-byte stamp and four ints come before the table, which starts
    // at kTableOffset.
    h += Padded("KESTRANE SDC", 32);
    h += Padded("KMC7710", 32);
    h += Padded("0004711", 32);
    h += Padded("FAT-FREE V3", 32);
    h += Bytes("\x26\x03\x18\x12\x00\x00\x00\x00", 8);  // format stamp
    PutI32(h, kBlockSize);
    PutI32(h, kBlockCount);
    PutI32(h, static_cast<int32_t>(partitions.size()));
    PutI32(h, 0);  // the partition table starts in this block
    h.resize(kTableOffset, '\0');
    for (size_t i = 0; i < partitions.size(); ++i) {
        const SimPartition& p = partitions[i];
        // Each table entry is sixteen 32-bit words, 64 bytes: a 1-based number, the spans and
        // counts of the partition, its record size, then five zeros.
        for (uint32_t v : {static_cast<uint32_t>(i + 1), p.first, p.first + p.blocks - 1, p.blocks,
                           p.DataFirst(), p.DataLast(), p.DataBlocks(), p.first + p.cfgBlks,
                           p.first, p.DataFirst(), p.recordSize, 0u, 0u, 0u, 0u, 0u}) {
            PutU32(h, v);
        }
    }
    h.resize(kBlockSize, '\0');  // an entry with content 0 ends the table
    return h;
}

// Only the count grows; the record's bytes are produced from its sequence number when a block is
// read.
void SimSdCard::NoteEvent() {
    ++partitions[0].records;
}

// Times at or before the last one are ignored. Only whole seconds are consumed, and the remainder
// carries over: lastMs_=1000 and nowMs=3700 add 2 seconds and leave lastMs_ at 3000, so a call at
// 4200 adds 1 more.
void SimSdCard::Advance(uint64_t nowMs) {
    if (nowMs <= lastMs_) {
        return;
    }
    const uint64_t seconds = (nowMs - lastMs_) / 1000;
    // While stopped, the whole gap is dropped, so idle time is never logged later.
    if (!loggerRunning) {
        lastMs_ = nowMs;
        return;
    }
    lastMs_ += seconds * 1000;
    // Both loggers fill one block per second.
    for (SimPartition* p : {&partitions[1], &partitions[2]}) {
        p->records += seconds * p->RecordsPerBlock();
    }
}

// A pure function of seq. seq%8 picks the code and the extra words, and the stamp lies
// seq*kEventSpacingS seconds after the epoch, so rereading a slot gives identical bytes.
Bytes SimSdCard::EventRecordBytes(uint64_t seq) const {
    const uint32_t n = static_cast<uint32_t>(seq);
    uint32_t eco = 0;
    uint32_t add = 0;
    uint32_t word = 0;
    switch (seq % 8) {
        case 0:
            eco = 0xFFE4;
            add = 0x0200 | (n % 4 + 1);
            word = n % 3 == 0 ? 0xFFFF : n % 16;
            break;
        case 1:
            eco = 0xFFE5;
            add = 0x0011;
            // The product wraps modulo 2^32, giving values that vary widely from record to record.
            word = n * 2654435761u;
            break;
        case 2:
            eco = 0xFFE6;
            word = n % 16 < 8 ? 2 : 3;
            break;
        case 3:
            eco = 1001;
            break;
        case 4:
            eco = 0xFFF1;
            add = n & 16;
            break;
        case 5:
            eco = 0xFFF5;
            add = 0x0107;
            word = 0x0108;
            break;
        case 6:
            eco = 1500;
            break;
        default:
            eco = 0x1234;  // a code the device has no text for
            break;
    }
    Bytes b = StampBytes(seq * kEventSpacingS);
    PutU32(b, eco);
    PutU32(b, add);
    PutU32(b, 360000 + n * kEventSpacingS);  // operating time
    PutU32(b, n);                            // further data
    PutU32(b, n);
    PutU32(b, word);
    // The stamp (8 bytes) and six words (24 bytes) make 32 bytes, which already matches the event
    // log's record size.
    b.resize(partitions[0].recordSize, '\0');
    return b;
}

Bytes SimSdCard::LoggerRecordBytes(const SimPartition& p, uint64_t seq, uint16_t track) const {
    // One record per slot of the ring: the time stamp in whole seconds, msc
    // the milliseconds within that second, then one sample of every entry
    // configured for this track.
    const uint64_t rpb = p.RecordsPerBlock();
    // Logger rings fill one block per second, so the block number of a record is its stamp in
    // seconds.
    Bytes b = StampBytes(seq / rpb);
    // Spreads the slots of one second evenly; with 4 records per block they fall at 0, 250, 500
    // and 750 ms. The division truncates when the count does not divide 1000.
    PutU32(b, static_cast<uint32_t>(seq % rpb * (1000 / rpb)));
    Bytes samples;
    uint32_t cnt = 0;
    for (size_t i = 0; i < kLoggerEntries; ++i) {
        const LoggerEntry& e = logger[i];
        // Skips empty entries (code 0) and entries for the other track; track 1 maps to 1 and
        // every other value to 0.
        if (e.code == 0 || (e.track == 1 ? 1 : 0) != track) {
            continue;
        }
        ++cnt;
        PutU32(samples, e.code);
        PutU32(samples, LoggerValue(seq, i));
    }
    PutU32(b, cnt);
    return b + samples;
}

// A sample that depends only on seq and the entry, e.g. entry 2 at seq 10 gives 10*3+2000=2030.
uint32_t SimSdCard::LoggerValue(uint64_t seq, size_t entry) {
    return static_cast<uint32_t>(seq * (entry + 1) + 1000 * entry);
}

// Turns the date code (year, month and day nibble pairs at bits 16, 8 and 0) and the time code
// (hours, minutes and seconds) into seconds after the epoch. It then rounds up to the first event
// at or after that moment. Moments at or before the epoch give 0.
uint64_t SimSdCard::EventSeqAt(uint32_t dateCode, uint32_t timeCode) {
    const int64_t days = DaysFromCivil(2000 + FromHexDigits(dateCode, 16),
                                       static_cast<unsigned>(FromHexDigits(dateCode, 8)),
                                       static_cast<unsigned>(FromHexDigits(dateCode, 0))) -
                         DaysFromCivil(kEventEpochYear, 1, 1);
    const int64_t seconds = days * 86400 + FromHexDigits(timeCode, 16) * 3600 +
                            FromHexDigits(timeCode, 8) * 60 + FromHexDigits(timeCode, 0);
    if (seconds <= 0) {
        return 0;
    }
    return (static_cast<uint64_t>(seconds) + kEventSpacingS - 1) / kEventSpacingS;
}

Bytes SimSdCard::RingBlock(const SimPartition& p, size_t index, uint32_t number) const {
    Bytes b;
    b.reserve(kBlockSize);
    const uint64_t rpb = p.RecordsPerBlock();
    const uint64_t lap = static_cast<uint64_t>(p.DataBlocks()) * rpb;
    // Slot number of the first record slot in this block.
    const uint64_t blockSeq = static_cast<uint64_t>(number - p.DataFirst()) * rpb;
    // Partitions other than the event log hold records whose length varies with the number of
    // configured entries.
    if (index != 0) {
        // A logger block: the records of its written slots, zero bytes after
        // the last one; a block never written is erased.
        if (p.records <= blockSeq) {
            // Only whole blocks are checked here: if the block's first slot was never written, the
            // block reads fully erased.
            return Bytes(kBlockSize, '\xFF');
        }
        const uint16_t track = index == 2 ? 1 : 0;
        for (uint64_t k = 0; k < rpb && blockSeq + k < p.records; ++k) {
            const uint64_t slot = blockSeq + k;
            // Maps a slot to the newest record stored in it. With lap 100 and records 250, slot 30
            // gives (249-30)/100=2 laps and so seq 230, and slot 60 gives 1 lap and so seq 160.
            const uint64_t seq = slot + (p.records - 1 - slot) / lap * lap;
            const Bytes r = LoggerRecordBytes(p, seq, track);
            // Records that no longer fit are dropped, and the rest of the block stays zero.
            if (b.size() + r.size() > kBlockSize) {
                break;
            }
            b += r;
        }
        b.resize(kBlockSize, '\0');
        return b;
    }
    for (uint64_t k = 0; k < rpb; ++k) {
        const uint64_t slot = blockSeq + k;
        if (p.records <= slot) {
            b += Bytes(p.recordSize, '\xFF');  // never written
            continue;
        }
        const uint64_t seq = slot + (p.records - 1 - slot) / lap * lap;
        b += EventRecordBytes(seq);
    }
    // Fills any space left after rpb fixed-size records with erased bytes.
    b.resize(kBlockSize, '\xFF');
    return b;
}

Bytes SimSdCard::Block(uint32_t number) const {
    // Written blocks and the header take priority over built ring content. A block found neither
    // in the map nor in any data area reads as erased.
    const auto it = blocks_.find(number);
    if (it != blocks_.end()) {
        return it->second;
    }
    for (size_t i = 0; i < partitions.size(); ++i) {
        const SimPartition& p = partitions[i];
        if (number >= p.DataFirst() && number <= p.DataLast()) {
            return RingBlock(p, i, number);
        }
    }
    return Bytes(kBlockSize, '\xFF');
}

void SimSdCard::WriteBlock(uint32_t number, const Bytes& data) {
    // Kept in the map, so it shadows any built content until the next Format.
    blocks_[number] = Padded(data, kBlockSize, '\xFF');
    ++writeCount;
}

uint32_t SimSdCard::FindBlock(size_t index, uint32_t firstBlock, uint32_t lastBlock,
                              uint32_t dateCode, uint32_t timeCode) const {
    const SimPartition& p = partitions[index];
    // 0 is the "not found" answer for every failure path here.
    if (p.records == 0) {
        return 0;
    }
    const uint64_t rpb = p.RecordsPerBlock();
    const uint64_t lap = static_cast<uint64_t>(p.DataBlocks()) * rpb;
    // The oldest record still in the ring starts the block after the one
    // being written.
    const uint64_t oldest = p.records > lap ? (p.records / rpb + 1) * rpb - lap : 0;
    uint64_t seq = oldest;
    // Only the event log is searched by time; for logger partitions the date and time are ignored
    // and the oldest block is returned.
    if (index == 0) {
        seq = std::max(EventSeqAt(dateCode, timeCode), oldest);
        if (seq >= p.records) {
            return 0;  // nothing at or after that moment
        }
    }
    const uint32_t block = p.DataFirst() + static_cast<uint32_t>((seq / rpb) % p.DataBlocks());
    // When firstBlock > lastBlock, the range wraps around, so 900..100 accepts both 950 and 50.
    const bool inRange = firstBlock <= lastBlock ? block >= firstBlock && block <= lastBlock
                                                 : block >= firstBlock || block <= lastBlock;
    return inRange ? block : 0;
}

Bytes SimSdCard::DiagBytes() const {
    Bytes b;
    PlPutByte(b, static_cast<uint32_t>((present ? 0x01 : 0) | (formatted ? 0x02 : 0) |
                                       (loggerRunning ? 0x10 : 0) | cacheFlags));
    PlPutByte(b, 0x00);
    return b;
}

Bytes SimSdCard::InfoRecord() const {
    Bytes b;
    PlPutByte(b, present ? 0x0C : 0x00);  // bit 2 valid card, bit 3 ready
    PlPutWord(b, kBlockSize);
    PutI32(b, kBlockCount);
    PlPutByte(b, 9);                                                         // block shift
    PutI32(b, static_cast<int32_t>(0xC0FF8000));                             // OCR
    PlPutText(b, Bytes("\x03SDSU04G\x80\x12\x34\x56\x78\x00\xC4\x01", 16));  // CID
    PlPutText(b, Bytes("\x40\x0E\x00\x32\x5B\x59\x00\x00\x1D\x8A\x7F\x80\x0A\x40\x00\x01", 16));
    PutI32(b, 0x1AA);  // IFC
    PlPutByte(b, 1);   // IsV200
    PlPutByte(b, 1);   // IsSDHC
    PlPutByte(b, 1);   // CacheEnabled
    // Reports logger A's next block; the following words come from fields of this object.
    PutU32(b, partitions[1].NextBlock());
    PutI32(b, -1);
    PlPutWord(b, readCount);
    PlPutWord(b, writeCount);
    PlPutWord(b, 0);
    PlPutWord(b, 0);
    return b;
}

void SimSdCard::CountLoggerEntries() {
    // Both logger partitions report the total of configured entries, whatever their track.
    const auto used = static_cast<uint16_t>(std::count_if(
        logger.begin(), logger.end(), [](const LoggerEntry& e) { return e.code != 0; }));
    partitions[1].cfgSignalsCnt = used;
    partitions[2].cfgSignalsCnt = used;
}

uint32_t SimSdCard::NextIndexOf(const SimPartition& p) const {
    // p must be an element of partitions for this index to mean anything.
    const auto index = static_cast<size_t>(&p - partitions.data());
    if (index == 0 || index >= partitions.size() || p.NextIndex() == 0) {
        return p.NextIndex();
    }
    // A logger record is as long as its samples: the next one goes after the
    // records already in the block, as RingBlock lays them out.
    const size_t size = LoggerRecordBytes(p, 0, index == 2 ? 1 : 0).size();
    const uint64_t inBlock = p.records % p.RecordsPerBlock();
    const uint64_t fit = kBlockSize / size;
    return static_cast<uint32_t>(std::min(inBlock, fit) * size);
}

void SimSdCard::ShrinkPartition(size_t index, uint32_t blocks) {
    // Moves every later partition to follow this one and rebuilds the header; no partition's
    // records count is changed.
    SimPartition& p = partitions[index];
    p.blocks = blocks;
    uint32_t next = p.first + p.blocks;
    for (size_t i = index + 1; i < partitions.size(); ++i) {
        partitions[i].first = next;
        next += partitions[i].blocks;
    }
    blocks_[0] = HeaderBlock();
}

// One stat byte, seven 16-bit words and fifteen 32-bit words describing the ring's layout and
// position.
Bytes SimSdCard::PartitionRecord(const SimPartition& p) const {
    Bytes b;
    PlPutByte(b, p.stat);
    for (uint16_t w : {kBlockSize, p.cfgBlks, p.cfgEntrySize, p.cfgMaxEntries, p.cfgSignalsCnt,
                       p.signalIdx, p.cacheIdx}) {
        PlPutWord(b, w);
    }
    for (uint32_t v :
         {p.first, p.first + p.blocks - 1, p.blocks, p.DataFirst(), p.DataLast(), p.DataBlocks(),
          p.BlocksUsed(), p.first + p.cfgBlks, p.first, p.DataFirst(), p.NextBlock(),
          NextIndexOf(p), p.RollCount(), p.WriteCount(), p.recordSize}) {
        PutU32(b, v);
    }
    return b;
}

void SimSdCard::Register(SimCommandTable& t) {
    // Status word used by several handlers: 0 for success, 1 for a wrong key or a missing card.
    const auto result = [](uint32_t code) {
        Bytes b;
        PlPutWord(b, code);
        return b;
    };
    t.Add(0x07, 0x000A, "SdcFormat", 4, [this, result](SimFields& in, const SimContext&) {
        // A wrong key or an absent card still gets an Ack, carrying status 1 instead of a refusal.
        if (in.U32("key") != kConfirmKey || !present) {
            return SimReply::Ack(result(1));
        }
        Format();
        return SimReply::Ack(result(0), kFormatMs);
    });
    t.Add(0x07, 0x000B, "SdcFormatState", 0, [this, result](SimFields&, const SimContext&) {
        return SimReply::Ack(result(formatted ? 1 : 0));
    });
    t.Add(0x07, 0x000F, "SdcLogCfgRead", 2, [this](SimFields& in, const SimContext&) {
        const uint32_t i = in.U16("entry");
        if (i >= kLoggerEntries) {
            return SimReply::Refuse();
        }
        Bytes b;
        PlPutLong(b, logger[i].code);
        PlPutWord(b, logger[i].track);
        return SimReply::Ack(b);
    });
    t.Add(0x07, 0x0010, "SdcLogCfgWrite", 8, [this](SimFields& in, const SimContext&) {
        const uint32_t i = in.U16("entry");
        const uint32_t code = in.U32("code");
        const uint32_t track = in.U16("track");
        if (i >= kLoggerEntries) {
            return SimReply::Refuse();
        }
        logger[i] = {code, static_cast<uint16_t>(track)};
        CountLoggerEntries();
        return SimReply::Ack();
    });
    t.Add(0x07, 0x0011, "SdcLogCfgClear", 0, [this](SimFields&, const SimContext&) {
        logger.fill({});
        CountLoggerEntries();
        return SimReply::Ack();
    });
    t.Add(0x07, 0x0015, "SdcLogRunning", 0, [this, result](SimFields&, const SimContext&) {
        return SimReply::Ack(result(loggerRunning ? 1 : 0));
    });
    t.Add(0x07, 0x0016, "SdcLogRun", 2, [this](SimFields& in, const SimContext& ctx) {
        const uint32_t run = in.U16("run");
        if (run > 1) {
            return SimReply::Refuse();
        }
        // Catches up under the old state first, so starting does not credit the idle gap and
        // stopping keeps the time already run.
        Advance(ctx.nowMs);
        loggerRunning = run == 1;
        return SimReply::Ack();
    });
    t.Add(0x07, 0x001B, "SdcLogCacheReset", 0, [this](SimFields&, const SimContext&) {
        cacheFlags = 0;
        return SimReply::Ack();
    });
    t.Add(0x07, 0x001F, "SdcLogCfgMask", 0, [this](SimFields&, const SimContext&) {
        Bytes b(kLoggerEntries / 8, '\0');
        for (size_t i = 0; i < kLoggerEntries; ++i) {
            if (logger[i].code != 0) {
                // Bit i%8 of byte i/8 marks a configured entry, e.g. entries 0 to 3 give a first
                // byte of 0x0F.
                b[i / 8] = static_cast<char>(static_cast<uint8_t>(b[i / 8]) | (1u << (i % 8)));
            }
        }
        return SimReply::Ack(b);
    });
    t.Add(0x07, 0x0025, "SdcLogFlush", 0, [this](SimFields&, const SimContext&) {
        cacheFlags = 0;
        return SimReply::Ack();
    });
    t.Add(0x07, 0x002B, "SdcAdapt", 4, [this, result](SimFields& in, const SimContext&) {
        if (in.U32("key") != kConfirmKey || !present) {
            return SimReply::Ack(result(1));
        }
        // Marks the card formatted without wiping blocks or resetting counters, unlike SdcFormat.
        formatted = true;
        return SimReply::Ack(result(0), kAdaptMs);
    });
    t.Add(0x07, 0x0040, "SdcRead", 2, [this](SimFields& in, const SimContext& ctx) {
        const uint32_t p = in.U16("partition");
        if (p >= partitions.size()) {
            return SimReply::Refuse();
        }
        Advance(ctx.nowMs);
        return SimReply::Ack(PartitionRecord(partitions[p]));
    });
    t.Add(0x07, 0x0041, "SdcClearPartition", 2, [this](SimFields& in, const SimContext&) {
        const uint32_t p = in.U16("partition");
        if (p >= partitions.size()) {
            return SimReply::Refuse();
        }
        // The data area reads as erased afterwards, but blocks held in the map stay as written.
        partitions[p].records = 0;
        return SimReply::Ack();
    });
    // The 18 bytes are a 16-bit partition number and four 32-bit values.
    t.Add(0x07, 0x0042, "SdcFind", 18, [this](SimFields& in, const SimContext&) {
        const uint32_t p = in.U16("partition");
        const uint32_t firstBlock = in.U32("firstBlock");
        const uint32_t lastBlock = in.U32("lastBlock");
        const uint32_t date = in.U32("date");
        const uint32_t time = in.U32("time");
        if (p >= partitions.size()) {
            return SimReply::Refuse();
        }
        Bytes b;
        const uint32_t found = FindBlock(p, firstBlock, lastBlock, date, time);
        PutU32(b, found);
        return SimReply::Ack(b);
    });
    t.Add(0x07, 0x0043, "SdcInfo", 0,
          [this](SimFields&, const SimContext&) { return SimReply::Ack(InfoRecord()); });
    t.Add(0x07, 0x0060, "SdcBlockRead", 4, [this](SimFields& in, const SimContext&) {
        const uint32_t n = in.U32("block");
        if (!present || n >= static_cast<uint32_t>(kBlockCount)) {
            return SimReply::Refuse();
        }
        const Bytes data = Block(n);
        ++readCount;
        // A 16-bit sum of the data bytes; a 512-byte block of 0xFF sums to 130560, which gives
        // 0xFE00.
        uint32_t check = 0;
        for (char c : data) {
            check += static_cast<uint8_t>(c);
        }
        Bytes b;
        PlPutWord(b, kBlockSize);
        b += data;
        PlPutWord(b, check & 0xFFFF);
        return SimReply::Ack(b);
    });
    t.Add(0x07, 0x0061, "SdcBlockWrite", 4, [this, result](SimFields& in, const SimContext&) {
        const uint32_t n = in.U32("block");
        if (!present || n >= static_cast<uint32_t>(kBlockCount)) {
            return SimReply::Refuse();
        }
        // Counted in writeCount by WriteBlock, not in readCount.
        WriteBlock(n, in.Rest("data"));
        return SimReply::Ack(result(0));
    });
}

}  // namespace mzt::sim
