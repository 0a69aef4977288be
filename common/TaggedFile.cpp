/*
 * Reads and writes line-oriented tagged text files, in which a line holds pairs such as
 * Key=<value>. PairText (used by LineBuilder and HeaderLine) writes a pair, quoting the value with
 * backslash escapes when it holds ">", CR or LF or starts with a quote. NextPair consumes one pair
 * from the front of a line, and FindValue and HasFileType search with it. The file also strips
 * comments, splits words and fields, parses numbers with range checks, writes whole files through
 * a temporary file or streams them through LineFileWriter, and picks a free output file name.
 */
#include "common/TaggedFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/Ascii.h"
#include "common/Format.h"

namespace mzt::common {

namespace {

std::string TrimLeftSpaces(std::string_view text) {
    size_t i = text.find_first_not_of(' ');
    return i == std::string_view::npos ? std::string() : std::string(text.substr(i));
}

std::string TrimRightSpaces(std::string_view text) {
    size_t i = text.find_last_not_of(' ');
    return i == std::string_view::npos ? std::string() : std::string(text.substr(0, i + 1));
}

// -1 marks a character that is not a hex digit; ReadHex then rejects the whole text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The escapes of a quoted value: two backslashes, \r, \n and \> stand for a
// backslash, CR, LF and ">"; any other backslash is kept as it is.
std::string UnescapeQuoted(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[i + 1];
            // Only the four listed escapes are consumed: "\x" stays as the two characters, and a
            // lone backslash at the end is kept.
            const char meant = next == 'r' ? '\r' : next == 'n' ? '\n' : next;
            if (next == '\\' || next == 'r' || next == 'n' || next == '>') {
                out += meant;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace

// Consumes one pair from the front of `rest`. The key is every non-space character before "=",
// upper-cased; the value is the text between the next "<" and ">". Example: `Type=<A> Serial=<12>`
// gives key TYPE, value A, and leaves ` Serial=<12>`. Text without "=" becomes the key with an
// empty value, and `rest` is emptied.
void NextPair(std::string& rest, std::string& key, std::string& value) {
    key.clear();
    value.clear();
    if (rest.empty()) {
        return;
    }
    size_t eq = rest.find('=');
    if (eq == std::string::npos) {
        key = UpperAscii(rest);
        rest.clear();
        return;
    }
    for (size_t i = 0; i < eq; ++i) {
        if (rest[i] != ' ') {
            key.push_back(UpperAscii(rest[i]));
        }
    }
    rest.erase(0, eq + 1);
    size_t lt = rest.find('<');
    // Without "<" the value stays empty and `rest` keeps the text after "=", so the next call goes
    // on from there.
    if (lt == std::string::npos) {
        return;
    }
    rest.erase(0, lt + 1);

    // For a quoted value the search for ">" starts at the `">` pair, so a ">" inside the quotes
    // does not end it. Example: `<"a>b">` gives a>b. Without `">`, the search starts after the
    // next quote, or at the start when there is none.
    bool quoted = !rest.empty() && rest.front() == '"';
    size_t start = 0;
    if (quoted) {
        rest.erase(0, 1);
        size_t closing = rest.find("\">");
        if (closing != std::string::npos) {
            start = closing + 1;
        } else {
            size_t quote = rest.find('"');
            start = quote == std::string::npos ? 0 : quote + 1;
        }
    }
    size_t gt = rest.find('>', start);
    // An unterminated value takes the rest of the line as it is, with no quote removal and no
    // unescaping.
    if (gt == std::string::npos) {
        value = std::move(rest);
        rest.clear();
        return;
    }
    value = rest.substr(0, gt);
    // The closing quote is part of the substring, because `gt` points at the ">" just after it.
    if (quoted && !value.empty() && value.back() == '"') {
        value.pop_back();
    }
    if (quoted) {
        value = UnescapeQuoted(value);
    }
    rest.erase(0, gt + 1);
}

// Returns the value of the first pair whose key matches, both sides passed through UpperAscii. A
// missing key and an empty value both give "". The loop ends because every NextPair call shortens
// `rest`.
std::string FindValue(std::string_view key, std::string_view line) {
    std::string wanted = UpperAscii(key);
    std::string rest(line);
    std::string k;
    std::string v;
    while (!rest.empty()) {
        NextPair(rest, k, v);
        if (k == wanted) {
            return v;
        }
    }
    return {};
}

// A substring test: a FileType value of "Readout Log" accepts "readout". An empty or missing
// FileType value never matches.
bool HasFileType(std::string_view firstLine, std::string_view type) {
    std::string value = UpperAscii(FindValue("FileType", firstLine));
    return !value.empty() && value.find(UpperAscii(type)) != std::string::npos;
}

void StripComments(std::vector<std::string>& lines) {
    bool blockOpen = false;
    std::vector<std::string> kept;
    kept.reserve(lines.size());
    for (std::string& original : lines) {
        std::string line = std::move(original);
        if (blockOpen) {
            size_t end = line.find("*/");
            if (end == std::string::npos) {
                continue;
            }
            line = TrimLeftSpaces(std::string_view(line).substr(end + 2));
            blockOpen = false;
            if (!line.empty()) {
                kept.push_back(std::move(line));
            }
            continue;
        }
        bool removed = false;
        size_t slashes = line.find("//");
        if (slashes != std::string::npos) {
            line = TrimRightSpaces(std::string_view(line).substr(0, slashes));
            removed = true;
        }
        for (size_t open = line.find("/*"); open != std::string::npos; open = line.find("/*")) {
            removed = true;
            size_t close = line.find("*/");
            if (close != std::string::npos && close > open) {
                line.erase(open, close + 2 - open);
                line = TrimRightSpaces(TrimLeftSpaces(line));
            } else {
                line = TrimRightSpaces(std::string_view(line).substr(0, open));
                blockOpen = true;
                break;
            }
        }
        if (removed && line.empty()) {
            continue;
        }
        kept.push_back(std::move(line));
    }
    lines = std::move(kept);
}

// Trims leading spaces, then cuts off and returns the text before the first separator; the
// separator goes too. Example: "  ab cd" with ' ' returns "ab" and leaves "cd". Without a
// separator, all of the remaining text is returned and `text` is emptied.
std::string SplitAt(std::string& text, char separator) {
    text = TrimLeftSpaces(text);
    if (text.empty()) {
        return {};
    }
    size_t at = text.find(separator);
    if (at == std::string::npos) {
        std::string all = std::move(text);
        text.clear();
        return all;
    }
    std::string head = text.substr(0, at);
    text.erase(0, at + 1);
    return head;
}

std::string SplitWord(std::string& text) {
    return SplitAt(text, ' ');
}

// Takes the text from the first `open` to the last `close`: "f(a(b))" with '(' and ')' gives
// "a(b)". The result is empty when either character is missing or the last `close` is not after
// the first `open`.
std::string TextBetween(std::string_view text, char open, char close) {
    size_t first = text.find(open);
    size_t last = text.rfind(close);
    if (first == std::string_view::npos || last == std::string_view::npos || first >= last) {
        return {};
    }
    return std::string(text.substr(first + 1, last - first - 1));
}

namespace {

// There is always at least one field: n separators give n+1 fields, empty ones included, so ""
// gives one empty field.
std::vector<std::string_view> SplitFields(std::string_view list) {
    std::vector<std::string_view> fields;
    size_t from = 0;
    for (;;) {
        size_t at = list.find(kFieldSeparator, from);
        if (at == std::string_view::npos) {
            fields.push_back(list.substr(from));
            return fields;
        }
        fields.push_back(list.substr(from, at - from));
        from = at + 1;
    }
}

}  // namespace

// A negative index or one past the last field gives "".
std::string FieldGet(std::string_view list, int n) {
    if (n < 0) {
        return {};
    }
    std::vector<std::string_view> fields = SplitFields(list);
    return static_cast<size_t>(n) < fields.size() ? std::string(fields[n]) : std::string();
}

std::string FieldSet(std::string_view list, int n, std::string_view text) {
    if (n < 0) {
        return std::string(list);
    }
    // Gives the same result as the general path below, without splitting the list.
    if (n == 0 && list.find(kFieldSeparator) == std::string_view::npos) {
        return std::string(text);
    }
    std::vector<std::string_view> fields = SplitFields(list);
    // Missing fields are added empty. Example: field 2 of "a" set to "c" gives a, an empty field
    // and c, joined by kFieldSeparator.
    if (fields.size() < static_cast<size_t>(n) + 1) {
        fields.resize(static_cast<size_t>(n) + 1);
    }
    fields[n] = text;
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out.push_back(kFieldSeparator);
        }
        out.append(fields[i]);
    }
    return out;
}

namespace {

// Counts stop growing past this, so that a long run of digits cannot wrap
// the range checks.
constexpr uint64_t kMagnitudeCap = uint64_t{1} << 40;

// The digits of a hexadecimal text: the value as 32 bits wrap it and the
// magnitude (capped); false for a character that is not a hex digit.
bool ReadHex(std::string_view text, uint32_t& wrapped, uint64_t& magnitude) {
    // Accepts a "0x", "0X" or "$" prefix. No digits at all, as in "" or "0x", reads as 0 and
    // succeeds.
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    } else if (!text.empty() && text[0] == '$') {
        text.remove_prefix(1);
    }
    wrapped = 0;
    magnitude = 0;
    for (char c : text) {
        int d = HexDigit(c);
        if (d < 0) {
            return false;
        }
        // `wrapped` keeps the low 32 bits: "1FFFFFFFF" gives 0xFFFFFFFF while `magnitude` stays
        // above UINT32_MAX.
        wrapped = wrapped * 16u + static_cast<uint32_t>(d);
        magnitude = std::min(magnitude * 16u + static_cast<uint64_t>(d), kMagnitudeCap);
    }
    return true;
}

// The same for a decimal text: any "-" negates, one leading "+" is allowed.
bool ReadDec(std::string_view text, bool& negative, uint32_t& wrapped, uint64_t& magnitude) {
    std::string digits;
    negative = false;
    for (char c : text) {
        // Every dash anywhere is removed and only sets the sign: "1-2" reads as -12, and "--5" as
        // -5.
        if (c == '-') {
            negative = true;
        } else {
            digits.push_back(c);
        }
    }
    std::string_view rest = digits;
    // The "+" is removed only when it comes first once the dashes are gone, so "-+5" reads as -5;
    // a space or any other character fails.
    if (!rest.empty() && rest.front() == '+') {
        rest.remove_prefix(1);
    }
    wrapped = 0;
    magnitude = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') {
            return false;
        }
        wrapped = wrapped * 10u + static_cast<uint32_t>(c - '0');
        magnitude = std::min(magnitude * 10u + static_cast<uint64_t>(c - '0'), kMagnitudeCap);
    }
    return true;
}

}  // namespace

