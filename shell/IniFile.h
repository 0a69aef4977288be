// The initialisation file MZT.ini: sections of Key=Value lines, kept as the
// lines of the file so that a write changes one line and nothing else.
//
// Section names and keys are matched without regard to ASCII case, strictly
// within their section: a key of the same name in another section (or before
// the first section) is a different key. When a section or key occurs more
// than once, the first occurrence counts for reading and writing. Comment
// lines (";" or "#"), blank lines, unknown keys and unparsable lines survive
// every write unchanged. The file is read as 8-bit text with CR, LF or CR LF
// line ends; it is always written with CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mzt::shell {

// One value to write: section, key, value.
struct IniEntry {
    std::string section;
    std::string key;
    std::string value;
};

// The lines of an initialisation file in memory.
class IniDocument {
  public:
    IniDocument() = default;
    // Splits `text` at CR, LF or CR LF. A final line end does not add an empty
    // line. A leading UTF-8 byte order mark is set aside and written back.
    static IniDocument Parse(std::string_view text);
    // The lines joined with CR LF, each line ended by CR LF.
    std::string Text() const;

    // The value of the key, trimmed of spaces and tabs; nullopt when the
    // section or the key is missing. A key present with nothing after "="
    // gives an empty text.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;

    // Sets the value. An existing key keeps its line, its spelling and what
    // stands before the "="; only the value after it is replaced. A new key
    // goes after the last key line of the section (before trailing blank and
    // comment lines); a new section goes to the end of the document.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    const std::vector<std::string>& Lines() const { return lines_; }

  private:
    // Line index of the first "[section]" header, or npos.
    size_t SectionHeader(std::string_view section) const;
    // Line index of the key within the section starting after `header`, or npos.
    size_t KeyLine(size_t header, std::string_view key) const;

    std::vector<std::string> lines_;
    bool byteOrderMark_ = false;
};

// Parses a whole decimal number with an optional sign, surrounded by spaces
// or tabs at most. Anything else (empty, letters, a fraction, nothing but a
// sign) gives nullopt. Values beyond the 64-bit range saturate.
std::optional<int64_t> IniParseNumber(std::string_view text);

// Why MZT.ini is not rewritten.
enum class IniSaveBlock {
    kNone,          // it may be written
    kReadOnly,      // the file has no write permission for us
    kForeignOwner,  // the file belongs to another user
    kNotAFile,      // the name is taken by a link, a folder or the like
    kFolder,        // the folder cannot take a new file
};
// "read-only", "owned by another user", ...; empty for kNone.
std::string_view IniSaveBlockText(IniSaveBlock block);

// MZT.ini on disk. Reads work on the text last loaded; every write loads the
// file again, changes it and replaces it atomically, so changes made by
// others meanwhile survive. The new text goes to a temporary file made with
// mkstemp in the same folder (which never follows a link), gets the mode of
// the file it replaces (0600 for a new file: it may hold secrets), is
// flushed to the disk and then renamed over the old name. A file that is
// read-only, belongs to another user or is not a plain file is never
// rewritten.
class IniFile {
  public:
    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }
    bool Exists() const;

    // Loads the file. A missing file loads as empty and gives true; a file
    // that exists but cannot be read gives false and an empty document.
    bool Load();
    const IniDocument& Document() const { return doc_; }

    // The value as stored (trimmed); nullopt when missing.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    // The value, or `fallback` when the key is missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // A missing, empty or non-numeric value gives `fallback`; the result is
    // then clamped into [lo, hi].
    int32_t ReadInt(std::string_view section, std::string_view key, int32_t fallback,
                    int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) const;
    // "0" is false, any other value true; a missing or empty value gives `fallback`.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    // Write one or several values in one replacement of the file. False when
    // the file may not be rewritten (SaveBlocked), exists but cannot be
    // read, or the new file cannot be written or renamed into place; the
    // file on disk is then left as it was.
    bool Write(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int64_t value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    bool WriteAll(const std::vector<IniEntry>& entries);

    // Whether a write would be refused, and why.
    IniSaveBlock SaveBlocked() const;

  private:
    std::string path_;
    IniDocument doc_;
};

}  // namespace mzt::shell
