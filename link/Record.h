// Records declared once.
//
// Every device record lists its fields once, in wire order, in a static
// member template `Fields(v)`:
//
//   template <class V> static void Fields(V& v) {
//       v.Int(&PARM_DATA::code, "code", Wire::kU16);
//       v.Text(&PARM_DATA::name, "name", TextRule::kPlain);
//       ...
//   }
//
// From that one list follow the decoder (Decode<R>), the record's minimum
// size (MinimumSize<R>), the named values that printers and dumps use
// (FieldValues<R>, FieldPairs<R>) and the reply of a command wrapper
// (ReplyOf<R>). Fields whose meaning depends on other fields (counts that
// size a table, sub-payloads) are declared with Table, List or a Hook of
// their own.
//
// A decode tells whether the payload held the whole record. A record whose
// last fields may be missing says so with `v.Optional()` before them. A
// wrapper's Reply holds the decoded record only when the answer was whole;
// a short answer gives the zero record and the result kShortAnswer, so that
// nothing the device did not send is ever shown or written back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "link/Payload.h"

namespace mzt::link {

// Width and signedness of an integer on the wire (little-endian).
enum class Wire : uint8_t { kU8, kU16, kU32, kU64, kI8, kI16, kI32 };

constexpr size_t WireWidth(Wire w) {
    switch (w) {
        case Wire::kU8:
        case Wire::kI8:
            return 1;
        case Wire::kU16:
        case Wire::kI16:
            return 2;
        case Wire::kU32:
        case Wire::kI32:
            return 4;
        case Wire::kU64:
            return 8;
    }
    return 0;
}

// How a received text is shaped before it is kept.
enum class TextRule : uint8_t {
    kUnshaped,  // as sent
    kPlain,     // trailing spaces removed
    kCleaned,   // bytes outside 32..254 become spaces, then trimmed on both sides
    kTrimmed,   // spaces trimmed on both sides
    kNickname,  // trimmed, then cleaned
    kPadded,    // 0xFF and 0x00 bytes removed, then trimmed on both sides
    kBinary,    // bytes, not text; printed in hexadecimal
};

std::string ShapeText(std::string raw, TextRule rule);

// Takes fields off a payload and keeps count of the bytes the record needs.
// A field that does not fit decodes as 0 or as what of it arrived (the
// payload codec's rules) and makes the record short.
class FieldReader {
  public:
    explicit FieldReader(std::string_view payload) : r_(payload), got_(payload.size()) {}

    int64_t Int(Wire w);
    // Counted text: a length byte n, then n bytes.
    std::string Text();
    // The next n bytes.
    std::string Fixed(size_t n);
    // Whatever is left.
    std::string Rest();
    void Skip(size_t n);
    // Fields after this point may be missing altogether; one that is cut
    // inside still makes the record short.
    void BeginOptional() { optional_ = true; }

    size_t Remaining() const { return r_.Remaining(); }
    // A sub-payload of `declared` bytes (a counted text or a block holding
    // fields) that was short makes this record short; what its fields need
    // beyond the declared size counts as needed too.
    void Absorb(const FieldReader& sub, size_t declared);
    // List reads that ask again: `refill(first)` gives the next answer from
    // item `first` on (empty when the request failed); its first `header`
    // bytes are dropped and the rest is read on.
    using Refill = std::function<Bytes(uint16_t first)>;
    void SetRefill(Refill refill, size_t header) {
        refill_ = std::move(refill);
        refillHeader_ = header;
    }
    // True when a further answer brought more than its header.
    bool Refilled(uint16_t first);

    bool Whole() const { return !short_; }
    size_t Got() const { return got_; }
    size_t Need() const { return need_; }

  private:
    // Books `n` bytes as needed; false (and short) when fewer remain.
    bool Take(size_t n);
    PlReader r_;
    Refill refill_;
    size_t refillHeader_ = 0;
    Bytes continued_;
    size_t got_ = 0;
    size_t need_ = 0;
    bool optional_ = false;
    bool short_ = false;
};

// One named value of a record, as printers and dumps see it.
struct FieldValue {
    std::string name;
    bool isText = false;
    bool isSigned = false;
    int64_t number = 0;  // integers (the bits of a U64 for unsigned fields)
    std::string text;    // texts and byte fields, shaped as kept
    TextRule rule = TextRule::kUnshaped;

    // Decimal for integers, the text as kept, uppercase hexadecimal for bytes.
    std::string Display() const;
};

// Collects FieldValues; record listers and hooks add to it.
class FieldSink {
  public:
    explicit FieldSink(std::vector<FieldValue>& out, std::string prefix = {})
        : out_(out), prefix_(std::move(prefix)) {}
    void Number(std::string_view name, int64_t value, bool isSigned);
    void Text(std::string_view name, std::string text, TextRule rule);
    template <class S>
    void Record(std::string_view name, const S& sub);
    std::string Name(std::string_view name) const { return prefix_ + std::string(name); }

