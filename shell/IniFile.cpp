/*
 * Keeps MZT.ini as its raw lines so that an edit touches one line: Parse splits the bytes,
 * SectionHeader and KeyLine find the first matching header and the first matching key before the
 * next header, and Set rewrites or inserts a single line. IniFile reads come from the document
 * filled by Load. WriteAll does not start from that document: it reads the disk file again,
 * applies its entries, writes the result to a mkstemp sibling and renames it over the path. Only
 * after a successful rename does the in-memory document take the new text.
 */
#include "shell/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "common/Ascii.h"

namespace mzt::shell {

namespace {

constexpr size_t npos = std::string::npos;

// Strips only spaces and tabs; CR and LF never reach here because Parse has already split lines at
// them.
std::string_view Trim(std::string_view s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) {
        ++b;
    }
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) {
        --e;
    }
    return s.substr(b, e - b);
}

// The name of a "[name]" header line, or nullopt when the line is no header.
std::optional<std::string_view> HeaderName(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') {
        return std::nullopt;
    }
    // The name ends at the first "]" and the rest of the line is ignored, so "[Config] ; note" is
    // the header Config and "[]" has an empty name.
    size_t close = t.find(']');
    if (close == npos) {
        return std::nullopt;
    }
    return Trim(t.substr(1, close - 1));
}

bool IsCommentOrBlank(std::string_view line) {
    std::string_view t = Trim(line);
    // A comment needs ";" or "#" as its first non-blank character; a ";" later in a line stays
    // part of the value.
    return t.empty() || t.front() == ';' || t.front() == '#';
}

// Position of the "=" of a key line, or npos when the line holds no key.
size_t KeyEquals(std::string_view line) {
    // Headers and comments are ruled out first so that "[a=b]" or "; x=1" never count as keys.
    if (IsCommentOrBlank(line) || HeaderName(line)) {
        return npos;
    }
    size_t eq = line.find('=');
    // The first "=" splits, so "a=b=c" is key a with value "b=c"; " =5" has only blanks before it
    // and holds no key.
    if (eq == npos || Trim(line.substr(0, eq)).empty()) {
        return npos;
    }
    return eq;
}

// Values are single lines: line breaks inside them would split the entry.
std::string OneLine(std::string_view value) {
    std::string out(value);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument doc;
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.substr(0, kBom.size()) == kBom) {
        doc.byteOrderMark_ = true;
        text.remove_prefix(kBom.size());
    }
    std::string line;
    size_t i = 0;
    // Tells whether characters came since the last line end: "a\r\nb" and "a\r\nb\r\n" both give
    // two lines, and empty text gives none.
    bool pending = false;
    while (i < text.size()) {
        char c = text[i++];
        if (c == '\r' || c == '\n') {
            // CR LF is one line end, but "a\r\r\nb" still gives "a", "" and "b".
            if (c == '\r' && i < text.size() && text[i] == '\n') {
                ++i;
            }
            doc.lines_.push_back(std::move(line));
            line.clear();
            pending = false;
        } else {
            line.push_back(c);
            pending = true;
        }
    }
    if (pending) {
        doc.lines_.push_back(std::move(line));
    }
    return doc;
}