uint32_t ParseHex(std::string_view text) {
    uint32_t value = 0;
    uint64_t magnitude = 0;
    return ReadHex(text, value, magnitude) ? value : 0;
}

// Text that is not hex gives 0, not nothing; only a value above UINT32_MAX gives nothing. Example:
// "100000000" gives nothing.
std::optional<uint32_t> ParseHexInRange(std::string_view text) {
    uint32_t value = 0;
    uint64_t magnitude = 0;
    if (!ReadHex(text, value, magnitude)) {
        return 0u;
    }
    if (magnitude > UINT32_MAX) {
        return std::nullopt;
    }
    return value;
}

int32_t ParseDec(std::string_view text) {
    bool negative = false;
    uint32_t value = 0;
    uint64_t magnitude = 0;
    if (!ReadDec(text, negative, value, magnitude)) {
        return 0;
    }
    if (negative) {
        // Negation in unsigned arithmetic: "-5" becomes 4294967291, which the cast turns into -5.
        // "4294967295" wraps to -1.
        value = 0u - value;
    }
    return static_cast<int32_t>(value);
}

std::optional<int32_t> ParseDecInRange(std::string_view text) {
    bool negative = false;
    uint32_t value = 0;
    uint64_t magnitude = 0;
    if (!ReadDec(text, negative, value, magnitude)) {
        return 0;
    }
    // The negative limit is one larger, so "-2147483648" fits while "2147483648" does not.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (magnitude > limit) {
        return std::nullopt;
    }
    // For -2147483648, `value` is 2^31, and 0u - 2^31 is again 2^31, which the cast turns into
    // INT32_MIN.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// Spaces are removed and case is ignored: " true " and "1" give true; any other text, "yes"