  protected:
    std::vector<FieldValue>& out_;
    std::string prefix_;
};

template <class T>
inline constexpr bool kSignedField = std::is_signed_v<T>;

// ---------------------------------------------------------------------------
// The two visitors every declaration is walked with.

template <class R>
class RecordDecoder {
  public:
    RecordDecoder(R& rec, FieldReader& in) : rec_(rec), in_(in) {}

    template <class M>
    void Int(M R::*m, const char*, Wire w) {
        rec_.*m = static_cast<M>(in_.Int(w));
    }
    // A count that the record never holds more than `max` of.
    template <class M>
    void Clamped(M R::*m, const char*, Wire w, uint32_t max) {
        const int64_t v = in_.Int(w);
        rec_.*m = static_cast<M>(v < static_cast<int64_t>(max) ? v : max);
    }
    template <class M, size_t N>
    void Ints(std::array<M, N> R::*m, const char*, Wire w) {
        for (M& x : rec_.*m) {
            x = static_cast<M>(in_.Int(w));
        }
    }
    void Text(std::string R::*m, const char*, TextRule rule) {
        rec_.*m = ShapeText(in_.Text(), rule);
    }
    void Fixed(std::string R::*m, const char*, size_t width, TextRule rule) {
        rec_.*m = ShapeText(in_.Fixed(width), rule);
    }
    template <size_t N>
    void Fixed(std::array<std::string, N> R::*m, const char*, size_t width, TextRule rule) {
        for (std::string& x : rec_.*m) {
            x = ShapeText(in_.Fixed(width), rule);
        }
    }
    void Rest(std::string R::*m, const char*, TextRule rule) {
        rec_.*m = ShapeText(in_.Rest(), rule);
    }
    void Skip(size_t n) { in_.Skip(n); }
    void Optional() { in_.BeginOptional(); }
    template <class S>
    void Nested(S R::*m, const char*) {
        RecordDecoder<S> sub(rec_.*m, in_);
        S::Fields(sub);
    }
    // A count, then count x `elementSize` bytes kept as one byte string.
    template <class C>
    void Table(C R::*count, const char*, Wire countWire, std::string R::*table, const char*,
               size_t elementSize) {
        rec_.*count = static_cast<C>(in_.Int(countWire));
        rec_.*table = in_.Fixed(static_cast<size_t>(rec_.*count) * elementSize);
    }
    // A count, then count integers; never more than the payload holds.
    template <class C, class E>
    void List(C R::*count, const char*, Wire countWire, std::vector<E> R::*values, const char*,
              Wire elementWire) {
        const int64_t n = in_.Int(countWire);
        rec_.*count = static_cast<C>(n);
        std::vector<E>& out = rec_.*values;
        out.clear();
        const size_t width = WireWidth(elementWire);
        const size_t fits = in_.Remaining() / width;
        const size_t take = static_cast<size_t>(n) < fits ? static_cast<size_t>(n) : fits;
        out.reserve(take);
        for (size_t i = 0; i < take; ++i) {
            out.push_back(static_cast<E>(in_.Int(elementWire)));
        }
        if (take < static_cast<size_t>(n)) {
            in_.Fixed((static_cast<size_t>(n) - take) * width);  // books the rest as missing
        }
    }
    // Fields whose layout depends on other fields: `H::Decode(rec, in)`.
    template <class H>
    void Hook(H) {
        H::Decode(rec_, in_);
    }

  private:
    R& rec_;
    FieldReader& in_;
};

template <class R>
class RecordLister : public FieldSink {
  public:
    RecordLister(const R& rec, std::vector<FieldValue>& out, std::string prefix = {})
        : FieldSink(out, std::move(prefix)), rec_(rec) {}

    template <class M>
    void Int(M R::*m, const char* name, Wire) {
        Number(name, static_cast<int64_t>(rec_.*m), kSignedField<M>);
    }
    template <class M>
    void Clamped(M R::*m, const char* name, Wire w, uint32_t) {
        Int(m, name, w);
    }
    template <class M, size_t N>
    void Ints(std::array<M, N> R::*m, const char* name, Wire) {
        for (size_t i = 0; i < N; ++i) {
            Number(Indexed(name, i), static_cast<int64_t>((rec_.*m)[i]), kSignedField<M>);
        }
    }
    void Text(std::string R::*m, const char* name, TextRule rule) {
        FieldSink::Text(name, rec_.*m, rule);
    }
    void Fixed(std::string R::*m, const char* name, size_t, TextRule rule) {
        FieldSink::Text(name, rec_.*m, rule);
    }
    template <size_t N>
    void Fixed(std::array<std::string, N> R::*m, const char* name, size_t, TextRule rule) {
        for (size_t i = 0; i < N; ++i) {
            FieldSink::Text(Indexed(name, i), (rec_.*m)[i], rule);
        }
    }
    void Rest(std::string R::*m, const char* name, TextRule rule) {
        FieldSink::Text(name, rec_.*m, rule);
    }
    void Skip(size_t) {}
    void Optional() {}
    template <class S>
    void Nested(S R::*m, const char* name) {
        Record(name, rec_.*m);
    }
    template <class C>
    void Table(C R::*count, const char* countName, Wire, std::string R::*table, const char* name,
               size_t) {
        Number(countName, static_cast<int64_t>(rec_.*count), kSignedField<C>);
        FieldSink::Text(name, rec_.*table, TextRule::kBinary);
    }
    template <class C, class E>
    void List(C R::*count, const char* countName, Wire, std::vector<E> R::*values, const char* name,
              Wire) {
        Number(countName, static_cast<int64_t>(rec_.*count), kSignedField<C>);
        const std::vector<E>& v = rec_.*values;
        for (size_t i = 0; i < v.size(); ++i) {
            Number(Indexed(name, i), static_cast<int64_t>(v[i]), kSignedField<E>);
        }
    }
    template <class H>
    void Hook(H) {
        H::List(rec_, static_cast<FieldSink&>(*this));
    }

