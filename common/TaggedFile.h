// Tagged text files: 8-bit text, one record per line, each record a run of
// Key=<Value> pairs; the first line names the file type with the key FileType.
//
// Nothing here fails on malformed text: a missing item gives an empty text
// or 0. Texts are bytes (std::string); bytes 0x80..0xFF pass unchanged.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"

namespace mzt::common {

// Separator of in-memory field lists (the broken bar of the Western code page).
inline constexpr char kFieldSeparator = '\xA6';
// Line end written by every writer.
inline constexpr std::string_view kLineEnd = "\r\n";
// Section separator of the read-out files: 140 hyphen-minus characters.
inline constexpr size_t kRuleLength = 140;

// --- Reading lines ---------------------------------------------------------

// Takes the next pair off the front of `rest`. The key comes back without
// spaces and upper-cased; `rest` is shortened past the pair. A value in
// double quotes has the escapes PairText writes undone (two backslashes,
// \r, \n, \>); any other backslash stays as it is.
void NextPair(std::string& rest, std::string& key, std::string& value);

// The value of the first pair whose key equals `key` (case ignored), or "".
std::string FindValue(std::string_view key, std::string_view line);

// True when the FileType value of the header line contains `type` (case ignored).
bool HasFileType(std::string_view firstLine, std::string_view type);

// Removes "//" line comments and "/* ... */" block comments (also across
// lines); a line that held only a comment is removed, blank lines stay.
void StripComments(std::vector<std::string>& lines);

// Leading spaces are removed from `text`; then the part before the first
// separator is returned and `text` keeps what follows the separator.
std::string SplitAt(std::string& text, char separator);
std::string SplitWord(std::string& text);

// The text strictly between the first `open` and the last `close`, or "".
std::string TextBetween(std::string_view text, char open, char close);

// Field n (from 0) of a 0xA6-separated field list, or "".
std::string FieldGet(std::string_view list, int n);
// The list with field n replaced; missing fields are added empty.
std::string FieldSet(std::string_view list, int n, std::string_view text);

// Optional "0x"/"0X"/"$" prefix, then hex digits; anything else gives 0.
uint32_t ParseHex(std::string_view text);
// Decimal digits; any "-" negates, a leading "+" is accepted; anything else
// gives 0. Values beyond 32 bits wrap.
int32_t ParseDec(std::string_view text);
// The same readings for a number the user typed: nullopt when it does not
// fit in 32 bits (ParseDecInRange: -2147483648..2147483647), so that it is
// refused instead of wrapped. A text that is no number still gives 0.
std::optional<uint32_t> ParseHexInRange(std::string_view text);
std::optional<int32_t> ParseDecInRange(std::string_view text);
// "1" or "TRUE" (spaces and case ignored).
bool ParseFlag(std::string_view text);

// --- Composing lines -------------------------------------------------------

// Key=<Value>. A value that contains ">", CR or LF or begins with a double
// quote is written in double quotes so that NextPair reads it back
// unchanged. Inside the quotes a backslash is written as two, CR as \r, LF
// as \n, and a ">" that follows a double quote as \> (a quote directly
// before ">" would end the value). Other values are written as they are.
std::string PairText(std::string_view key, std::string_view value);
// "FileType=<type>".
std::string HeaderLine(std::string_view type);
// 140 "-" characters; with `remark` preceded by ";" (the memory dump's form).
std::string RuleLine(bool remark = false);

// Builds one record line: pairs joined by single spaces.
class LineBuilder {
  public:
    LineBuilder& Add(std::string_view key, std::string_view value);
    LineBuilder& AddDec(std::string_view key, int64_t value);
    // 8 upper-case hex digits, the form of codes and block numbers.
    LineBuilder& AddCode(std::string_view key, uint32_t value);
    LineBuilder& AddFlag(std::string_view key, bool value);
    const std::string& Text() const { return line_; }

  private:
    std::string line_;
};

// --- Files -----------------------------------------------------------------

// Called with the full path of a file that was written completely (the shell
// records it as the last written file).
using WrittenFileFn = std::function<void(const std::string& path)>;

// Splits text at CR, LF or CR LF; a final line end adds no empty line.
std::vector<std::string> SplitLines(std::string_view data);
// Reads a whole file into lines. False when it cannot be opened.
bool ReadLines(const std::string& path, std::vector<std::string>& lines);
// Writes all lines with CR LF, replacing any file of that name.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines,
                const WrittenFileFn& onWritten = {});

// Writes a long read-out line by line into a newly created file.
class LineFileWriter {
  public:
    explicit LineFileWriter(WrittenFileFn onWritten = {}) : onWritten_(std::move(onWritten)) {}
    ~LineFileWriter();
    LineFileWriter(const LineFileWriter&) = delete;
    LineFileWriter& operator=(const LineFileWriter&) = delete;

    bool Create(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    // False once any write failed.
    bool WriteLine(std::string_view line);
    // Closes the file; true when every line reached it. Reports the file
    // through the callback on success.
    bool Close();
    const std::string& Path() const { return path_; }

  private:
    WrittenFileFn onWritten_;
    std::FILE* file_ = nullptr;
    std::string path_;
    bool ok_ = false;
};

// --- Naming output files ---------------------------------------------------

// The connected device's texts that go into file names (empty when unknown).
struct DeviceNameParts {
    std::string type;
    std::string serial;
    std::string nickname;
};

// A device text made safe for a file name: only ASCII letters, digits, "-",
// "_" and "." are kept, no leading ".", at most 32 bytes.
std::string CleanNamePart(std::string_view text);

// The full path of a new file: folder / prefix_type_serial_nickname_STAMP
// + letter + extension. Creates the folder when missing. The first letter
// "A".."Z" whose file does not exist is taken; when all are taken a numbered
// suffix follows, so an existing file is never chosen.
std::string OutputFileName(std::string_view prefix, const std::string& folder,
                           std::string_view extension, const DeviceNameParts& device,
                           const DateTime& time);

// File chooser rule for the tool's own files: the name begins with the
// prefix and "_" and ends with ".txt", both in any letter case.
bool ChooserAccepts(std::string_view fileName, std::string_view prefix);
inline constexpr std::string_view kTextFileFilter = "Text files (*.txt *.TXT)";

}  // namespace mzt::common