std::string IniDocument::Text() const {
    // An LF-only file comes back with CR LF throughout, and the byte order mark removed by Parse
    // is put back in front.
    std::string out = byteOrderMark_ ? "\xEF\xBB\xBF" : "";
    for (const std::string& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

size_t IniDocument::SectionHeader(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto name = HeaderName(lines_[i]);
        // Both names are trimmed and compared without ASCII case; returning the first match means
        // later duplicate headers are never read or written.
        if (name && common::EqualNoCase(*name, Trim(section))) {
            return i;
        }
    }
    return npos;
}

size_t IniDocument::KeyLine(size_t header, std::string_view key) const {
    for (size_t i = header + 1; i < lines_.size(); ++i) {
        if (HeaderName(lines_[i])) {
            break;
        }
        size_t eq = KeyEquals(lines_[i]);
        if (eq != npos &&
            common::EqualNoCase(Trim(std::string_view(lines_[i]).substr(0, eq)), Trim(key))) {
            return i;
        }
    }
    return npos;
}

bool IniDocument::HasSection(std::string_view section) const {
    return SectionHeader(section) != npos;
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
    size_t header = SectionHeader(section);
    if (header == npos) {
        return std::nullopt;
    }
    size_t at = KeyLine(header, key);
    if (at == npos) {
        return std::nullopt;
    }
    std::string_view line = lines_[at];
    return std::string(Trim(line.substr(KeyEquals(line) + 1)));
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    const std::string v = OneLine(value);
    size_t header = SectionHeader(section);
    if (header == npos) {
        // A new section is preceded by one blank line unless the document is empty or already ends
        // in a blank line.
        if (!lines_.empty() && !Trim(lines_.back()).empty()) {
            lines_.emplace_back();
        }
        lines_.push_back("[" + std::string(Trim(section)) + "]");
        lines_.push_back(std::string(Trim(key)) + "=" + v);
        return;
    }
    size_t at = KeyLine(header, key);
    if (at != npos) {
        std::string& line = lines_[at];
        // Keeps everything up to the value, including blanks after "=": "Language = 0" set to 1
        // becomes "Language = 1".
        size_t keep = KeyEquals(line) + 1;
        while (keep < line.size() && (line[keep] == ' ' || line[keep] == '\t')) {
            ++keep;
        }
        line = line.substr(0, keep) + v;
        return;
    }
    // After the last line of the section that is neither blank nor a comment.
    size_t insertAfter = header;
    // Blank and comment lines never move the spot, so in "[A]", "x=1", "", "; c" the new key lands
    // right after "x=1", and in a section without keys right after the header.
    for (size_t i = header + 1; i < lines_.size() && !HeaderName(lines_[i]); ++i) {
        if (!IsCommentOrBlank(lines_[i])) {
            insertAfter = i;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAfter + 1),
                  std::string(Trim(key)) + "=" + v);
}

std::optional<int64_t> IniParseNumber(std::string_view text) {
    std::string_view t = Trim(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) {
        return std::nullopt;
    }
    // Accumulate towards the sign so that the smallest value fits too.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool saturated = false;
    for (char c : t) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        int digit = c - '0';
        // The remaining characters are still checked after saturation, so "99999999999999999999x"
        // gives nullopt while "99999999999999999999" gives the maximum.
        if (saturated) {
            continue;
        }
        if (!negative) {
            // value*10+digit would pass kMax exactly when value exceeds (kMax-digit)/10: from
            // 922337203685477580, digit 7 still fits (giving kMax) and digit 8 saturates.
            if (value > (kMax - digit) / 10) {
                value = kMax;
                saturated = true;
            } else {
                value = value * 10 + digit;
            }
        } else {
            // The mirror test relies on division truncating toward zero: from -922337203685477580,
            // digit 8 reaches kMin exactly and digit 9 saturates.
            if (value < (kMin + digit) / 10) {
                value = kMin;
                saturated = true;
            } else {
                value = value * 10 - digit;
            }
        }
    }
    return value;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

bool IniFile::Exists() const {
    std::error_code ec;
    return std::filesystem::exists(path_, ec);
}

namespace {

// Reads the whole file. Missing: empty text and true; unreadable: false.
bool ReadWhole(const std::string& path, std::string& out) {
    out.clear();
    std::error_code ec;
    bool exists = std::filesystem::exists(path, ec);
    // A failed existence check counts as unreadable, unlike a plainly absent file, so WriteAll
    // never treats an inaccessible file as a new one.
    if (ec) {
        return false;
    }
    if (!exists) {
        return true;
    }
    if (!std::filesystem::is_regular_file(path, ec)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // A read error surfaces as an exception from the stream buffer.
    try {
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        out.clear();
        return false;
    }
    return !in.bad();
}

}  // namespace

bool IniFile::Load() {
    std::string text;
    bool ok = ReadWhole(path_, text);
    // The document is replaced even after a failed read, when text is empty, so no values from an
    // earlier Load remain.
    doc_ = IniDocument::Parse(text);
    return ok;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
    return doc_.Find(section, key);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    auto v = doc_.Find(section, key);
    return v ? *v : std::string(fallback);
}

int32_t IniFile::ReadInt(std::string_view section, std::string_view key, int32_t fallback,
                         int32_t lo, int32_t hi) const {
    // The fallback is clamped like a parsed value: with lo 0 and hi 100, a stored "250" gives 100
    // and a fallback of -1 gives 0.
    int64_t value = fallback;
    if (auto v = doc_.Find(section, key)) {
        if (auto n = IniParseNumber(*v)) {
            value = *n;
        }
    }
    return static_cast<int32_t>(std::clamp<int64_t>(value, lo, hi));
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    auto v = doc_.Find(section, key);
    if (!v || v->empty()) {
        return fallback;
    }
    // Only the exact text "0" is false; "00" or "no" read as true.
    return *v != "0";
}

bool IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    return WriteAll({IniEntry{std::string(section), std::string(key), std::string(value)}});
}

bool IniFile::WriteInt(std::string_view section, std::string_view key, int64_t value) {
    return Write(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return Write(section, key, value ? "1" : "0");
}

std::string_view IniSaveBlockText(IniSaveBlock block) {
    switch (block) {
        case IniSaveBlock::kReadOnly:
            return "read-only";
        case IniSaveBlock::kForeignOwner:
            return "owned by another user";
        case IniSaveBlock::kNotAFile:
            return "not a plain file";
        case IniSaveBlock::kFolder:
            return "in a folder that cannot be written";
        case IniSaveBlock::kNone:
            break;
    }
    return {};
}

namespace {

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name has no parent path; "." then names the current folder for access and open.
    return folder.empty() ? std::string(".") : folder;
}

bool WriteBytes(int fd, std::string_view data) {
    while (!data.empty()) {
        // write may take only part of the data; the loop continues after the bytes written and
        // retries calls interrupted by a signal.
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The rename is on the disk only once the folder is.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));  // a folder that cannot sync loses nothing we could save
        ::close(fd);
    }
}

