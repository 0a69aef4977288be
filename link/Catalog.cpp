#include "link/Catalog.h"

#include <algorithm>

namespace mzt::link {

CharPoint CharPointAt(std::string_view table, size_t i) {
    if (table.size() / kCharPointSize <= i) {
        return {};
    }
    PlReader r(table.substr(kCharPointSize * i, kCharPointSize));
    CharPoint p;
    p.x = r.PlGetInt(4);
    p.y = r.PlGetInt(4);
    return p;
}

CharRange CharPointRange(const CHAR_DATA& line) {
    // Only the points the table holds: the count alone may promise more.
    const size_t n = std::min<size_t>(line.pointsInUse, line.currentPoints.size() / kCharPointSize);
    CharRange range;
    for (size_t i = 0; i < n; ++i) {
        const CharPoint p = CharPointAt(line.currentPoints, i);
        if (i == 0) {
            range = {p.x, p.x, p.y, p.y};
            continue;
        }
        range.minX = std::min(range.minX, p.x);
        range.maxX = std::max(range.maxX, p.x);
        range.minY = std::min(range.minY, p.y);
        range.maxY = std::max(range.maxY, p.y);
    }
    return range;
}

Bytes CharWholeTable(const CHAR_DATA& line) {
    return PlFit(line.currentPoints, static_cast<size_t>(line.maximumPoints) * kCharPointSize,
                 0x00);
}

namespace {

// Layout of one entry of each relay group.
constexpr std::array<Wire, 8> kRelayEntryA = {Wire::kU8,  Wire::kU8,  Wire::kU16, Wire::kU16,
                                              Wire::kU16, Wire::kU16, Wire::kU16, Wire::kI16};
constexpr std::array<Wire, 2> kRelayEntryB = {Wire::kU16, Wire::kU16};
constexpr std::array<Wire, 1> kRelayEntryC = {Wire::kU16};

// A group: a U8 count, then that many counted sub-payloads, each holding the
// entry's fields. Every announced entry is taken off the payload so that a
// long group never shifts the groups after it; only the first `kept.size()`
// are kept. Entries beyond what arrived are booked as missing without a
// loop over the count.
template <class T, size_t K, size_t F>
uint32_t TakeGroup(FieldReader& in, std::array<T, K>& kept, const std::array<Wire, F>& layout) {
    const uint32_t count = static_cast<uint32_t>(in.Int(Wire::kU8));
    for (uint32_t i = 0; i < count; ++i) {
        if (in.Remaining() == 0) {
            in.Fixed(count - i);  // at least the length byte of each entry is missing
            break;
        }
        const uint32_t declared = static_cast<uint32_t>(in.Int(Wire::kU8));
        const std::string entry = in.Fixed(declared);
        if (i >= K) {
            continue;
        }
        FieldReader e(entry);
        for (size_t k = 0; k < F; ++k) {
            const int64_t v = e.Int(layout[k]);
            if constexpr (F == 1) {
                kept[i] = static_cast<T>(v);
            } else {
                kept[i][k] = static_cast<typename T::value_type>(v);
            }
        }
        in.Absorb(e, declared);
    }
    return std::min<uint32_t>(count, K);
}

template <class T, size_t K>
void ListGroup(FieldSink& out, const char* countName, const char* name, uint32_t count,
               const std::array<T, K>& kept) {
    out.Number(countName, count, false);
    for (size_t i = 0; i < count && i < K; ++i) {
        const std::string entry = RecordLister<RELY_DATA>::Indexed(name, i);
        if constexpr (std::is_integral_v<T>) {
            out.Number(entry, static_cast<int64_t>(kept[i]), std::is_signed_v<T>);
        } else {
            for (size_t k = 0; k < kept[i].size(); ++k) {
                out.Number(RecordLister<RELY_DATA>::Indexed(entry, k),
                           static_cast<int64_t>(kept[i][k]),
                           std::is_signed_v<typename T::value_type>);
            }
        }
    }
}

// Channel i is taken from the current answer; when that is used up, the
// reader asks again from channel i. A list that ends early books the
// channels it still owes as missing.
template <class Channel, size_t N>
void TakeChannels(FieldReader& in, uint32_t count, std::array<Channel, N>& channels) {
    for (uint32_t i = 0; i < count && i < N; ++i) {
        if (in.Remaining() == 0 && !in.Refilled(static_cast<uint16_t>(i))) {
            in.Fixed(static_cast<size_t>(count - i) * MinimumSize<Channel>());
            return;
        }
        RecordDecoder<Channel> decoder(channels[i], in);
        Channel::Fields(decoder);
    }
}

template <class Channel, size_t N>
void ListChannels(FieldSink& out, uint32_t count, const std::array<Channel, N>& channels) {
    for (size_t i = 0; i < count && i < N; ++i) {
        out.Record(RecordLister<Channel>::Indexed("channels", i), channels[i]);
    }
}

}  // namespace

void RelyGroups::Decode(RELY_DATA& d, FieldReader& in) {
    d.groupACount = TakeGroup(in, d.groupA, kRelayEntryA);
    d.groupBCount = TakeGroup(in, d.groupB, kRelayEntryB);
    d.groupCCount = TakeGroup(in, d.groupC, kRelayEntryC);
}

void RelyGroups::List(const RELY_DATA& d, FieldSink& out) {
    ListGroup(out, "groupACount", "groupA", d.groupACount, d.groupA);
    ListGroup(out, "groupBCount", "groupB", d.groupBCount, d.groupB);
    ListGroup(out, "groupCCount", "groupC", d.groupCCount, d.groupC);
}

void SdciCapacity::Decode(SDCI_DATA& d, FieldReader&) {
    d.ByteCapacity = static_cast<uint64_t>(d.BlockSize) * d.BlockCount;
}

void SdciCapacity::List(const SDCI_DATA& d, FieldSink& out) {
    out.Number("ByteCapacity", static_cast<int64_t>(d.ByteCapacity), false);
}

void DgrtEntries::Decode(DGRT_DATA& d, FieldReader& in) {
    for (uint32_t i = 0; i < d.count; ++i) {
        // Each entry is a block of the announced size, decoded from its start.
        const std::string block = in.Fixed(d.entrySize);
        FieldReader e(block);
        RecordDecoder<DGRT_ENTRY> decoder(d.entries[i], e);
        DGRT_ENTRY::Fields(decoder);
        in.Absorb(e, d.entrySize);
    }
}

void DgrtEntries::List(const DGRT_DATA& d, FieldSink& out) {
    for (size_t i = 0; i < d.count && i < DGRT_DATA::kMaxEntries; ++i) {
        out.Record(RecordLister<DGRT_ENTRY>::Indexed("entries", i), d.entries[i]);
    }
}

void LmtsChannels::Decode(LMTS_DATA& d, FieldReader& in) {
    TakeChannels(in, d.count, d.channels);
}

void LmtsChannels::List(const LMTS_DATA& d, FieldSink& out) {
    ListChannels(out, d.count, d.channels);
}

void LmuxChannels::Decode(LMUX_DATA& d, FieldReader& in) {
    TakeChannels(in, d.count, d.channels);
}

void LmuxChannels::List(const LMUX_DATA& d, FieldSink& out) {
    ListChannels(out, d.count, d.channels);
}

LMTS_CNL LmtsChannelDefault() {
    LMTS_CNL c;
    c.max = 100;
    c.inc = 10;
    c.dec = 10;
    return c;
}

LMUX_CNL LmuxChannelDefault() {
    return LMUX_CNL{};
}

SDC_BLOCK DecodeSdcBlock(std::string_view payload) {
    SDC_BLOCK b = Decode<SDC_BLOCK>(payload).value;
    b.answerSize = payload.size();
    return b;
}

Decoded<LMTS_DATA> AssembleLmtsData(std::string_view first, const ChannelRefetch& refetch) {
    FieldReader in(first);
    in.SetRefill(refetch, LMTS_DATA::kHeaderSize);
    return DecodeFrom<LMTS_DATA>(in);
}

Decoded<LMUX_DATA> AssembleLmuxData(std::string_view first, const ChannelRefetch& refetch) {
    FieldReader in(first);
    in.SetRefill(refetch, LMUX_DATA::kHeaderSize);
    return DecodeFrom<LMUX_DATA>(in);
}

}  // namespace mzt::link