    static std::string Indexed(std::string_view name, size_t i) {
        return std::string(name) + "[" + std::to_string(i) + "]";
    }

  private:
    const R& rec_;
};

template <class S>
void FieldSink::Record(std::string_view name, const S& sub) {
    RecordLister<S> lister(sub, out_, prefix_ + std::string(name) + ".");
    S::Fields(lister);
}

// ---------------------------------------------------------------------------
// What follows from a declaration.

// A decoded record and whether the payload held all of it. `value` holds
// the fields as far as they arrived; use it only when `whole`.
template <class R>
struct Decoded {
    R value{};
    bool whole = false;
    size_t got = 0;   // bytes that arrived
    size_t need = 0;  // bytes the whole record needs, as far as the payload tells
};

// Decodes with a reader the caller set up (e.g. one that reads on into
// further answers).
template <class R>
Decoded<R> DecodeFrom(FieldReader& in) {
    Decoded<R> d;
    RecordDecoder<R> decoder(d.value, in);
    R::Fields(decoder);
    d.whole = in.Whole();
    d.got = in.Got();
    d.need = in.Need();
    return d;
}

template <class R>
Decoded<R> Decode(std::string_view payload) {
    FieldReader in(payload);
    return DecodeFrom<R>(in);
}

// Bytes of the smallest whole record: every integer, every fixed field, the
// length byte of every text, no table entries.
template <class R>
size_t MinimumSize() {
    return Decode<R>({}).need;
}

// Every field with its name, in wire order; names of nested records and
// table entries are "outer.inner" and "name[i]".
template <class R>
std::vector<FieldValue> FieldValues(const R& rec) {
    std::vector<FieldValue> out;
    RecordLister<R> lister(rec, out);
    R::Fields(lister);
    return out;
}

// The value of the field `name`, or nullptr when the record has none.
const FieldValue* FindField(const std::vector<FieldValue>& values, std::string_view name);

// Name and displayed value of every field (FieldValue::Display).
template <class R>
std::vector<std::pair<std::string, std::string>> FieldPairs(const R& rec) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const FieldValue& v : FieldValues(rec)) {
        pairs.emplace_back(v.name, v.Display());
    }
    return pairs;
}

// ---------------------------------------------------------------------------
// Replies of the command wrappers.

// Result of a record read that had an acknowledged answer too short for the
// record (the transaction's own results are the OdiResult codes).
inline constexpr int kShortAnswer = -8;
// The transaction result of an answer that was not acknowledged (kOdiRefused).
inline constexpr int kRefusedAnswer = -6;

struct ReadStatus {
    int result = 0;   // kOdiOk, an OdiResult code, or kShortAnswer
    size_t got = 0;   // payload bytes that arrived
    size_t need = 0;  // bytes the record needs (as far as the payload tells)

    bool Ok() const { return result == 0; }
    bool Refused() const { return result == kRefusedAnswer; }
    bool Short() const { return result == kShortAnswer; }
};

// A record read: the record when the read was whole, else the zero record,
// and how the read went. It is the record itself for callers that only
// look at the fields (a failed or short read then looks like the zero
// record of a failed transaction).
template <class R>
struct Reply : R {
    ReadStatus read;

    bool Ok() const { return read.Ok(); }
    const R& Record() const { return *this; }
};

// The reply for an answer: `linkResult` is the transaction's result.
template <class R>
Reply<R> ReplyOf(int linkResult, const Decoded<R>& decoded) {
    Reply<R> reply;
    reply.read.result = linkResult;
    reply.read.got = decoded.got;
    reply.read.need = decoded.need;
    if (linkResult != 0) {
        return reply;
    }
    if (!decoded.whole) {
        reply.read.result = kShortAnswer;
        return reply;
    }
    static_cast<R&>(reply) = decoded.value;
    return reply;
}

template <class R>
Reply<R> ReplyOf(int linkResult, std::string_view answer) {
    return ReplyOf<R>(linkResult, Decode<R>(answer));
}

// "short answer (N of M bytes)".
std::string ShortAnswerText(const ReadStatus& status);

}  // namespace mzt::link