// New settings files may hold the access word and the scramble key.
constexpr mode_t kNewFileMode = 0600;

}  // namespace

IniSaveBlock IniFile::SaveBlocked() const {
    struct stat st {};
    // lstat does not follow links, so a symbolic link under the name gives kNotAFile; a missing
    // file skips these checks and only the folder is tested.
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            return IniSaveBlock::kNotAFile;
        }
        if (st.st_uid != ::geteuid()) {
            return IniSaveBlock::kForeignOwner;
        }
        // Both the owner write bit and access() must allow writing.
        if ((st.st_mode & S_IWUSR) == 0 || ::access(path_.c_str(), W_OK) != 0) {
            return IniSaveBlock::kReadOnly;
        }
    }
    // Write and search permission on the folder are needed because the temporary file is created
    // and renamed there.
    if (::access(FolderOf(path_).c_str(), W_OK | X_OK) != 0) {
        return IniSaveBlock::kFolder;
    }
    return IniSaveBlock::kNone;
}

bool IniFile::WriteAll(const std::vector<IniEntry>& entries) {
    if (SaveBlocked() != IniSaveBlock::kNone) {
        return false;
    }
    std::string text;
    if (!ReadWhole(path_, text)) {
        // Never replace a file whose content we could not see.
        return false;
    }
    IniDocument doc = IniDocument::Parse(text);
    for (const IniEntry& e : entries) {
        doc.Set(e.section, e.key, e.value);
    }
    mode_t mode = kNewFileMode;
    struct stat st {};
    // Masking with 0777 keeps the permission bits and drops setuid, setgid and sticky bits.
    if (::lstat(path_.c_str(), &st) == 0) {
        mode = st.st_mode & 0777;
    }
    std::string temp = path_ + ".XXXXXX";
    // mkstemp creates the file exclusively: a link planted under the name
    // makes it pick another name, never write through the link.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    static_cast<void>(::fcntl(fd, F_SETFD, FD_CLOEXEC));  // only keeps children away from it
    // The mode is set before any byte is written, and fsync puts the data on disk before rename
    // makes it visible under the real name.
    bool ok = ::fchmod(fd, mode) == 0 && WriteBytes(fd, doc.Text()) && ::fsync(fd) == 0;
    // close can report a delayed write error, so its failure fails the write as well.
    if (::close(fd) != 0) {
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path_.c_str()) != 0) {
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(FolderOf(path_));
    // Reads after a write see the merged text, including changes by others picked up by the
    // re-read.
    doc_ = std::move(doc);
    return true;
}

}  // namespace mzt::shell
