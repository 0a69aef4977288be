/*
 * Decodes records from their field lists and turns the values into named, printable form.
 * FieldReader wraps a PlReader and books how many bytes each field needs, so a decode can report
 * how many bytes arrived against how many the record requires. ShapeText applies a TextRule to
 * each received text. FieldSink collects FieldValue entries whose names carry a prefix for nested
 * records. A refill callback lets a list read continue into further answers.
 */
#include "link/Record.h"

namespace mzt::link {

std::string ShapeText(std::string raw, TextRule rule) {
    auto trimBoth = [](std::string s) { return PlTrimLeft(PlTrimRight(std::move(s))); };
    auto cleaned = [&](std::string s) {
        return trimBoth(PlReplaceOutside(std::move(s), 32, 254, ' '));
    };
    switch (rule) {
        case TextRule::kUnshaped:
        case TextRule::kBinary:
            return raw;
        case TextRule::kPlain:
            return PlTrimRight(std::move(raw));
        case TextRule::kCleaned:
            return cleaned(std::move(raw));
        case TextRule::kTrimmed:
            return trimBoth(std::move(raw));
        case TextRule::kNickname:
            // Trims, then cleans, which trims again after the replaced control bytes turn into
            // spaces.
            return cleaned(trimBoth(std::move(raw)));
        case TextRule::kPadded:
            return trimBoth(PlRemoveByte(PlRemoveByte(std::move(raw), 0xFF), 0x00));
    }
    // Reached only for a value outside the enum, which is returned unshaped.
    return raw;
}

bool FieldReader::Take(size_t n) {
    // need_ grows by n whether or not the bytes arrived, so Need() covers every field asked for.
    need_ += n;
    if (r_.Remaining() >= n) {
        return true;
    }
    // Missing altogether is allowed in the optional tail; cut inside is not.
    if (!optional_ || r_.Remaining() > 0) {
        short_ = true;
    }
    return false;
}

// Returns the value widened to int64_t. Signed wires are sign-extended and unsigned ones keep
// their bits.
int64_t FieldReader::Int(Wire w) {
    if (w == Wire::kU64) {
        // Two U32 halves, low first: a payload cut between them keeps the low half.
        const uint64_t low = static_cast<uint32_t>(Int(Wire::kU32));
        const uint64_t high = static_cast<uint32_t>(Int(Wire::kU32));
        return static_cast<int64_t>((high << 32) | low);
    }
    const size_t width = WireWidth(w);
    if (!Take(width)) {
        // Clears the reader, so a field cut inside discards the partial bytes and later fields
        // read as 0 while still booking their size.
        r_.Clear();
        return 0;
    }
    switch (w) {
        case Wire::kU8:
        case Wire::kU16:
        case Wire::kU32:
            return r_.PlGetUInt(static_cast<int>(width));
        case Wire::kI8:
        case Wire::kI16:
        case Wire::kI32:
            return r_.PlGetInt(static_cast<int>(width));
        case Wire::kU64:
            break;
    }
    return 0;
}

std::string FieldReader::Text() {
    if (!Take(1)) {
        // A missing length byte books 1 byte and yields an empty text without booking any
        // contents.
        return {};
    }
    const size_t n = r_.PlGetUInt(1);
    // The declared length is booked even when fewer bytes arrived. PlGetFixed then returns the
    // part that did.
    Take(n);
    return r_.PlGetFixed(n);
}

std::string FieldReader::Fixed(size_t n) {
    Take(n);
    return r_.PlGetFixed(n);
}

std::string FieldReader::Rest() {
    // Books nothing, so trailing bytes never count as needed.
    return r_.PlGetFixed(r_.Remaining());
}

void FieldReader::Skip(size_t n) {
    Take(n);
    r_.Skip(n);
}

void FieldReader::Absorb(const FieldReader& sub, size_t declared) {
    if (!sub.Whole()) {
        short_ = true;
        // Only the excess beyond the declared size is added: a sub-payload declared as 10 bytes
        // whose fields need 14 adds 4.
        if (sub.Need() > declared) {
            need_ += sub.Need() - declared;
        }
    }
}

bool FieldReader::Refilled(uint16_t first) {
    if (!refill_) {
        return false;
    }
    Bytes answer = refill_(first);
    // An answer of header bytes or fewer counts as the end of the list.
    if (answer.size() <= refillHeader_) {
        return false;
    }
    // The reader views continued_, so the answer is kept in a member for as long as reading goes
    // on.
    continued_ = std::move(answer);
    r_ = PlReader(continued_);
    r_.Skip(refillHeader_);
    got_ += r_.Remaining();
    return true;
}

std::string FieldValue::Display() const {
    if (!isText) {
        // Unsigned values are printed as uint64_t, so the bits of a U64 above the int64_t range
        // still print as a positive number.
        return isSigned ? std::to_string(number) : std::to_string(static_cast<uint64_t>(number));
    }
    return rule == TextRule::kBinary ? PlHexDump(text) : text;
}

void FieldSink::Number(std::string_view name, int64_t value, bool isSigned) {
    FieldValue v;
    // The sink's prefix is prepended, for example "outer." gives "outer.code".
    v.name = Name(name);
    v.number = value;
    v.isSigned = isSigned;
    out_.push_back(std::move(v));
}

void FieldSink::Text(std::string_view name, std::string text, TextRule rule) {
    FieldValue v;
    v.name = Name(name);
    v.isText = true;
    v.text = std::move(text);
    v.rule = rule;
    out_.push_back(std::move(v));
}

// Linear search that returns the first field with the name. The pointer points into values and
// stays valid only while that vector is unchanged.
const FieldValue* FindField(const std::vector<FieldValue>& values, std::string_view name) {
    for (const FieldValue& v : values) {
        if (v.name == name) {
            return &v;
        }
    }
    return nullptr;
}

std::string ShortAnswerText(const ReadStatus& status) {
    return "short answer (" + std::to_string(status.got) + " of " + std::to_string(status.need) +
           " bytes)";
}

}  // namespace mzt::link