// included, gives false.
bool ParseFlag(std::string_view text) {
    std::string word;
    for (char c : text) {
        if (c != ' ') {
            word.push_back(UpperAscii(c));
        }
    }
    return word == "1" || word == "TRUE";
}

// Example: ("Name", "x") gives Name=<x>, and ("Name", "a>b") gives Name=<"a>b">. NextPair finds
// the end of the quoted value at its `">`.
std::string PairText(std::string_view key, std::string_view value) {
    const bool quote = value.find_first_of(">\r\n") != std::string_view::npos ||
                       (!value.empty() && value.front() == '"');
    std::string out(key);
    out += "=<";
    if (!quote) {
        out += value;
        out += '>';
        return out;
    }
    out += '"';
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '>' && i > 0 && value[i - 1] == '"') {
            // A quote directly before ">" would end the value early.
            out += "\\>";
        } else {
            out += c;
        }
    }
    out += "\">";
    return out;
}

// This is the FileType pair that HasFileType looks for in a file's first line.
std::string HeaderLine(std::string_view type) {
    return PairText("FileType", type);
}

std::string RuleLine(bool remark) {
    std::string line = remark ? ";" : "";
    line.append(kRuleLength, '-');
    return line;
}

LineBuilder& LineBuilder::Add(std::string_view key, std::string_view value) {
    if (!line_.empty()) {
        line_ += ' ';
    }
    line_ += PairText(key, value);
    return *this;
}

