// Every record decoder of the command catalogue over arbitrary payloads,
// with the limits the records promise checked on each result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/Catalog.h"
#include "link/CommandsNet.h"
#include "link/CommandsSdCard.h"
#include "link/CommandsSystem.h"
#include "link/CommandsTables.h"
#include "link/Odi.h"
#include "link/Record.h"

namespace {

using namespace mzt::link;

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Splits the input into answers at 0xA5 bytes: the first answer starts the
// list read, the others serve its further requests.
class Answers {
  public:
    explicit Answers(std::string_view data) : data_(data) {}
    Bytes Next() {
        if (pos_ >= data_.size()) {
            return {};
        }
        const size_t end = data_.find('\xA5', pos_);
        const size_t stop = end == std::string_view::npos ? data_.size() : end;
        Bytes out(data_.substr(pos_, stop - pos_));
        pos_ = stop + 1;
        return out;
    }

  private:
    std::string_view data_;
    size_t pos_ = 0;
};

// Decodes `in` as R; a short record needs more bytes than arrived (a whole
// one may have left optional last fields out). Records made of sub-payloads
// (relay groups, integrator entries) can be short inside an entry while
// bytes follow the record, so only their decode is checked for that.
template <class R, bool kSubPayloads = false>
Decoded<R> Checked(std::string_view in) {
    const Decoded<R> d = Decode<R>(in);
    Require(d.got == in.size());
    Require(d.whole || kSubPayloads || d.need > d.got);
    const Reply<R> r = ReplyOf<R>(kOdiOk, d);
    Require(r.Ok() == d.whole);
    FieldValues(r.Record());  // listing never reads past what was decoded
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    Checked<PARM_DATA>(in);
    Checked<ERRO_DATA>(in);
    Checked<SYST_DATA>(in);
    Checked<STAT_DATA>(in);
    Checked<CARD_DATA>(in);
    Checked<PartitionState>(in);
    Checked<PIN_STATE>(in);
    Checked<FBUS_ENABLE>(in);
    Checked<INPUT_STATE>(in);
    Checked<SDC_LOGCFG>(in);
    Checked<PARM_HELD>(in);

    const CHAR_DATA line = Checked<CHAR_DATA>(in).value;
    Require(line.currentPoints.size() <= size_t{line.pointsInUse} * 8);
    Require(line.defaultPoints.size() <= size_t{line.defaultPointsCount} * 8);
    CharPointRange(line);
    if (line.maximumPoints <= 1024) {  // larger tables only cost time here
        Require(CharWholeTable(line).size() == size_t{line.maximumPoints} * 8);
    }

    // Never more profile values than the payload held.
    const Decoded<DIAG_DATA> diag = Checked<DIAG_DATA>(in);
    Require(diag.value.profile.size() <= diag.value.nProf && diag.value.profile.size() * 2 <= size);
    Require(!diag.whole || diag.value.profile.size() == diag.value.nProf);

    const RELY_DATA rely = Checked<RELY_DATA, true>(in).value;
    Require(rely.groupACount <= RELY_DATA::kGroupA && rely.groupBCount <= RELY_DATA::kGroupB &&
            rely.groupCCount <= RELY_DATA::kGroupC);

    const SDCI_DATA sdci = Checked<SDCI_DATA>(in).value;
    Require(sdci.ByteCapacity == uint64_t{sdci.BlockSize} * sdci.BlockCount);

    const SDC_BLOCK block = DecodeSdcBlock(in);
    Require(block.data.size() <= SDC_BLOCK::kDataSize && block.answerSize == size);
    const SDCD_DATA header = Checked<SDCD_DATA>(block.data).value;
    Require(header.rest.size() <= SDC_BLOCK::kDataSize - SDCD_DATA::kRestOffset);

    const DGRT_DATA dgrt = Checked<DGRT_DATA, true>(in).value;
    Require(dgrt.count <= DGRT_DATA::kMaxEntries);

    const std::vector<uint32_t> periods = DecodeEventList(in);
    Require(periods.size() * 4 + 2 <= size || periods.empty());
    Require(DecodeSignalValues(in, 7).size() == 7);

    const LMTS_DATA lmts = Checked<LMTS_DATA>(in).value;
    Require(lmts.count <= LMTS_DATA::kMaxChannels && lmts.secondCount <= LMTS_DATA::kMaxChannels);
    const LMUX_DATA lmux = Checked<LMUX_DATA>(in).value;
    Require(lmux.count <= LMUX_DATA::kMaxChannels);

    // List reads that ask again: every further request gets the next slice.
    {
        Answers answers(in);
        const Bytes first = answers.Next();
        int requests = 0;
        const Decoded<LMTS_DATA> d = AssembleLmtsData(first, [&](uint16_t from) {
            Require(from < LMTS_DATA::kMaxChannels);
            ++requests;
            return answers.Next();
        });
        Require(d.value.count <= LMTS_DATA::kMaxChannels &&
                requests <= int{LMTS_DATA::kMaxChannels});
    }
    {
        Answers answers(in);
        const Bytes first = answers.Next();
        int requests = 0;
        const Decoded<LMUX_DATA> d = AssembleLmuxData(first, [&](uint16_t from) {
            Require(from < LMUX_DATA::kMaxChannels);
            ++requests;
            return answers.Next();
        });
        Require(d.value.count <= LMUX_DATA::kMaxChannels &&
                requests <= int{LMUX_DATA::kMaxChannels});
    }
    return 0;
}