LineBuilder& LineBuilder::AddDec(std::string_view key, int64_t value) {
    return Add(key, std::to_string(value));
}

// Passes the value to HexOf as four bytes, most significant first.
LineBuilder& LineBuilder::AddCode(std::string_view key, uint32_t value) {
    return Add(key,
               HexOf(std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                                 static_cast<char>(value >> 8), static_cast<char>(value)}));
}

LineBuilder& LineBuilder::AddFlag(std::string_view key, bool value) {
    return Add(key, value ? "1" : "0");
}

// CR, LF and CRLF each end a line: "a\r\n\r\nb" gives "a", "", "b". A final line end adds no empty
// line, and empty data gives no lines.
std::vector<std::string> SplitLines(std::string_view data) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < data.size()) {
        size_t end = data.find_first_of("\r\n", from);
        if (end == std::string_view::npos) {
            lines.emplace_back(data.substr(from));
            break;
        }
        lines.emplace_back(data.substr(from, end - from));
        from = end + 1;
        if (data[end] == '\r' && from < data.size() && data[from] == '\n') {
            ++from;
        }
    }
    return lines;
}

// `lines` is cleared first, so on any failure the caller gets no lines.
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    std::string data;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        data.append(buffer, got);
    }
    bool ok = std::ferror(f) == 0;
    std::fclose(f);
    if (ok) {
        lines = SplitLines(data);
    }
    return ok;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines,
                const WrittenFileFn& onWritten) {
    // Written beside the target and renamed over it, so that a failed write
    // never leaves a half file in place of the old one.
    std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = true;
    for (const std::string& line : lines) {
        // After the first failed write, the remaining writes are skipped. kLineEnd follows every
        // line, including the last one.
        ok = ok && std::fwrite(line.data(), 1, line.size(), f) == line.size();
        ok = ok && std::fwrite(kLineEnd.data(), 1, kLineEnd.size(), f) == kLineEnd.size();
    }
    // fclose is always called, and its failure also fails the write.
    ok = (std::fclose(f) == 0) && ok;
    std::error_code ec;
    if (ok) {
        // The rename replaces an existing target file. On any failure the temporary file is
        // removed, and the target is left as it was.
        std::filesystem::rename(temp, path, ec);
        ok = !ec;
    }
    if (!ok) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    // The callback runs only after a successful rename, and it receives the final path.
    if (onWritten) {
        onWritten(path);
    }
    return true;
}

LineFileWriter::~LineFileWriter() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

// Calling Create again closes the previous file without running the callback. The target is
// written directly, with no temporary file.
bool LineFileWriter::Create(const std::string& path) {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    ok_ = file_ != nullptr;
    if (ok_) {
        // Read-outs write tens of thousands of short lines: fewer, larger
        // writes to the file system.
        std::setvbuf(file_, nullptr, _IOFBF, std::size_t{1} << 16);
    }
    return ok_;
}

bool LineFileWriter::WriteLine(std::string_view line) {
    if (file_ == nullptr) {
        return false;
    }
    // `ok_` stays false after one failed write, and every later WriteLine then returns false.
    ok_ = ok_ && std::fwrite(line.data(), 1, line.size(), file_) == line.size();
    ok_ = ok_ && std::fwrite(kLineEnd.data(), 1, kLineEnd.size(), file_) == kLineEnd.size();
    return ok_;
}

// Returns false when no file is open, so a second Close fails. The callback runs only when every
// write and the close succeeded.
bool LineFileWriter::Close() {
    if (file_ == nullptr) {
        return false;
    }
    ok_ = (std::fclose(file_) == 0) && ok_;
    file_ = nullptr;
    if (ok_ && onWritten_) {
        onWritten_(path_);
    }
    return ok_;
}

// Keeps letters, digits, "-", "_" and ".", drops leading dots and stops at 32 characters. Example:
// "A B.c" gives "AB.c", and "..x" gives "x".
std::string CleanNamePart(std::string_view text) {
    std::string out;
    for (char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
        if (keep && !(c == '.' && out.empty()) && out.size() < 32) {
            out.push_back(c);
        }
    }
    return out;
}

namespace {

constexpr size_t kMaxFileNameBytes = 255;

// Removes the characters that no file name may hold.
std::string CleanFileName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (std::string_view("\\:/*?\"<>|").find(c) == std::string_view::npos && c != '\0') {
            out.push_back(c);
        }
    }
    return out;
}

// symlink_status counts a dangling link as taken. A failed lookup gives an unknown status, which
// counts as free.
bool PathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

// Builds prefix_type_serial_nickname from the cleaned parts, skipping empty ones, then adds "_",
// the stamp, a letter and the extension. The letters A to Z are tried first, then Z1, Z2 and so
// on, and the first path not on disk is returned.
std::string OutputFileName(std::string_view prefix, const std::string& folder,
                           std::string_view extension, const DeviceNameParts& device,
                           const DateTime& time) {
    std::string name(prefix);
    for (const std::string* part : {&device.type, &device.serial, &device.nickname}) {
        std::string clean = CleanNamePart(*part);
        if (!clean.empty()) {
            name += '_';
            name += clean;
        }
    }

    std::string dir = folder;
    if (!dir.empty()) {
        std::error_code ec;
        // An error creating the folder is ignored; only the later existence checks use the folder.
        std::filesystem::create_directories(dir, ec);
        if (dir.back() != '/') {
            dir += '/';
        }
    }

    const std::string stamp = "_" + StampCompact(time);
    auto candidate = [&](const std::string& suffix) {
        std::string tail = CleanFileName(stamp + suffix + std::string(extension));
        std::string head = CleanFileName(name);
        // The head is cut first, and the tail only when it alone is too long. Example: a 250-byte
        // head with a 20-byte tail is cut to 235 bytes.
        if (head.size() + tail.size() > kMaxFileNameBytes) {
            size_t room = tail.size() < kMaxFileNameBytes ? kMaxFileNameBytes - tail.size() : 0;
            head.resize(room);
            if (head.size() + tail.size() > kMaxFileNameBytes) {
                tail.resize(kMaxFileNameBytes);
            }
        }
        return dir + head + tail;
    };

    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string path = candidate(std::string(1, letter));
        if (!PathExists(path)) {
            return path;
        }
    }
    // The loop ends only when a free name is found.
    for (unsigned n = 1;; ++n) {
        std::string path = candidate("Z" + std::to_string(n));
        if (!PathExists(path)) {
            return path;
        }
    }
}

// Drops any directory part and ignores case. Accepts a name that starts with the prefix and "_"
// and ends in ".TXT": for prefix "Log", "/x/log_a.txt" and "Log_.txt" pass, while "Log.txt" fails.
bool ChooserAccepts(std::string_view fileName, std::string_view prefix) {
    size_t slash = fileName.rfind('/');
    if (slash != std::string_view::npos) {
        fileName.remove_prefix(slash + 1);
    }
    std::string name = UpperAscii(fileName);
    std::string head = UpperAscii(prefix) + "_";
    return name.size() >= head.size() + 4 && name.compare(0, head.size(), head) == 0 &&
           name.compare(name.size() - 4, 4, ".TXT") == 0;
}

}  // namespace mzt::common
